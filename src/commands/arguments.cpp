// The argument forms of the chat commands, read once per line, and the citizen argument.
#include "commands/arguments.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "config/language.h"
#include "log/log.h"
#include "log/message_queue.h"
#include "util/str.h"
#include "vw_sdk.h"

namespace {

const char *const kSeedAsWord = "as";
// Fixed words, not the language's: texture's "all" has no confirmation step.
const char *const kTextureAllWord = "all";
const char *const kMemoryWord = "mem";

// The selection words are compared exactly: the line is lower-case already, so a language word
// with a capital letter is never typed.
bool ArgsTokenIs(char **tokens, int count, int n, LANGUAGE_TEXT word) {
  return StrCompare(TerrainCommandToken(tokens, count, n), LanguageText(word)) == 0;
}

bool ArgsOtherMarkersRight(const STRUCT_AVATAR_SESSION *record) {
  return vw_has_world_right(record->Privilege, VW_RIGHT_OTHER_MARKERS) == 1;
}

void ArgsCitizenRead(const char *text, STRUCT_COMMAND_ARGS *args) {
  StrCopy(args->CitizenText, text, sizeof args->CitizenText);
  args->CitizenGiven = true;
  args->Citizen = ParseCitNumFromString(args->CitizenText);
  DebugLogWrite(DEBUG_COMMAND, "%s: ParseCitNumFromString(\"%s\"): %d", "TerrainCommandArgsRead",
                args->CitizenText, args->Citizen);
}

// Up to two words in either order; the citizen only in the first place, and not beside "ed".
void ArgsSelectionRead(const STRUCT_AVATAR_SESSION *record, char **tokens, int count,
                       STRUCT_COMMAND_ARGS *args) {
  static const char *const name = "TerrainCommandArgsRead";
  for (int n = 1; n <= 2 && n < count; ++n) {
    args->Ed = args->Ed || ArgsTokenIs(tokens, count, n, LANG_COMMANDS_ED);
    args->All = args->All || ArgsTokenIs(tokens, count, n, LANG_COMMANDS_ALL);
  }
  args->OtherMarkersRight = ArgsOtherMarkersRight(record);
  for (int i = 0; i < count; ++i) {
    DebugLogWrite(DEBUG_COMMAND, "%s: argv[%d] = \"%s\"", name, i,
                  TerrainCommandToken(tokens, count, i));
  }
  DebugLogWrite(DEBUG_COMMAND, "%s: parmED = %d", name, args->Ed ? 1 : 0);
  DebugLogWrite(DEBUG_COMMAND, "%s: parmAll = %d", name, args->All ? 1 : 0);
  DebugLogWrite(DEBUG_COMMAND, "%s: hasED = %d", name, args->OtherMarkersRight ? 1 : 0);
  if (!args->Ed && count >= 2) ArgsCitizenRead(TerrainCommandToken(tokens, count, 1), args);
}

// Without the right the arguments are ignored: the user seeds for the own privileges.
void ArgsSeedRead(const STRUCT_AVATAR_SESSION *record, char **tokens, int count,
                  STRUCT_COMMAND_ARGS *args) {
  args->OtherMarkersRight = ArgsOtherMarkersRight(record);
  if (!args->OtherMarkersRight || count <= 2 ||
      StrCompare(TerrainCommandToken(tokens, count, 1), kSeedAsWord) != 0) {
    return;
  }
  char citizen[256] = {0};
  StrJoin(citizen, sizeof citizen, tokens, count, " ", 2, -1);
  ArgsCitizenRead(citizen, args);
}

// The citizen first; then the all word and a time in either order. A second time, or a word that
// is neither, is a time not understood.
void ArgsRollbackRead(const STRUCT_AVATAR_SESSION *record, char **tokens, int count,
                      STRUCT_COMMAND_ARGS *args) {
  args->OtherMarkersRight = ArgsOtherMarkersRight(record);
  args->Seconds = ROLLBACK_DEFAULT_SECONDS;
  if (count >= 2) ArgsCitizenRead(TerrainCommandToken(tokens, count, 1), args);
  bool timeRead = false;
  for (int n = 2; n < count && n <= 3; ++n) {
    const char *token = TerrainCommandToken(tokens, count, n);
    if (!args->All && ArgsTokenIs(tokens, count, n, LANG_COMMANDS_ALL)) {
      args->All = true;
      continue;
    }
    const int64_t seconds = timeRead ? -1 : TerrainCommandArgsSeconds(token);
    timeRead = true;
    if (args->Seconds < 0) continue;
    args->Seconds = seconds;
    if (seconds < 0) args->Word = token;
  }
}

// The number first, if any, read as a 32-bit strtol would; the selection's words after it.
void ArgsShapeRead(const STRUCT_AVATAR_SESSION *record, char **tokens, int count,
                   STRUCT_COMMAND_ARGS *args) {
  const char *first = TerrainCommandToken(tokens, count, 1);
  if (!StrIsNumber(first)) {
    ArgsSelectionRead(record, tokens, count, args);
    return;
  }
  const long long number = std::strtoll(first, nullptr, 10);
  args->AmountGiven = true;
  args->Amount = static_cast<int32_t>(number > INT32_MAX   ? INT32_MAX
                                      : number < INT32_MIN ? INT32_MIN
                                                           : number);
  ArgsSelectionRead(record, tokens + 1, count - 1, args);
}

}  // namespace

