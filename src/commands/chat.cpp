// Chat intake and command dispatch: which lines are taken, the command table and its guards.
#include "commands/chat.h"

#include <cstdlib>

#include "commands/info.h"
#include "commands/learn_first.h"
#include "commands/rollback.h"
#include "commands/seed.h"
#include "commands/shape.h"
#include "commands/show_hide.h"
#include "commands/texture.h"
#include "commands/undo.h"
#include "commands/where.h"
#include "config/language.h"
#include "log/log.h"
#include "log/message_queue.h"
#include "session/terrain_session.h"
#include "terrain/requests/command_queue.h"
#include "terrain/requests/registry.h"
#include "terrain/whole_world.h"
#include "util/str.h"
#include "vw_sdk.h"

namespace {

// The hidden commands' words are not in the language file, so no translation can reveal them.
const char *const kStaplerWord = "stapler";
const char *const kMooWord = "moo2u";

bool CheckWholeWorldKnown(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args);

// The checks of the bulk commands, in the order the user meets them: the whole world asked for
// twice, the right for every owner's markers, one job at a time, then the citizen argument; a
// whole-world line then waits for the world to be read.
const TERRAIN_COMMAND_CHECK kSelectionChecks[] = {
    ShowHideCheckAllConfirmed, ShowHideCheckEdRight,      TerrainCommandCheckNoJob,
    ShowHideCheckCitizenKnown, ShowHideCheckCitizenRight, CheckWholeWorldKnown,
    nullptr};
// The shaping tools: their number first, then the selection's checks.
const TERRAIN_COMMAND_CHECK kDifferenceChecks[] = {
    ShapeCheckDifference, ShowHideCheckAllConfirmed, ShowHideCheckEdRight, TerrainCommandCheckNoJob,
    ShowHideCheckCitizenKnown, ShowHideCheckCitizenRight, CheckWholeWorldKnown, nullptr};
const TERRAIN_COMMAND_CHECK kPassesChecks[] = {
    ShapeCheckPasses, ShowHideCheckAllConfirmed, ShowHideCheckEdRight, TerrainCommandCheckNoJob,
    ShowHideCheckCitizenKnown, ShowHideCheckCitizenRight, CheckWholeWorldKnown, nullptr};
const TERRAIN_COMMAND_CHECK kSeedChecks[] = {SeedCheckCitizenKnown, nullptr};
const TERRAIN_COMMAND_CHECK kRollbackChecks[] = {RollbackCheckRight, RollbackCheckCitizen,
                                                 RollbackCheckTime, RollbackCheckHistory,
                                                 TerrainCommandCheckNoJob, nullptr};
const TERRAIN_COMMAND_CHECK kUndoChecks[] = {UndoCheckHistory, TerrainCommandCheckNoJob, nullptr};
const TERRAIN_COMMAND_CHECK kWhoChecks[] = {UndoCheckHistory, nullptr};
const TERRAIN_COMMAND_CHECK kTextureChecks[] = {TextureCheckDescription, TerrainCommandCheckNoJob,
                                                CheckWholeWorldKnown, nullptr};

// A whole-world line waits until the bot knows the whole world, then its row's handler runs.
// Listed last by every row with a whole-world form; each such row has a kind of its own, which
// finds it again.
bool CheckWholeWorldKnown(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args) {
  for (const STRUCT_CHAT_COMMAND *row = mCommandTable; row->Word != nullptr; ++row) {
    if (row->Kind == args->Kind) return WholeWorldCommandReady(record, args, row->Handler);
  }
  return true;
}

// The row's checks in order; the first refusal ends the command.
bool DispatchChecksPass(const STRUCT_CHAT_COMMAND *row, STRUCT_AVATAR_SESSION *record,
                        const STRUCT_COMMAND_ARGS *args) {
  for (const TERRAIN_COMMAND_CHECK *check = row->Checks; check != nullptr && *check != nullptr;
       ++check) {
    if (!(*check)(record, args)) return false;
  }
  return true;
}

// A refused guard is no activity, so the inactivity timer keeps running; a line past the guard
// is activity even when one of the checks refuses it.
void DispatchRun(const STRUCT_CHAT_COMMAND *row, STRUCT_AVATAR_SESSION *record, char **tokens,
                 int count) {
  if (row->Precheck != nullptr && !row->Precheck(record)) return;
  STRUCT_COMMAND_ARGS args{};
  args.Kind = row->Kind;
  TerrainCommandArgsRead(row->Form, record, tokens, count, &args);
  if (DispatchChecksPass(row, record, &args) && row->Handler != nullptr) row->Handler(record, &args);
  SessionTableSetTimer(record, SESSION_TIMER_INACTIVITY);
}

}  // namespace

