/*
 * chat.h - chat intake and command dispatch.
 *
 * Owns mCommandTable, the fixed table of command words, handlers and guards. Every chat line the
 * bot hears comes through TerrainEventChat: lines that start with the prefix "t:" are lower-cased
 * and, when a command follows the prefix, counted for flood control first (whoever sends them);
 * those from users with terrain rights are then split into tokens and run by the first row whose
 * word equals token 0 ignoring case. The words point at the language table, so a reloaded language
 * file changes them at once. A word no row knows is answered in capitals. Main thread, inside
 * vw_wait.
 */
#ifndef TOLVANE_COMMANDS_CHAT_H
#define TOLVANE_COMMANDS_CHAT_H

#include "session/session_table.h"

// A command: the speaker's record and the tokens (token 0 the command word; any token may be
// none, which reads as an empty word).
typedef void (*TERRAIN_COMMAND_HANDLER)(STRUCT_AVATAR_SESSION *record, char **tokens, int count);
// A guard: true lets the handler run.
typedef bool (*TERRAIN_COMMAND_PRECHECK)(STRUCT_AVATAR_SESSION *record);

struct STRUCT_CHAT_COMMAND {
  const char *const *Word;  // where the word is: a language text, or a fixed literal
  TERRAIN_COMMAND_HANDLER Handler;
  TERRAIN_COMMAND_PRECHECK Precheck;
};

// Rows in search order, ended by a row without a word.
extern const STRUCT_CHAT_COMMAND mCommandTable[];

// Handler of the chat event.
void TerrainEventChat(void);

// Tokenizes the command text and runs its command, or answers that the word is unknown.
void TerrainCommandDispatch(STRUCT_AVATAR_SESSION *record, const char *command);

// The guard of the editing commands: terrain editing enabled, else the not-enabled message.
bool TerrainCommandRequireEnabled(STRUCT_AVATAR_SESSION *record);

// The empty word for an absent token, so comparisons and parses never see a null.
inline const char *TerrainCommandToken(char **tokens, int count, int n) {
  return n < count && tokens[n] != nullptr ? tokens[n] : "";
}

#endif
