/*
 * learn_first.h - the command table's check that has a whole-world command wait until the bot
 * knows the whole world (terrain/whole_world.h), and then runs it as said.
 *
 * Owns the table of the commands waiting, one per session: the arguments read from the line (its
 * word copied, the line is gone by then), each let go when its wait ends. A row lists the check last, after every refusal the
 * line could meet; its handler runs once the world is known, for a user still editing. The row
 * is found again by its kind, so every row that lists the check has a kind of its own.
 * Main thread only.
 */
#ifndef TOLVANE_COMMANDS_LEARN_FIRST_H
#define TOLVANE_COMMANDS_LEARN_FIRST_H

#include "commands/arguments.h"
#include "session/session_table.h"

// True for a line without "all" or when the whole world is known; else the command waits (the
// user is told) and false ends the line for now.
bool WholeWorldCheckKnown(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args);

#endif
