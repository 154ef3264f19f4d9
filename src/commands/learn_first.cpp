// Whole-world commands wait for the whole world to be read, then run.
#include "commands/learn_first.h"

#include <string>
#include <unordered_map>

#include "log/log.h"
#include "terrain/whole_world.h"

namespace {

struct WAITING_COMMAND {
  WHOLE_WORLD_HANDLER Handler;
  STRUCT_COMMAND_ARGS Args;
  std::string Word;  // what Args.Word pointed at in the line
  bool HasWord;
};

std::unordered_map<int, WAITING_COMMAND> mWaitingCommands;

void LearnFirstRun(int session, bool run) {
  const auto found = mWaitingCommands.find(session);
  if (found == mWaitingCommands.end()) return;
  WAITING_COMMAND waiting = found->second;
  mWaitingCommands.erase(found);
  if (!run) return;
  STRUCT_AVATAR_SESSION *record = SessionTableGetSession(session);
  if (record == nullptr || !record->TerrainEnabled) return;
  DebugLogWrite(DEBUG_COMMAND, "%s %d %d", "WholeWorldCommandRun", session, waiting.Args.Kind);
  waiting.Args.Word = waiting.HasWord ? waiting.Word.c_str() : nullptr;
  waiting.Handler(record, &waiting.Args);
}

}  // namespace

bool WholeWorldCommandReady(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args,
                            WHOLE_WORLD_HANDLER handler) {
  if (!args->All) return true;
  WAITING_COMMAND waiting{handler, *args, args->Word != nullptr ? args->Word : "", args->Word != nullptr};
  if (TerrainWholeWorldReady(record->Session, LearnFirstRun)) return true;
  mWaitingCommands[record->Session] = waiting;
  return false;
}
