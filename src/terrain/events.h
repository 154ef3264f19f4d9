/*
 * events.h - connects the terrain code to the world: installs (and removes) the result callbacks
 * and the handlers of every world event the bot reacts to, apart from the avatar events, which
 * the session table installs itself. Owns no state. Calls the SDK and the debug log.
 */
#ifndef TOLVANE_TERRAIN_EVENTS_H
#define TOLVANE_TERRAIN_EVENTS_H

// Installs the object, cell-query and terrain result callbacks (results are read from the world's
// events, so they do nothing) and the terrain event handlers. Once, after login.
void TerrainEventSet(void);

// Removes every callback and handler TerrainEventSet installs (both walk one table).
void TerrainEventClear(void);

#endif
