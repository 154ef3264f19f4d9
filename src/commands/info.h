/*
 * info.h - the commands that switch terrain editing on and off and those that only answer:
 * begin, end, sessions, help, version, and the two hidden ones.
 *
 * Owns mBeginCount (begins counted in a world named "kidzone", for its joke). Replies are console
 * messages to the commanding session. Help with a word answers that command's syntax and an
 * example (a row of its help table), or that no command has the word.
 */
#ifndef TOLVANE_COMMANDS_INFO_H
#define TOLVANE_COMMANDS_INFO_H

#include <cstdint>

#include "commands/arguments.h"
#include "session/session_table.h"

extern int32_t mBeginCount;

void TerrainCommandBegin(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args);
void TerrainCommandEnd(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args);
void TerrainCommandSessions(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args);
void TerrainCommandHelp(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args);
void TerrainCommandVersion(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args);
void TerrainCommandStapler(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args);
void TerrainCommandMoo(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args);

#endif
