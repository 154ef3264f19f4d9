// Whole-world jobs wait until every cell of the world is known.
#include "terrain/whole_world.h"

#include <string>
#include <utility>
#include <vector>

#include "config/language.h"
#include "config/settings.h"
#include "log/log.h"
#include "log/message_queue.h"
#include "session/session_table.h"
#include "terrain/cache_store.h"
#include "terrain/progress.h"

namespace {

// Sessions in the order their waits began, at most one entry each, since TerrainWholeWorldReady
// cancels a session's earlier wait before appending. Whichever way an entry leaves, its function
// is called once, with true or false.
std::vector<std::pair<int, TERRAIN_WHOLE_WORLD_RUN>> mWholeWaiting;

// The session is ignored because the unknown cells are the same for every waiting session.
int WholeLeft(int /*session*/) { return static_cast<int>(TerrainWholeWorldUnknown()); }

// The cells to read and the seconds that should take at MaxQueries a turn of 50 ms, the pace of
// a world that answers at once.
void WholeAnnounce(int session, int64_t cells) {
  const int per = mSettings.MaxQueries > 0 ? mSettings.MaxQueries : 1;
  // Turns are rounded up, then divided by the 20 turns in a second, plus one so the answer is
  // never zero: 1000 cells at 30 a turn make 34 turns, told as 2 seconds.
  const int64_t seconds = (cells + per - 1) / per / 20 + 1;
  static const char *const names[] = {"cells", "seconds"};
  const std::string values[] = {std::to_string(cells), std::to_string(seconds)};
  TerrainCacheConsoleMessage(
      session, "%s",
      TerrainProgressTextFill(LanguageText(LANG_X_MESSAGES_LEARN_FIRST_MESSAGE), names, values, 2)
          .c_str());
}

}  // namespace

int64_t TerrainWholeWorldUnknown(void) {
  // Both edges count, so a WorldSize of 2 gives a side of 5 and 25 cells; 64 bits keep the square
  // from overflowing.
  const int64_t side = 2LL * WorldSize + 1;
  const int64_t unknown = side * side - TerrainCacheFigures().Cells;
  return unknown > 0 ? unknown : 0;
}

bool TerrainWholeWorldReady(int session, TERRAIN_WHOLE_WORLD_RUN run) {
  const int64_t unknown = TerrainWholeWorldUnknown();
  DebugLogWrite(DEBUG_QUEUE, "%s %d %lld", "TerrainWholeWorldReady", session,
                static_cast<long long>(unknown));
  if (unknown == 0) return true;
  // Must come before the append: with no earlier wait, Cancel would otherwise find and drop the
  // new one.
  TerrainWholeWorldCancel(session);
  mWholeWaiting.emplace_back(session, run);
  WholeAnnounce(session, unknown);
  TerrainProgressStart(session, static_cast<int>(unknown), WholeLeft);
  return false;
}

bool TerrainWholeWorldWaiting(int session) {
  for (const auto &waiting : mWholeWaiting) {
    if (waiting.first == session) return true;
  }
  return false;
}

bool TerrainWholeWorldWanted(void) { return !mWholeWaiting.empty(); }

void TerrainWholeWorldCancel(int session) {
  for (size_t i = 0; i < mWholeWaiting.size(); ++i) {
    if (mWholeWaiting[i].first != session) continue;
    // Copied out because the erase destroys the entry. The function runs last, when the list is
    // settled, so it may itself begin a new wait.
    const TERRAIN_WHOLE_WORLD_RUN run = mWholeWaiting[i].second;
    mWholeWaiting.erase(mWholeWaiting.begin() + static_cast<long>(i));
    TerrainProgressEnd(session);
    run(session, false);
    return;
  }
}

void TerrainWholeWorldTurn(void) {
  if (mWholeWaiting.empty() || TerrainWholeWorldUnknown() != 0) return;
  DebugLogWrite(DEBUG_QUEUE, "%s", "TerrainWholeWorldTurn: the world is known");
  // A job's run may start another wait (a new job of its own): take the list first.
  std::vector<std::pair<int, TERRAIN_WHOLE_WORLD_RUN>> ready;
  ready.swap(mWholeWaiting);
  for (const auto &waiting : ready) {
    TerrainProgressEnd(waiting.first);
    // A session no longer in the table gets false, so its job is let go instead of run.
    waiting.second(waiting.first, SessionTableGetSession(waiting.first) != nullptr);
  }
}

void TerrainWholeWorldClear(void) {
  std::vector<std::pair<int, TERRAIN_WHOLE_WORLD_RUN>> dropped;
  // Emptied before the calls, so a function that touches the waiting list cannot disturb this
  // loop.
  dropped.swap(mWholeWaiting);
  for (const auto &waiting : dropped) waiting.second(waiting.first, false);
}
