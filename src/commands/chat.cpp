// Chat intake and command dispatch: which lines are taken, the command table and its guard.
#include "commands/chat.h"

#include <cstdlib>

#include "commands/info.h"
#include "commands/seed.h"
#include "commands/show_hide.h"
#include "commands/texture.h"
#include "config/language.h"
#include "log/log.h"
#include "log/message_queue.h"
#include "session/terrain_session.h"
#include "util/str.h"
#include "vw_sdk.h"

namespace {

// The hidden commands' words are not in the language file, so no translation can reveal them.
const char *const kStaplerWord = "stapler";
const char *const kMooWord = "moo2u";

}  // namespace

const STRUCT_CHAT_COMMAND mCommandTable[] = {
    {&MessageTable[LANG_COMMANDS_BEGIN].Text, TerrainCommandBegin, nullptr},
    {&MessageTable[LANG_COMMANDS_SHOW].Text, TerrainCommandShowHide, TerrainCommandRequireEnabled},
    {&MessageTable[LANG_COMMANDS_HIDE].Text, TerrainCommandShowHide, TerrainCommandRequireEnabled},
    {&MessageTable[LANG_COMMANDS_DELETE].Text, TerrainCommandShowHide,
     TerrainCommandRequireEnabled},
    {&MessageTable[LANG_COMMANDS_DETACH].Text, TerrainCommandShowHide,
     TerrainCommandRequireEnabled},
    {&MessageTable[LANG_COMMANDS_SEED].Text, TerrainCommandSeed, TerrainCommandRequireEnabled},
    {&MessageTable[LANG_COMMANDS_VERSION].Text, TerrainCommandVersion, nullptr},
    {&MessageTable[LANG_COMMANDS_STATS].Text, TerrainCommandStats, nullptr},
    {&MessageTable[LANG_COMMANDS_END].Text, TerrainCommandEnd, TerrainCommandRequireEnabled},
    {&MessageTable[LANG_COMMANDS_HELP].Text, TerrainCommandHelp, nullptr},
    {&MessageTable[LANG_COMMANDS_SESSIONS].Text, TerrainCommandSessions, nullptr},
    {&MessageTable[LANG_COMMANDS_TEXTURE].Text, TerrainCommandTexture,
     TerrainCommandRequireEnabled},
    {&MessageTable[LANG_COMMANDS_CLICKMODE].Text, TerrainCommandClickMode,
     TerrainCommandRequireEnabled},
    {&kStaplerWord, TerrainCommandStapler, nullptr},
    {&kMooWord, TerrainCommandMoo, nullptr},
    {nullptr, nullptr, nullptr},
};

void TerrainEventChat(void) {
  DebugLogWrite(DEBUG_EVENT, "%s", "TerrainEventChat");
  STRUCT_AVATAR_SESSION *record = SessionTableGetSession(vw_int(VW_CHAT_SESSION));
  if (record == nullptr) return;

  // Everything after this point, arguments included, sees the line cut and in lower case.
  char line[256];
  StrCopy(line, vw_string(VW_CHAT_MESSAGE), sizeof line);
  StrLower(line);
  char *command = nullptr;
  if (!StrMatchPrefix(kChatCommandPrefix, line, &command)) return;

  // Every command line is counted before anything else is done with it, so a flood is caught
  // whoever sends it and a dropped line costs nothing more. The bare prefix is not a command.
  bool dropped = false;
  if (command != nullptr) {
    SessionAddToFloodCount(record->Session);
    SessionCheckFlooding(record->Session);
    dropped = SessionIgnoreFlooding(record->Session);
  }
  if (!dropped && SessionTerrainRightsAdmit(record) && command != nullptr)
    TerrainCommandDispatch(record, command);
  std::free(command);
}

void TerrainCommandDispatch(STRUCT_AVATAR_SESSION *record, const char *command) {
  int count = 0;
  char **tokens = StrTokenize(command, &count, " ", 0, "'");
  const char *word = TerrainCommandToken(tokens, count, 0);

  for (const STRUCT_CHAT_COMMAND *row = mCommandTable; row->Word != nullptr; ++row) {
    if (StrCompareNoCase(*row->Word, word) != 0) continue;
    // A refused guard is no activity: the inactivity timer keeps running.
    if (row->Precheck == nullptr || row->Precheck(record)) {
      if (row->Handler != nullptr) row->Handler(record, tokens, count);
      SessionTableSetTimer(record, SESSION_TIMER_INACTIVITY);
    }
    StrFreeList(&tokens, &count);
    return;
  }

  char upper[256];
  StrCopy(upper, word, sizeof upper);
  StrUpper(upper);
  StrFreeList(&tokens, &count);
  TerrainCacheConsoleMessage(record->Session, "'%s' %s", upper,
                             LanguageText(LANG_ERRORS_INVALID_COMMAND_ERROR));
}

bool TerrainCommandRequireEnabled(STRUCT_AVATAR_SESSION *record) {
  if (record->TerrainEnabled) return true;
  TerrainCacheConsoleMessage(record->Session, "%s", LanguageText(LANG_MESSAGES_NOT_ENABLED_MESSAGE));
  return false;
}
