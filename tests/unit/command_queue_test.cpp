// The object command queue: order and counts, what each command asks of the world, the pacing
// against the registry, and a refused delete, which is tried again unless its object is gone.
#include "main/events.h"
#include "terrain/avatars.h"
#include "terrain/requests/command_process.h"
#include "terrain/requests/command_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/language.h"
#include "config/settings.h"
#include "log/message_queue.h"
#include "sdk/local/local_world.h"
#include "session/session_table.h"
#include "terrain/cache_store.h"
#include "terrain/cell.h"
#include "terrain/requests/query_queue.h"
#include "terrain/requests/registry.h"
#include "terrain/requests/resend.h"
#include "terrain/requests/results.h"
#include "tests/support/bot_reset.h"
#include "tests/support/bot_world.h"
#include "util/str.h"
#include "vw_sdk.h"

namespace {

// The bot in a world of size 10 where it is caretaker, with an empty cache, and two users.
class CommandQueueTest : public ::testing::Test {
 protected:
  int alice_ = 0;
  int bob_ = 0;

  void SetUp() override {
    tolvane_test::BotStateReset();
    ClockSetSource(LocalClockNow);
    mSettings.DebugMask = 0;
    mSettings.MaxCommands = 5;
    mSettings.TerrainMax = 500;
    StrCopy(MessageTable[LANG_MESSAGES_DELETE_FINISHED_MESSAGE].Text, "Markers deleted.",
            LANGUAGE_TEXT_SIZE);
    ASSERT_NO_FATAL_FAILURE(tolvane_test::DemoWorldMake({{101, "Alice"}, {102, "Bob"}}));
    ASSERT_NO_FATAL_FAILURE(tolvane_test::DemoBotEnter());
    alice_ = LocalAvatarEnter(101);
    bob_ = LocalAvatarEnter(102);
    ASSERT_GT(alice_, 0);
    ASSERT_GT(bob_, 0);
    vw_wait(0);
    TerrainCacheInitStore(10);
    LocalJournalStart();
  }
  void TearDown() override { tolvane_test::BotStateReset(); }

  // A marker on corner (x, z) that the world and the cache both hold.
  static WORLD_OBJECT Marker(int session, int x, int z, bool visible) {
    WORLD_OBJECT object = LocalObjectMake("terrain.rwx", x * 1000, 70, z * 1000, "5",
                                          visible ? "" : "create visible no");
    EXPECT_EQ(LocalAvatarBuild(session, &object), 0);
    STRUCT_TERRAIN_MARKER marker;
    TerrainCacheMarkerDefine(&marker, object.X, object.Y, object.Z, object.Number,
                             object.Description.c_str(), object.Action.c_str(), object.Owner,
                             object.Timestamp, static_cast<uint32_t>(object.Id));
    EXPECT_NE(TerrainCacheCellSet(&marker, -1), -1);
    return object;
  }

  // Requests of a kind ("vw_object_load", ...) since the journal last started.
  static int Sent(const char *request) {
    const std::vector<std::string> journal = LocalJournal();
    return static_cast<int>(std::count(journal.begin(), journal.end(), request));
  }

  // Every handler of the bot on, the hide's finished message set, and both users known and
  // editing, so their builds are judged like any user's.
  void HandlersOn() {
    StrCopy(MessageTable[LANG_MESSAGES_SHOW_HIDE_FINISHED_MESSAGE].Text, "Markers hidden.",
            LANGUAGE_TEXT_SIZE);
    MainEventSet();
    for (const int session : {alice_, bob_}) {
      STRUCT_AVATAR_SESSION *record = new STRUCT_AVATAR_SESSION();
      record->Session = session;
      record->TerrainEnabled = true;
      mSessionTable.Get(SessionTableGetFreeIndex()) = record;
    }
  }

