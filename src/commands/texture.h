/*
 * texture.h - the texture, clickmode and stats commands.
 *
 * Owns no state; the click mode lives in the session record. texture queues one texture command per
 * marker of the user's privilege citizen around the user (or in the whole world with "all"), one
 * job at a time like the bulk commands;
 * clickmode sets and reports what a click on a marker does; stats answers the cache's statistics
 * line and, with "mem", an estimate of its memory.
 */
#ifndef TOLVANE_COMMANDS_TEXTURE_H
#define TOLVANE_COMMANDS_TEXTURE_H

#include "commands/arguments.h"
#include "session/session_table.h"

void TerrainCommandTexture(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args);
void TerrainCommandClickMode(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args);
void TerrainCommandStats(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args);

// Refuses texture without a description.
bool TextureCheckDescription(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args);

#endif