const STRUCT_CHAT_COMMAND mCommandTable[] = {
    {&MessageTable[LANG_COMMANDS_BEGIN].Text, -1, nullptr, FORM_NONE, nullptr, TerrainCommandBegin},
    {&MessageTable[LANG_COMMANDS_SHOW].Text, COMMAND_SHOW, TerrainCommandRequireEnabled,
     FORM_SELECTION, kSelectionChecks, TerrainCommandShowHide},
    {&MessageTable[LANG_COMMANDS_HIDE].Text, COMMAND_HIDE, TerrainCommandRequireEnabled,
     FORM_SELECTION, kSelectionChecks, TerrainCommandShowHide},
    {&MessageTable[LANG_COMMANDS_DELETE].Text, COMMAND_DELETE, TerrainCommandRequireEnabled,
     FORM_SELECTION, kSelectionChecks, TerrainCommandShowHide},
    {&MessageTable[LANG_COMMANDS_DETACH].Text, COMMAND_DETACH, TerrainCommandRequireEnabled,
     FORM_SELECTION, kSelectionChecks, TerrainCommandShowHide},
    {&MessageTable[LANG_COMMANDS_SEED].Text, -1, TerrainCommandRequireEnabled, FORM_SEED_AS,
     kSeedChecks, TerrainCommandSeed},
    {&MessageTable[LANG_COMMANDS_VERSION].Text, -1, nullptr, FORM_NONE, nullptr,
     TerrainCommandVersion},
    {&MessageTable[LANG_COMMANDS_STATS].Text, -1, nullptr, FORM_MEMORY, nullptr, TerrainCommandStats},
    {&MessageTable[LANG_COMMANDS_END].Text, -1, TerrainCommandRequireEnabled, FORM_NONE, nullptr,
     TerrainCommandEnd},
    {&MessageTable[LANG_COMMANDS_HELP].Text, -1, nullptr, FORM_WORD, nullptr, TerrainCommandHelp},
    {&MessageTable[LANG_COMMANDS_SESSIONS].Text, -1, nullptr, FORM_NONE, nullptr,
     TerrainCommandSessions},
    {&MessageTable[LANG_COMMANDS_TEXTURE].Text, COMMAND_TEXTURE, TerrainCommandRequireEnabled,
     FORM_TEXTURE, kTextureChecks, TerrainCommandTexture},
    {&MessageTable[LANG_COMMANDS_CLICKMODE].Text, -1, TerrainCommandRequireEnabled, FORM_WORD,
     nullptr, TerrainCommandClickMode},
    {&MessageExtraTable[LANG_X_COMMANDS_ROLLBACK].Text, -1, TerrainCommandRequireEnabled, FORM_ROLLBACK,
     kRollbackChecks, TerrainCommandRollback},
    {&MessageExtraTable[LANG_X_COMMANDS_UNDO].Text, -1, TerrainCommandRequireEnabled, FORM_WORD,
     kUndoChecks, TerrainCommandUndo},
    {&MessageExtraTable[LANG_X_COMMANDS_REDO].Text, -1, TerrainCommandRequireEnabled, FORM_WORD,
     kUndoChecks, TerrainCommandRedo},
    {&MessageExtraTable[LANG_X_COMMANDS_WHO].Text, -1, nullptr, FORM_NONE, kWhoChecks,
     TerrainCommandWho},
    {&MessageExtraTable[LANG_X_COMMANDS_WHERE].Text, -1, nullptr, FORM_NONE, nullptr,
     TerrainCommandWhere},
    {&MessageExtraTable[LANG_X_COMMANDS_RAISE].Text, SHAPE_ROW_RAISE, TerrainCommandRequireEnabled,
     FORM_SHAPE, kDifferenceChecks, TerrainCommandRaise},
    {&MessageExtraTable[LANG_X_COMMANDS_LOWER].Text, SHAPE_ROW_LOWER, TerrainCommandRequireEnabled,
     FORM_SHAPE, kDifferenceChecks, TerrainCommandLower},
    {&MessageExtraTable[LANG_X_COMMANDS_FLATTEN].Text, SHAPE_ROW_FLATTEN,
     TerrainCommandRequireEnabled, FORM_SHAPE, kSelectionChecks, TerrainCommandFlatten},
    {&MessageExtraTable[LANG_X_COMMANDS_SMOOTH].Text, SHAPE_ROW_SMOOTH, TerrainCommandRequireEnabled,
     FORM_SHAPE, kPassesChecks, TerrainCommandSmooth},
    {&kStaplerWord, -1, nullptr, FORM_NONE, nullptr, TerrainCommandStapler},
    {&kMooWord, -1, nullptr, FORM_NONE, nullptr, TerrainCommandMoo},
    {nullptr, -1, nullptr, FORM_NONE, nullptr, nullptr},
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
    DispatchRun(row, record, tokens, count);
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

bool TerrainCommandCheckNoJob(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS * /*args*/) {
  // A whole-world job waiting for the world to be read is a job: the count is the cells left.
  const bool learning = TerrainWholeWorldWaiting(record->Session);
  if (!learning && !TerrainCallbackIsListed(record->Session) &&
      !TerrainCommandQueueNumberSessionBool(record->Session)) {
    return true;
  }
  const long long count = learning ? TerrainWholeWorldUnknown()
                                   : TerrainCommandQueueNumberFromSession(record->Session);
  TerrainCacheConsoleMessage(record->Session, "%lld %s", count,
                             LanguageText(LANG_MESSAGES_WAIT_FOR_OBJECTS_MESSAGE));
  return false;
}