  static void Queue(int x, int z, int kind, int session) {
    TerrainQueueCommand(x, z, kind, session, false, false, 0, 0);
  }
};

TEST_F(CommandQueueTest, AtMostMaxCommandsRequestsWaitForConfirmation) {
  for (int x = 0; x < 12; ++x) {
    Marker(alice_, x - 6, 2, true);
    Queue(x - 6, 2, COMMAND_HIDE, alice_);
  }
  TerrainCommandQueueProcess();
  EXPECT_EQ(Sent("vw_object_load"), 5);
  EXPECT_EQ(TerrainCallbackGetCount(CALLBACK_SHOWHIDE), 5);
  EXPECT_EQ(mTerrainCommandQueue.Count, 7);

  vw_wait(50);
  LocalJournalStart();
  TerrainCommandQueueProcess();
  EXPECT_EQ(Sent("vw_object_load"), 0);

  // Pending cell queries do not hold commands back; two confirmations make room for two.
  TerrainCallbackSetRaw(0, CALLBACK_QUERY, 0, 0, false, false, 0, 0);
  TerrainCallbackRemoveRaw(-6, 2, CALLBACK_SHOWHIDE);
  TerrainCallbackRemoveRaw(-5, 2, CALLBACK_SHOWHIDE);
  TerrainCommandQueueProcess();
  EXPECT_EQ(Sent("vw_object_load"), 2);
  EXPECT_EQ(mTerrainCommandQueue.Count, 5);
}

TEST_F(CommandQueueTest, CommandsWithNothingToDoLeaveWithoutARequest) {
  Marker(alice_, 1, 1, false);
  Marker(alice_, 2, 1, true);
  Queue(1, 1, COMMAND_HIDE, alice_);    // already hidden
  Queue(2, 1, COMMAND_SHOW, alice_);    // already shown
  Queue(3, 1, COMMAND_DELETE, alice_);  // no marker on these corners
  Queue(3, 1, COMMAND_DETACH, alice_);
  Queue(3, 1, COMMAND_TEXTURE, alice_);
  Queue(3, 1, COMMAND_SHOW, alice_);
  Queue(1, 1, 9, alice_);               // an unknown kind
  Queue(1, 40, COMMAND_DELETE, alice_); // a row outside the cache
  mSettings.MaxCommands = 8;
  TerrainCommandQueueProcess();
  EXPECT_EQ(mTerrainCommandQueue.Count, 0);
  EXPECT_EQ(mTerrainCallbacks.Count, 0);
  EXPECT_EQ(Sent("vw_object_load"), 0);
  EXPECT_EQ(Sent("vw_object_delete"), 0);
}

TEST_F(CommandQueueTest, FrontCommandsGoFirstAndCountsGoBySession) {
  Queue(1, 1, COMMAND_HIDE, alice_);
  Queue(2, 2, COMMAND_SHOW, bob_);
  Queue(3, 3, COMMAND_HIDE, alice_);
  TerrainQueueCommand(4, 4, COMMAND_DELETE, bob_, true, false, 0, 0);
  ASSERT_EQ(mTerrainCommandQueue.Count, 4);
  EXPECT_EQ(mTerrainCommandQueue.Head->CellX, 4);
  EXPECT_EQ(mTerrainCommandQueue.Head->next->CellX, 1);
  EXPECT_EQ(mTerrainCommandQueue.Tail->CellX, 3);

  EXPECT_EQ(TerrainCommandQueueNumberFromSession(0), 4);
  EXPECT_EQ(TerrainCommandQueueNumberFromSession(alice_), 2);
  EXPECT_EQ(TerrainCommandQueueNumberFromSession(bob_), 2);
  EXPECT_EQ(TerrainCommandQueueNumberFromSession(999), 0);
  EXPECT_TRUE(TerrainCommandQueueNumberSessionBool(bob_));
  EXPECT_FALSE(TerrainCommandQueueNumberSessionBool(999));
  EXPECT_FALSE(TerrainCommandQueueNumberSessionBool(0));
}

// The order the queue serves commands in: what was handed back first of all, then one command
// of each session's line in turn; each session's count follows every step.
TEST_F(CommandQueueTest, SessionsAreServedInTurnAfterTheFront) {
  const int carol = 77;
  const struct {
    const char *label;
    std::vector<std::pair<int, bool>> queued;  // session, front; queued at x = 1, 2, ...
    std::vector<int> served;                   // the x of each command, in the order served
  } cases[] = {
      {"one session keeps its order", {{1, false}, {1, false}, {1, false}}, {1, 2, 3}},
      {"a big job and a small one alternate",
       {{1, false}, {1, false}, {1, false}, {1, false}, {2, false}, {2, false}},
       {1, 5, 2, 6, 3, 4}},
      {"three sessions in turn",
       {{1, false}, {1, false}, {2, false}, {3, false}, {3, false}, {2, false}},
       {1, 3, 4, 2, 6, 5}},
      {"handed back first, the last handed back first",
       {{1, false}, {2, false}, {2, true}, {1, true}, {1, false}},
       {4, 3, 1, 2, 5}},
  };
  for (const auto &c : cases) {
    const int sessions[] = {0, alice_, bob_, carol};
    int x = 1;
    for (const auto &q : c.queued) {
      TerrainQueueCommand(x++, 1, COMMAND_HIDE, sessions[q.first], q.second, false, 0, 0);
    }
    std::vector<int> served;
    while (const STRUCT_TERRAIN_COMMAND *next = TerrainCommandQueueNext()) {
      served.push_back(next->CellX);
      int left[4] = {0, 0, 0, 0};
      for (const STRUCT_TERRAIN_COMMAND *e = mTerrainCommandQueue.Head; e != nullptr; e = e->next)
        for (int s = 1; s < 4; ++s) left[s] += e->Session == sessions[s] ? 1 : 0;
      for (int s = 1; s < 4; ++s) {
        EXPECT_EQ(TerrainCommandQueueNumberFromSession(sessions[s]), left[s]) << c.label;
        EXPECT_EQ(TerrainCommandQueueNumberSessionBool(sessions[s]), left[s] != 0) << c.label;
      }
      TerrainCommandQueueRemoveNext();
    }
    EXPECT_EQ(served, c.served) << c.label;
    EXPECT_EQ(mTerrainCommandQueue.Count, 0) << c.label;
    EXPECT_EQ(mTerrainCommandQueue.Head, nullptr) << c.label;
    EXPECT_EQ(TerrainCommandQueueNumberFromSession(0), 0) << c.label;
  }
}

// A user's small job queued behind another's big one shares each turn's commands with it and
// ends within a few turns, not after the big one.
TEST_F(CommandQueueTest, ASmallJobIsNotStuckBehindABigOne) {
  ASSERT_NO_FATAL_FAILURE(HandlersOn());
  for (int x = -9; x <= 9; ++x) {
    Marker(alice_, x, 4, true);
    Marker(alice_, x, 5, true);
    Queue(x, 4, COMMAND_HIDE, alice_);
    Queue(x, 5, COMMAND_HIDE, alice_);
  }
  for (int x = 1; x <= 2; ++x) {
    Marker(bob_, x, 7, true);
    Queue(x, 7, COMMAND_HIDE, bob_);
  }
  vw_wait(0);
  TerrainCommandQueueProcess();  // five commands: Alice's, Bob's, Alice's, Bob's, Alice's
  EXPECT_FALSE(TerrainCommandQueueNumberSessionBool(bob_));
  EXPECT_EQ(TerrainCommandQueueNumberFromSession(alice_), 38 - 3);
  for (int turn = 0; turn < 3; ++turn) {
    vw_wait(50);
    MessageQueueProcess();
  }
  EXPECT_EQ(LocalAvatarConsoleTexts(bob_),
            std::vector<std::string>{"Tolvane:\tMarkers hidden."});
  EXPECT_TRUE(LocalAvatarConsoleTexts(alice_).empty());
  MainEventClear();
}

TEST_F(CommandQueueTest, HideShowAndTextureLoadTheMarkerAsAsked) {
  const struct {
    int kind;
    bool hole;
    int texture, rotation;
    const char *description, *action;
  } cases[] = {
      {COMMAND_HIDE, true, 7, TERRAIN_ROTATION_90, "5", "create visible no"},
      {COMMAND_TEXTURE, false, 42, TERRAIN_ROTATION_180, "42,180", ""},
      {COMMAND_TEXTURE, true, 42, 0, "hole", ""},
  };
  int x = 1;
  for (const auto &c : cases) {
    const WORLD_OBJECT original = Marker(alice_, x, 3, true);
    TerrainQueueCommand(x, 3, c.kind, bob_, false, c.hole, c.texture, c.rotation);
    TerrainCommandQueueProcess();
    std::vector<WORLD_OBJECT> loaded = LocalCellObjects(x, 3);
    loaded.erase(std::remove_if(loaded.begin(), loaded.end(),
                                [&](const WORLD_OBJECT &o) { return o.Id == original.Id; }),
                 loaded.end());
    ASSERT_EQ(loaded.size(), 1u) << "case " << x;
    EXPECT_EQ(loaded[0].Description, c.description) << "case " << x;
    EXPECT_EQ(loaded[0].Action, c.action) << "case " << x;
    const bool texture = c.kind == COMMAND_TEXTURE;
    const STRUCT_TERRAIN_CALLBACK *entry =
        TerrainCallbackGet(x, 3, texture ? CALLBACK_TEXTURE : CALLBACK_SHOWHIDE);
    ASSERT_NE(entry, nullptr) << "case " << x;
    EXPECT_EQ(entry->Session, bob_);
    EXPECT_EQ(entry->Visible, false);
    EXPECT_EQ(entry->Hole, texture && c.hole) << "case " << x;
    EXPECT_EQ(entry->Texture, texture ? c.texture : 0) << "case " << x;
    EXPECT_EQ(entry->Rotation, texture ? c.rotation : 0) << "case " << x;
    ++x;
  }
}

TEST_F(CommandQueueTest, ARefusedDeleteIsTriedAgainWithinTheTurnsBudget) {
  const struct {
    int refusals;
    int attempts;     // this turn
    bool registered;  // the delete went through
  } cases[] = {{3, 4, true}, {4, 5, true}, {9, 5, false}};
  for (const auto &c : cases) {
    const WORLD_OBJECT object = Marker(alice_, 5, 5, true);
    Queue(5, 5, COMMAND_DELETE, alice_);
    Marker(alice_, 6, 5, true);
    Queue(6, 5, COMMAND_HIDE, bob_);
    LocalFaultRequest(LOCAL_REQUEST_OBJECT_DELETE, c.refusals, VW_RC_REFUSED);
    LocalJournalStart();
    TerrainCommandQueueProcess();
    const std::string label = std::to_string(c.refusals) + " refusals";
    EXPECT_EQ(Sent("vw_object_delete"), c.attempts) << label;
    EXPECT_EQ(TerrainCallbackGet(5, 5, CALLBACK_DELETE) != nullptr, c.registered) << label;
    // Only a turn with budget left after the delete reaches the hide behind it.
    EXPECT_EQ(Sent("vw_object_load"), c.attempts < 5 ? 1 : 0) << label;
    EXPECT_EQ(LocalCellObjects(5, 5).empty(), c.registered) << label;
    LocalAvatarDelete(alice_, object.Id);
    for (const WORLD_OBJECT &o : LocalCellObjects(6, 5)) LocalAvatarDelete(alice_, o.Id);
    mTerrainCommandQueue.Clear();
    mTerrainCallbacks.Clear();
  }
}

// A marker the cache still holds although the world lost it (its delete event never reached the
// bot): a delete command for it ends the job and lets the queue go on, with the object result
// callback installed (the world's verdict comes later) and without (it is the call's result).
TEST_F(CommandQueueTest, ADeleteOfAMarkerAlreadyGoneDoesNotHoldTheQueue) {
  mSettings.MaxQueries = 5;
  for (bool callback : {true, false}) {
    const std::string label = callback ? "asynchronous" : "synchronous";
    const int x = callback ? 2 : 6;
    vw_callback_set(VW_CALLBACK_OBJECT_RESULT, callback ? TerrainEventObjectResult : nullptr);
    const WORLD_OBJECT lost = Marker(alice_, x, 3, true);
    Marker(bob_, x + 1, 3, true);
    vw_wait(0);
    LocalFaultEvent(WORLD_EVENT_OBJECT_DELETE, 1, LOCAL_FAULT_DROP);
    ASSERT_EQ(LocalAvatarDelete(alice_, lost.Id), 0);
    vw_wait(0);

    Queue(x, 3, COMMAND_DELETE, alice_);
    Queue(x + 1, 3, COMMAND_HIDE, bob_);
    LocalJournalStart();
    TerrainCommandQueueProcess();
    vw_wait(0);
    TerrainCommandQueueProcess();  // nothing of alice's delete may come back
    EXPECT_EQ(Sent("vw_object_delete"), 1) << label;
    EXPECT_EQ(mTerrainCommandQueue.Count, 0) << label;
    EXPECT_EQ(TerrainCallbackGetSessionCount(alice_, CALLBACK_DELETE), 0) << label;
    EXPECT_NE(TerrainCallbackGet(x + 1, 3, CALLBACK_SHOWHIDE), nullptr) << label;
    const std::vector<WORLD_OBJECT> hidden = LocalCellObjects(x + 1, 3);
    EXPECT_TRUE(std::any_of(hidden.begin(), hidden.end(), [](const WORLD_OBJECT &o) {
      return o.Action == "create visible no";
    })) << label;

    // The corner is verified: asked for again, its answer to replace what the cache holds.
    ASSERT_TRUE(TerrainQueueFindCell(x, 3)) << label;
    EXPECT_TRUE(TerrainQueueCellVerifying(x, 3)) << label;
    TerrainQueryQueueProcess();
    EXPECT_NE(TerrainCallbackGet(x, 3, CALLBACK_QUERY), nullptr) << label;

    MessageQueueProcess();
    const std::vector<std::string> texts = LocalAvatarConsoleTexts(alice_);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Tolvane:\tMarkers deleted."),
              callback ? 1 : 2) << label;
    EXPECT_TRUE(LocalAvatarConsoleTexts(bob_).empty()) << label;
    mTerrainCallbacks.Clear();
  }
}

