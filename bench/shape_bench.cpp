// t:smooth all over 10,000 markers of one user, a 100 x 100 patch, in a world the bot has read
// whole already (a t:show all before, which changes nothing), so the job is its commands alone: one
// object load for each marker whose height changes (the world then has the bot delete the marker it
// replaces). The turns from the command to its finished message and an idle bot are set against the
// ideal of the pacing limits:
//
// efficiency = (queries / MaxQueries + markers changed / MaxCommands) / turns until done.
//
// Two patches: uneven heights, where smoothing leaves most markers where they are, and a
// checkerboard, where it moves every one. Prints the figures; takes no arguments (the language
// file, whose command words the bot reads, comes from the source tree this file is in).
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_world.h"
#include "config/language.h"
#include "terrain/whole_world.h"

namespace {

const int kLimit = 5;   // MaxQueries and MaxCommands
const int kSide = 100;  // markers on each side of the patch
const int kSize = 60;   // the world: the patch's corners run from -50 to 49

struct PATCH {
  const char *Name;
  int (*Height)(int x, int z);
};

const PATCH kPatches[] = {
    {"uneven", [](int x, int z) { return ((x * 31 + z * 7919) % 997 + 997) % 997 - 300; }},
    {"checkerboard", [](int x, int z) { return ((x + z) & 1) * 1000 + ((x * 3 + z) & 7); }},
};
const int kUser = 201;

bool Idle() { return tolvane_bench::JobDone() && !TerrainWholeWorldWanted(); }

// Turns until the session has been told text since it had told texts, and the bot is idle.
int TurnsUntilToldAndIdle(int session, size_t told, const std::string &text, int limit) {
  bool seen = false;
  for (int turns = 1; turns <= limit; ++turns) {
    MainLoopTick();
    const std::vector<std::string> texts = LocalAvatarConsoleTexts(session);
    for (size_t k = told; k < texts.size() && !seen; ++k) seen = texts[k] == text;
    if (seen && Idle()) return turns;
  }
  return -1;
}

// Says a whole-world command, and again once the bot warns (it warns only at the first "all"
// since editing went on). Returns the turns run since the line that went ahead; told takes the
// texts told before it.
int SayAll(int session, const std::string &line, size_t *told) {
  const std::string careful = std::string("Tolvane:\t") + LanguageText(LANG_SAFEGUARDS_ALL_MESSAGE);
  *told = LocalAvatarConsoleTexts(session).size();
  LocalAvatarSay(session, line);
  for (int turns = 1; turns <= 100; ++turns) {
    MainLoopTick();
    const std::vector<std::string> texts = LocalAvatarConsoleTexts(session);
    if (texts.size() == *told) continue;
    if (texts[*told] != careful) return turns;
    *told = texts.size();
    LocalAvatarSay(session, line);
    return 0;
  }
  return 0;
}

// The figures of one smoothing of the patch; false when the bot did not get
// through it.
bool SmoothMeasure(const PATCH &patch) {
  tolvane_bench::WorldStart(kSize, kLimit);
  const int user = LocalAvatarEnter(kUser);
  for (int k = 0; k < kSide * kSide; ++k) {
    const int x = k % kSide - kSide / 2, z = k / kSide - kSide / 2;
    WORLD_OBJECT marker =
        LocalObjectMake("terrain.rwx", x * 1000, patch.Height(x, z), z * 1000, "5");
    LocalAvatarBuild(user, &marker);
  }
  while (!Idle() || LocalAvatarConsoleTexts(user).empty()) MainLoopTick();  // greeted, built
  const std::string shown =
      std::string("Tolvane:\t") + LanguageText(LANG_MESSAGES_SHOW_HIDE_FINISHED_MESSAGE);
  size_t told = 0;
  SayAll(user, "t:show all", &told);
  if (TurnsUntilToldAndIdle(user, told, shown, 10000000) < 0) return false;

  const int queries = LocalRequestCount(LOCAL_REQUEST_CELL_QUERY);
  const int loads = LocalRequestCount(LOCAL_REQUEST_OBJECT_LOAD);
  const int deletes = LocalRequestCount(LOCAL_REQUEST_OBJECT_DELETE);
  const std::string finished =
      std::string("Tolvane:\t") + LanguageText(LANG_X_SHAPE_FINISHED_MESSAGE);
  const int said = SayAll(user, "t:smooth all", &told);
  const int rest = TurnsUntilToldAndIdle(user, told, finished, 10000000);
  if (rest < 0) return false;
  const int turns = said + rest;
  const int jobQueries = LocalRequestCount(LOCAL_REQUEST_CELL_QUERY) - queries;
  const int changed = LocalRequestCount(LOCAL_REQUEST_OBJECT_LOAD) - loads;
  const double ideal =
      static_cast<double>(jobQueries) / kLimit + static_cast<double>(changed) / kLimit;
  std::printf(
      "t:smooth all, %-12s %d markers: %5d changed, %5d deleted, %d "
      "queries, %5d turns, "
      "ideal %5.0f, efficiency %.3f (goal at least 0.95)\n",
      patch.Name, kSide * kSide, changed, LocalRequestCount(LOCAL_REQUEST_OBJECT_DELETE) - deletes,
      jobQueries, turns, ideal, ideal / turns);
  return true;
}

}  // namespace

int main() {
  const std::string source = __FILE__;
  const std::string english = source.substr(0, source.rfind("/bench/")) + "/data/english.xml";
  if (!LanguageFileLoad(english.c_str())) {
    std::fprintf(stderr, "shape_bench: cannot read %s\n", english.c_str());
    return 1;
  }
  for (const PATCH &patch : kPatches) {
    if (!SmoothMeasure(patch)) {
      std::fprintf(stderr, "shape_bench: the %s patch was not smoothed\n", patch.Name);
      return 1;
    }
  }
  return 0;
}
