/*
 * chat.h - chat intake and command dispatch.
 *
 * Owns mCommandTable, the fixed table of command words with each one's kind, guard, argument
 * form, checks and handler. Every chat line the bot hears comes through TerrainEventChat: lines
 * that start with the prefix "t:" are lower-cased and, when a command follows the prefix, counted
 * for flood control first (whoever sends them); those from users with terrain rights are then
 * split into tokens and run by the first row whose word equals token 0 ignoring case. The words
 * point at the language table, so a reloaded language file changes them at once. A word no row
 * knows is answered in capitals. Main thread, inside vw_wait.
 */
#ifndef TOLVANE_COMMANDS_CHAT_H
#define TOLVANE_COMMANDS_CHAT_H

#include "commands/arguments.h"
#include "session/session_table.h"

// A command: the speaker's record and what the line's arguments say.
typedef void (*TERRAIN_COMMAND_HANDLER)(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args);
// A guard, asked before anything else: true lets the command be read. Its refusal is no activity.
typedef bool (*TERRAIN_COMMAND_PRECHECK)(STRUCT_AVATAR_SESSION *record);

// A row: the word, the object command kind it queues (show, hide, delete, detach, texture), its
// guard, the form of its arguments, the checks it makes of them and of the user (in the order the
// user meets them, ended by null), and the handler that takes the decisions left. The guard, the
// checks and the handler may be null.
struct STRUCT_CHAT_COMMAND {
  const char *const *Word;  // where the word is: a language text, or a fixed literal
  int Kind;                 // COMMAND_*, or -1
  TERRAIN_COMMAND_PRECHECK Precheck;
  int Form;                 // TERRAIN_COMMAND_FORM
  const TERRAIN_COMMAND_CHECK *Checks;
  TERRAIN_COMMAND_HANDLER Handler;
};

// Rows in search order, ended by a row without a word.
extern const STRUCT_CHAT_COMMAND mCommandTable[];

// Handler of the chat event.
void TerrainEventChat(void);

// Tokenizes the command text, finds its row and runs it: the guard, the arguments read by the
// row's form, the checks, the handler; or answers that the word is unknown.
void TerrainCommandDispatch(STRUCT_AVATAR_SESSION *record, const char *command);

// The guard of the editing commands: terrain editing enabled, else the not-enabled message.
bool TerrainCommandRequireEnabled(STRUCT_AVATAR_SESSION *record);

// One job at a time, so a job's finished message is not mixed up with the next one's: refuses
// while the user has requests waiting for the world's answer or object commands still queued,
// with the number of the queued ones.
bool TerrainCommandCheckNoJob(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args);

#endif
