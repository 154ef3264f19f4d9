/*
 * history_who.h - who changed a corner: the corner's last changes from the edit history, told to
 * a user (t:who, and a click in click mode who).
 *
 * Owns no state. Tells only what the history holds of that one corner: when (UTC), who (name and
 * citizen number), what (the kind of change and the marker it left, or the one it took away).
 * History off or failing answers that history is unavailable. Main thread only.
 */
#ifndef TOLVANE_TERRAIN_HISTORY_WHO_H
#define TOLVANE_TERRAIN_HISTORY_WHO_H

// Changes t:who tells of a corner.
enum { TERRAIN_WHO_CHANGES = 5 };

// The click mode that answers who changed the clicked marker's corner (beside CLICKMODE_*).
enum { TERRAIN_CLICKMODE_WHO = 4 };

// Tells session the last TERRAIN_WHO_CHANGES changes of corner (x, z).
void TerrainHistoryWhoTell(int session, int x, int z);

#endif
