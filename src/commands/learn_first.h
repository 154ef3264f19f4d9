/*
 * learn_first.h - the command table's check that has a whole-world command wait until the bot
 * knows the whole world (terrain/whole_world.h), and then runs it as said.
 *
 * Owns the table of the commands waiting, one per session: the handler and the arguments read
 * from the line (its word copied, the line is gone by then), each let go when its wait ends. The
 * command table's check (chat.cpp) calls it last, after every refusal the line could meet; the
 * handler runs once the world is known, for a user still editing. Main thread only.
 */
#ifndef TOLVANE_COMMANDS_LEARN_FIRST_H
#define TOLVANE_COMMANDS_LEARN_FIRST_H

#include "commands/arguments.h"
#include "session/session_table.h"

// A command's handler, as the command table holds it.
typedef void (*WHOLE_WORLD_HANDLER)(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args);

// True for a line without "all" or when the whole world is known; else handler waits with the
// arguments (the user is told) and false ends the line for now.
bool WholeWorldCommandReady(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args,
                            WHOLE_WORLD_HANDLER handler);

#endif
