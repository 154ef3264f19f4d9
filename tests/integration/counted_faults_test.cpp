// Counted fault injection: a scripted editing session on the in-process world is run once clean,
// to learn how many requests of each kind the bot makes in it, and then once for every one of
// those requests, with exactly that request refused. Whatever the refusal broke, once the world
// is quiet the bot must still be in its world with nothing left to do, and its cache must agree
// with the world (tests/support/consistency.h). The suite's sanitizer build finds what a fault
// path leaks or touches after freeing.
//
// The session: Alice and Bob enter and begin; Alice builds markers on and off corners and one
// turned, Bob one of his own; Alice builds over one of hers and deletes another; she hides,
// shows and textures hers, hides and shows Bob's by his quoted name, seeds on her corner and
// for Bob on another, clicks one marker hidden and another away, and detaches and deletes what
// is left around her; then Bob floods and is ejected.
//
// A refusal the bot does not recover from fails here naming the kind, the request and the first
// difference, e.g. "ObjectDelete request 11 of 18 refused: corner (1, 1): 2 markers".
//
// One kind, or one refused request of a kind, again:
//   env TOLVANE_FAULT_KIND=ObjectDelete TOLVANE_FAULT_NTH=3 build/tests/counted_faults_test

#include <gtest/gtest.h>
#include <stdlib.h>

#include <ostream>
#include <string>
#include <vector>

#include "config/settings.h"
#include "main/main_loop.h"
#include "sdk/local/local_world.h"
#include "terrain/cache_store.h"
#include "terrain/requests/command_queue.h"
#include "terrain/requests/query_queue.h"
#include "terrain/requests/registry.h"
#include "terrain/world_events.h"
#include "tests/integration/chat_world.h"
#include "tests/support/consistency.h"
#include "vw_sdk.h"

namespace {

using tolvane_test::ChatWorldTest;

// Turns a run may take to become quiet: minutes of virtual time, for the re-sends a refusal
// causes every ten seconds.
const int kQuietTurns = 20000;

struct FaultKind {
  const char *name;
  int request;  // LOCAL_REQUEST_*
  int rc;       // what the refused request answers
};

void PrintTo(const FaultKind &k, std::ostream *os) { *os << k.name; }

class CountedFaultsTest : public ChatWorldTest, public ::testing::WithParamInterface<FaultKind> {
 protected:
  int alice_ = 0;
  int bob_ = 0;

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ChatWorldTest::SetUp());
    // Alice acts on Bob's markers and seeds for him; neither is timed out while faults hold the
    // session up, so every run goes through the whole script.
    ASSERT_EQ(LocalRightGrant("demo", 101, VW_RIGHT_OTHER_MARKERS), 0);
    mSettings.WarnTime = 100000;
    mSettings.DisableTime = 100000;
  }

  // A run of its own: the world and the bot's tables as at start.
  void Restart() {
    TearDown();
    ASSERT_NO_FATAL_FAILURE(SetUp());
  }

  // Lets the bot work off what the last step gave it. Under a fault a step may not settle within
  // the turns given; the script goes on regardless, as users would.
  static void Step() { Settle(400); }

  static std::vector<WORLD_OBJECT> MarkersOf(int citizen) {
    std::vector<WORLD_OBJECT> own;
    for (const WORLD_OBJECT &o : WorldMarkers())
      if (o.Owner == citizen) own.push_back(o);
    return own;
  }

  void Chat(int session, const std::string &line) {
    Say(session, line);
    Step();
  }

  void Script() {
    ASSERT_NO_FATAL_FAILURE(BotEnterHearing());
    alice_ = Enter(101, 500, 500);
    bob_ = Enter(102, 500, 500);
    Chat(alice_, "t:begin");
    Chat(bob_, "t:begin");

    Build(alice_, 0, 110, 0, "5");
    Build(alice_, 1000, 120, 0, "7,90");
    Build(alice_, 2300, 130, -1400, "8");         // off its corner (2, -1)
    Build(alice_, -1000, 140, 1000, "9", 900);    // turned
    Build(bob_, 1000, 210, 1000, "3");
    Step();
    Build(alice_, 0, 150, 0, "11");               // over her own on (0, 0)
    Step();
    for (const WORLD_OBJECT &o : MarkersOf(101))
      if (o.X == 1000 && o.Z == 0) LocalAvatarDelete(alice_, o.Id);
    Step();

    Chat(alice_, "t:hide");
    Chat(alice_, "t:show");
    Chat(alice_, "t:texture 12,180");
    Chat(alice_, "t:hide 'bob'");
    Chat(alice_, "t:show 'bob'");
    Chat(alice_, "t:seed");
    LocalAvatarMove(alice_, -2000, 300, -2000);
    Step();
    Chat(alice_, "t:seed as 'bob'");
    LocalAvatarMove(alice_, 500, 0, 500);
    Step();

    Chat(alice_, "t:clickmode hide");
    std::vector<WORLD_OBJECT> own = MarkersOf(101);
    if (!own.empty()) LocalAvatarClick(alice_, own.front().Id);
    Step();
    Chat(alice_, "t:clickmode delete");
    own = MarkersOf(101);
    if (!own.empty()) LocalAvatarClick(alice_, own.back().Id);
    Step();
    Chat(alice_, "t:detach");
    Build(alice_, 0, 160, -1000, "4");
    Step();
    Chat(alice_, "t:delete");

    // Bob floods: one line more than a flood period allows.
    std::vector<std::string> lines(mSettings.FloodCommands + 1, "t:stats");
    Say(bob_, lines);
    Step();
  }

  // After the script: quiet within the turns allowed, and the cache agreeing with the world.
  static std::string Outcome() {
    if (tolvane_test::WorldRunUntilQuiet(kQuietTurns) < 0) {
      return "not quiet: " + std::to_string(LocalQueuedCount()) + " on the way, " +
             std::to_string(mTerrainCallbacks.Count) + " pending, " +
             std::to_string(mTerrainCellQueue.Count) + " cells and " +
             std::to_string(mTerrainCommandQueue.Count) + " commands queued, world state " +
             std::to_string(WorldState);
    }
    return tolvane_test::ConsistencyCheck(tolvane_test::ConsistencyViewLocal());
  }
};