// The same through every handler of the bot: the cache learns the corner from the world's cell
// answer, and another user's hide behind the delete is carried out and confirmed.
TEST_F(CommandQueueTest, ACorrectedCacheLearnsWhatReallyStandsOnTheCorner) {
  mSettings.MaxQueries = 5;
  ASSERT_NO_FATAL_FAILURE(HandlersOn());
  const struct {
    bool replaced;  // a second marker the bot never heard of took the corner
  } cases[] = {{false}, {true}};
  int x = 1;
  for (const auto &c : cases) {
    const std::string label = c.replaced ? "replaced" : "gone";
    WORLD_OBJECT lost = LocalObjectMake("terrain.rwx", x * 1000, 120, 3000, "5");
    WORLD_OBJECT other = LocalObjectMake("terrain.rwx", (x + 1) * 1000, 80, 3000, "6");
    ASSERT_EQ(LocalAvatarBuild(alice_, &lost), 0);
    ASSERT_EQ(LocalAvatarBuild(bob_, &other), 0);
    TerrainQueueAddCell(x, 3, false);
    TerrainQueueAddCell(x + 1, 3, false);
    TerrainQueryQueueProcess();
    vw_wait(50);
    STRUCT_TERRAIN_MARKER marker;
    TerrainCacheMarkerGet(&marker, x, 3, -1);
    ASSERT_EQ(marker.GlobalID, static_cast<uint32_t>(lost.Id)) << label;

    LocalFaultEvent(WORLD_EVENT_OBJECT_DELETE, 1, LOCAL_FAULT_DROP);
    ASSERT_EQ(LocalAvatarDelete(alice_, lost.Id), 0);
    WORLD_OBJECT replacement = LocalObjectMake("terrain.rwx", x * 1000, 260, 3000, "7");
    if (c.replaced) {
      LocalFaultEvent(WORLD_EVENT_OBJECT_ADD, 1, LOCAL_FAULT_DROP);
      ASSERT_EQ(LocalAvatarBuild(alice_, &replacement), 0);
    }
    vw_wait(50);

    Queue(x, 3, COMMAND_DELETE, alice_);
    Queue(x + 1, 3, COMMAND_HIDE, bob_);
    for (int turn = 0; turn < 40; ++turn) {  // two seconds: nothing goes stale
      TerrainCallbackCheckStale();
      TerrainQueryQueueProcess();
      TerrainCommandQueueProcess();
      MessageQueueProcess();
      vw_wait(50);
    }
    EXPECT_EQ(mTerrainCommandQueue.Count, 0) << label;
    EXPECT_EQ(mTerrainCellQueue.Count, 0) << label;
    EXPECT_EQ(mTerrainCallbacks.Count, 0) << label;
    TerrainCacheMarkerGet(&marker, x, 3, -1);
    EXPECT_EQ(marker.GlobalID, c.replaced ? static_cast<uint32_t>(replacement.Id) : 0u) << label;
    // A marker found gone resets its corner, as its lost delete event would have.
    EXPECT_EQ(LocalTerrainGet(x, 3).Height, c.replaced ? 260 : mSettings.DefaultHeight) << label;
    const std::vector<WORLD_OBJECT> hidden = LocalCellObjects(x + 1, 3);
    ASSERT_EQ(hidden.size(), 1u) << label;
    EXPECT_EQ(hidden[0].Action, "create visible no") << label;
    EXPECT_EQ(LocalAvatarConsoleTexts(alice_),
              std::vector<std::string>(x == 1 ? 1 : 2, "Tolvane:\tMarkers deleted."))
        << label;
    EXPECT_EQ(LocalAvatarConsoleTexts(bob_),
              std::vector<std::string>(x == 1 ? 1 : 2, "Tolvane:\tMarkers hidden."))
        << label;
    x += 3;
  }
  MainEventClear();
}

}  // namespace
