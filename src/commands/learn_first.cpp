// Whole-world commands wait for the whole world to be read, then run.
#include "commands/learn_first.h"

#include <string>
#include <unordered_map>

#include "commands/chat.h"
#include "log/log.h"
#include "terrain/whole_world.h"

namespace {

struct WAITING_COMMAND {
  STRUCT_COMMAND_ARGS Args;
  std::string Word;  // what Args.Word pointed at in the line
  bool HasWord;
};

std::unordered_map<int, WAITING_COMMAND> mWaitingCommands;

// The kind alone is not enough: a row must also list WholeWorldCheckKnown, so rows of the same
// kind without that check are passed over.
const STRUCT_CHAT_COMMAND *LearnFirstRow(int kind) {
  for (const STRUCT_CHAT_COMMAND *row = mCommandTable; row->Word != nullptr; ++row) {
    if (row->Kind != kind || row->Checks == nullptr) continue;
    for (const TERRAIN_COMMAND_CHECK *check = row->Checks; *check != nullptr; ++check) {
      if (*check == WholeWorldCheckKnown) return row;
    }
  }
  return nullptr;
}

void LearnFirstRun(int session, bool run) {
  const auto found = mWaitingCommands.find(session);
  if (found == mWaitingCommands.end()) return;
  WAITING_COMMAND waiting = found->second;
  // The entry is copied out and erased before the handler runs, so it is gone whether the command
  // runs, is dropped or waits again.
  mWaitingCommands.erase(found);
  if (!run) return;
  STRUCT_AVATAR_SESSION *record = SessionTableGetSession(session);
  const STRUCT_CHAT_COMMAND *row = LearnFirstRow(waiting.Args.Kind);
  // The user may have left or stopped editing during the wait; the command is then dropped
  // silently.
  if (record == nullptr || !record->TerrainEnabled || row == nullptr) return;
  DebugLogWrite(DEBUG_COMMAND, "%s %d %d", "WholeWorldCommandRun", session, waiting.Args.Kind);
  // Set only now, on the final copy, because a copied string has its own buffer. A missing word
  // stays null rather than becoming empty.
  waiting.Args.Word = waiting.HasWord ? waiting.Word.c_str() : nullptr;
  row->Handler(record, &waiting.Args);
}

}  // namespace

bool WholeWorldCheckKnown(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args) {
  if (!args->All) return true;
  WAITING_COMMAND waiting{*args, args->Word != nullptr ? args->Word : "", args->Word != nullptr};
  if (TerrainWholeWorldReady(record->Session, LearnFirstRun)) return true;
  // One entry per session: a later waiting command replaces the earlier one.
  mWaitingCommands[record->Session] = waiting;
  return false;
}