TEST_P(CountedFaultsTest, EachRequestRefusedInTurn) {
  const FaultKind &kind = GetParam();
  const char *only = getenv("TOLVANE_FAULT_KIND");
  const char *nth = getenv("TOLVANE_FAULT_NTH");
  if (only != nullptr && std::string(only) != kind.name) GTEST_SKIP() << "TOLVANE_FAULT_KIND";

  // The clean run must itself hold, and must make requests of this kind for the table to test.
  ASSERT_NO_FATAL_FAILURE(Script());
  ASSERT_EQ(Outcome(), "") << "without faults";
  ASSERT_EQ(Told(bob_, LANG_SAFEGUARDS_FLOOD_MESSAGE), 1) << "Bob flooded";
  EXPECT_FALSE(LocalAvatarInWorld(bob_)) << "and was ejected";
  const int count = LocalRequestCount(kind.request);
  ASSERT_GT(count, 0) << "the session makes no " << kind.name << " request";

  const int first = nth != nullptr ? atoi(nth) : 1;
  const int last = nth != nullptr ? first : count;
  for (int n = first; n <= last; ++n) {
    ASSERT_NO_FATAL_FAILURE(Restart());
    LocalFaultRequestNth(kind.request, n, kind.rc);
    ASSERT_NO_FATAL_FAILURE(Script());
    EXPECT_EQ(Outcome(), "") << kind.name << " request " << n << " of " << count << " refused";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Requests, CountedFaultsTest,
    ::testing::Values(FaultKind{"ObjectLoad", LOCAL_REQUEST_OBJECT_LOAD, VW_RC_REFUSED},
                      FaultKind{"ObjectChange", LOCAL_REQUEST_OBJECT_CHANGE, VW_RC_REFUSED},
                      FaultKind{"ObjectDelete", LOCAL_REQUEST_OBJECT_DELETE, VW_RC_REFUSED},
                      FaultKind{"CellQuery", LOCAL_REQUEST_CELL_QUERY, VW_RC_REFUSED},
                      FaultKind{"TerrainSet", LOCAL_REQUEST_TERRAIN_SET, VW_RC_REFUSED},
                      FaultKind{"ConsoleMessage", LOCAL_REQUEST_CONSOLE, VW_RC_TIMEOUT},
                      FaultKind{"Eject", LOCAL_REQUEST_EJECT, VW_RC_TIMEOUT},
                      FaultKind{"CitizenLookup", LOCAL_REQUEST_CITIZEN, VW_RC_TIMEOUT}),
    [](const ::testing::TestParamInfo<FaultKind> &info) { return std::string(info.param.name); });

}  // namespace
