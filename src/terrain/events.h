/*
 * events.h - connects the terrain code to the world: installs (and removes) the result callbacks
 * and the handlers of every world event the bot reacts to, apart from the avatar events, which
 * the session table installs itself. Owns no state. Calls the SDK and the debug log.
 */
#ifndef TOLVANE_TERRAIN_EVENTS_H
#define TOLVANE_TERRAIN_EVENTS_H

// Installs the object, cell-query and terrain result callbacks and the terrain event handlers.
// Once, after login. Installing a result callback makes its requests asynchronous; the world's
// events confirm what went through, and the object and terrain results only tell the bot which
// of its own requests the world refused.
void TerrainEventSet(void);

// Removes every callback and handler TerrainEventSet installs (both walk one table).
void TerrainEventClear(void);

#endif
