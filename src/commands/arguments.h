/*
 * arguments.h - the argument forms of the chat commands, the record the dispatch reads a
 * command's arguments into, once, before its checks and its handler see them, and the citizen
 * argument's reading and check.
 *
 * Owns no state. Reading never answers the user: a refusal is a check (the command table lists a
 * row's checks in the order the user meets them) or a handler's decision. Reading asks the world
 * for a quoted citizen name and for world right 51, nothing else.
 */
#ifndef TOLVANE_COMMANDS_ARGUMENTS_H
#define TOLVANE_COMMANDS_ARGUMENTS_H

#include <cstdint>

#include "session/session_table.h"

// What may follow a command word; tokens beyond a form's last are ignored. An absent token reads
// as an empty word.
enum TERRAIN_COMMAND_FORM {
  FORM_NONE,       // nothing is read
  FORM_SELECTION,  // up to two of the ed and all words in either order; a citizen in first place
  FORM_SEED_AS,    // "as" and a citizen (the rest of the line), read only with world right 51
  FORM_TEXTURE,    // a marker description, then optionally "all" (any case)
  FORM_WORD,       // one optional word
  FORM_MEMORY,     // optionally "mem" (any case)
  FORM_ROLLBACK,   // a citizen, then up to two of a time (30m, 2h, 3d) and the all word
  FORM_SHAPE,      // optionally a whole number (may be signed), then the selection's words
};

// Rollback's window when the line names no time, and the longest one read (seconds).
enum : int64_t { ROLLBACK_DEFAULT_SECONDS = 3600, ROLLBACK_LONGEST_SECONDS = 3650LL * 86400 };

// The empty word for an absent token, so comparisons and parses never see a null.
inline const char *TerrainCommandToken(char **tokens, int count, int n) {
  return n < count && tokens[n] != nullptr ? tokens[n] : "";
}

// What a command line says. Word points into the line's tokens: it lives as long as the command.
struct STRUCT_COMMAND_ARGS {
  int Kind;                // the row's object command kind (COMMAND_*), -1 for none
  bool OtherMarkersRight;  // selection and seed: the user holds world right 51
  bool Ed;                 // selection: every owner's markers
  bool All;                // selection and texture: the whole world
  bool Memory;             // stats: the memory estimate as well
  const char *Word;        // texture's description, the optional word; null when the line has none
  bool CitizenGiven;       // a citizen argument was read: Citizen is its ParseCitNumFromString
  int32_t Citizen;
  char CitizenText[256];   // the citizen argument as typed
  int64_t Seconds;         // rollback: the window; -1 for a time not understood (in Word)
  bool AmountGiven;        // shape: a number came first: Amount is it, within 32 bits
  int32_t Amount;
};

// A check of a command's arguments or of the user's state: true lets the command go on, false
// when it has answered the refusal.
typedef bool (*TERRAIN_COMMAND_CHECK)(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args);

// Reads tokens 1.. of a command line by form into args (Kind is left as the caller set it).
void TerrainCommandArgsRead(int form, const STRUCT_AVATAR_SESSION *record, char **tokens,
                            int count, STRUCT_COMMAND_ARGS *args);

// The citizen the command acts for: the citizen argument when it names one (a number >= 0 or a
// known name), else the user's privilege citizen.
int32_t TerrainCommandArgsCitizen(const STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args);

// Refuses a citizen argument that names no citizen: the argument as typed between two quote
// characters and the invalid-name text. True when there is no such argument.
bool TerrainCommandArgsCitizenKnown(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args,
                                    char quote);

// A time of a number and a unit, m, h or d ("30m", "2h", "3d"): the seconds, or -1 for anything
// else and for more than ROLLBACK_LONGEST_SECONDS.
int64_t TerrainCommandArgsSeconds(const char *text);

// A citizen argument: a quoted name ("'joe bloggs'") or a number. The citizen number (>= 0 for a
// found name, or the number as given), -1 for a quoted name no citizen has, -2 for anything else.
int32_t ParseCitNumFromString(const char *text);

#endif
