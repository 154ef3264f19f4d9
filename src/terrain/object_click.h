/*
 * object_click.h - a click on a marker: the user's click mode turned into one object command for
 * the marker's corner, confirmed to the user at once and written to the action log.
 *
 * Owns no state. Only exact "terrain.rwx" objects of type 0 count. A marker the cache does not know
 * is first taken in as if a cell query had found it. An object the bot never heard of on a corner
 * whose marker it knows is only taken in (the corner's terrain then follows whichever marker holds
 * it); nothing is queued for it. Users without terrain rights (told only with RightsNotify),
 * without editing enabled, or clicking another citizen's marker without world right 51, are refused
 * with a message. Installed by MainEventSet (main/events.h).
 */
#ifndef TOLVANE_TERRAIN_OBJECT_CLICK_H
#define TOLVANE_TERRAIN_OBJECT_CLICK_H

void TerrainEventObjectClick(void);

#endif
