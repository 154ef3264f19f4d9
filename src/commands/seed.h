/*
 * seed.h - the seed command: a new marker on the corner of the user's cell, at the avatar's
 * height, owned by the user's privilege citizen or ("seed as ...", with world right 51) another.
 *
 * Owns no state. Refuses corners outside the world, corners not yet queried (which are queried
 * first) and corners holding another citizen's marker. The new object enters the cache through the
 * object-add processing like any marker built by hand.
 */
#ifndef TOLVANE_COMMANDS_SEED_H
#define TOLVANE_COMMANDS_SEED_H

#include "commands/arguments.h"
#include "session/session_table.h"

void TerrainCommandSeed(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args);

// Refuses a quoted name after "as" that no citizen has.
bool SeedCheckCitizenKnown(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args);

#endif
