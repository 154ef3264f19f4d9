/*
 * avatars.h - the avatar events as the terrain sees them: installs the avatar handlers, which let
 * the session table keep its records and then react where the cache or the queries are touched
 * (the state message at entry, enablement at entry, the user's area queried on a move and
 * forgotten when the user leaves).
 *
 * Owns no state. Main thread only.
 */
#ifndef TOLVANE_TERRAIN_AVATARS_H
#define TOLVANE_TERRAIN_AVATARS_H

#include "session/session_table.h"

// Empties the session table (SessionTableInit) and installs the three avatar handlers; once,
// before vw_create.
void TerrainAvatarInit(void);

// Removes the avatar handlers and empties the session table (SessionTableTerm), every user's area
// forgotten.
void TerrainAvatarTerm(void);

// Empties the session table (SessionClearSessionTable), every user's area forgotten first.
void TerrainAvatarTableClear(void);

// The SDK handlers. An entering user due the terrain manager's state (SessionStateMessageDue) is
// told it, and with AlwaysEnableTerrain is enabled (TerrainAvatarEnableAtEntry); a user who edits
// and comes near another corner has the cells around it queried; a user who leaves has the area
// forgotten.
void TerrainEventAvatarAdd(void);
void TerrainEventAvatarChange(void);
void TerrainEventAvatarDelete(void);

// Stores a new avatar position; true when the nearest cell corner changed.
bool TerrainAvatarMove(STRUCT_AVATAR_SESSION *record, int x, int y, int z);

// SessionTableEnableTerrain, and when it enabled the record, the cells around the user queried.
bool TerrainAvatarEnable(STRUCT_AVATAR_SESSION *record, bool enable);

// The avatar-add handler's enablement with AlwaysEnableTerrain: enables the record and, when
// that changed it, restarts its timer, so a record fresh from its add is not timed out at once.
bool TerrainAvatarEnableAtEntry(STRUCT_AVATAR_SESSION *record);

#endif
