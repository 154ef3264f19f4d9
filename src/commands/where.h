/*
 * where.h - t:where: what the bot knows of the corner nearest the user: whether its cell is known,
 * the marker there (owner, height, texture or hole, visible) and the terrain it gives; an unknown
 * cell is answered so and queried at once.
 *
 * Owns no state. Reads the cache only; the query goes through the query queue's head.
 */
#ifndef TOLVANE_COMMANDS_WHERE_H
#define TOLVANE_COMMANDS_WHERE_H

#include "commands/arguments.h"
#include "session/session_table.h"

void TerrainCommandWhere(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args);

#endif