void TerrainCommandArgsRead(int form, const STRUCT_AVATAR_SESSION *record, char **tokens,
                            int count, STRUCT_COMMAND_ARGS *args) {
  const char *second = TerrainCommandToken(tokens, count, 1);
  switch (form) {
    case FORM_SELECTION:
      ArgsSelectionRead(record, tokens, count, args);
      break;
    case FORM_SEED_AS:
      ArgsSeedRead(record, tokens, count, args);
      break;
    case FORM_TEXTURE:
      if (count >= 2) args->Word = second;
      args->All =
          count >= 3 && StrCompareNoCase(TerrainCommandToken(tokens, count, 2), kTextureAllWord) == 0;
      break;
    case FORM_WORD:
      if (count >= 2) args->Word = second;
      break;
    case FORM_MEMORY:
      args->Memory = count >= 2 && StrCompareNoCase(second, kMemoryWord) == 0;
      break;
    case FORM_ROLLBACK:
      ArgsRollbackRead(record, tokens, count, args);
      break;
    case FORM_SHAPE:
      ArgsShapeRead(record, tokens, count, args);
      break;
    default:
      break;
  }
}

int32_t TerrainCommandArgsCitizen(const STRUCT_AVATAR_SESSION *record,
                                  const STRUCT_COMMAND_ARGS *args) {
  return args->CitizenGiven && args->Citizen >= 0 ? args->Citizen : record->Privilege;
}

bool TerrainCommandArgsCitizenKnown(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args,
                                    char quote) {
  if (!args->CitizenGiven || args->Citizen != -1) return true;
  TerrainCacheConsoleMessage(record->Session, "%c%s%c %s", quote, args->CitizenText, quote,
                             LanguageText(LANG_ERRORS_INVALID_CITNAME_MESSAGE));
  return false;
}

int64_t TerrainCommandArgsSeconds(const char *text) {
  int64_t number = 0;
  int digits = 0;
  for (; text[digits] >= '0' && text[digits] <= '9'; ++digits) {
    // Past the longest window the number only grows: stop before it can overflow.
    if (number > ROLLBACK_LONGEST_SECONDS) return -1;
    number = number * 10 + (text[digits] - '0');
  }
  if (digits == 0 || text[digits] == '\0' || text[digits + 1] != '\0') return -1;
  int64_t unit = 0;
  switch (text[digits]) {
    case 'm':
      unit = 60;
      break;
    case 'h':
      unit = 3600;
      break;
    case 'd':
      unit = 86400;
      break;
    default:
      return -1;
  }
  if (number == 0 || number > ROLLBACK_LONGEST_SECONDS / unit) return -1;
  return number * unit;
}

int32_t ParseCitNumFromString(const char *text) {
  if (text == nullptr) return -2;
  if (text[0] == '\'') {
    char name[256] = {0};
    std::sscanf(text, "'%255[^']'", name);
    if (vw_citizen_attributes_by_name(name) != 0) return -1;
    return vw_int(VW_CITIZEN_NUMBER);
  }
  if (!StrIsNumber(text)) return -2;
  // Read as a 32-bit strtol would: a number beyond the range stops at its end instead of
  // wrapping round to some other citizen.
  const long number = std::strtol(text, nullptr, 10);
  if (number > INT32_MAX) return INT32_MAX;
  if (number < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(number);
}
