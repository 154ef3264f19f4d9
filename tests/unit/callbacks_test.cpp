// The pending-request registry: which entry a lookup finds, when a user's job counts as done,
// what a stale or cleared entry is sent again as, the release of invalid entries, and the end of
// a delete whose object the world no longer has.
#include "terrain/requests/registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/language.h"
#include "config/settings.h"
#include "log/log.h"
#include "log/message_queue.h"
#include "sdk/local/local_world.h"
#include "terrain/cache_store.h"
#include "terrain/requests/command_queue.h"
#include "terrain/requests/jobs.h"
#include "terrain/requests/query_queue.h"
#include "terrain/requests/records.h"
#include "terrain/requests/resend.h"
#include "terrain/requests/results.h"
#include "tests/support/bot_reset.h"
#include "tests/support/temp_folder.h"
#include "util/clock.h"
#include "util/str.h"
#include "vw_sdk.h"

namespace {

// The bot's TimeNow, set by the tests.
int32_t mTestTime = 0;
time_t TestClock(void) { return 1072936800 + mTestTime; }

class CallbacksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tolvane_test::BotStateReset();
    ClockSetSource(TestClock);
    mTestTime = 100;
    mSettings.DebugMask = 0;
    TerrainCacheInitStore(10);
    StrCopy(MessageTable[LANG_MESSAGES_SHOW_HIDE_FINISHED_MESSAGE].Text, "shown or hidden",
            LANGUAGE_TEXT_SIZE);
    StrCopy(MessageTable[LANG_MESSAGES_DELETE_FINISHED_MESSAGE].Text, "deleted",
            LANGUAGE_TEXT_SIZE);
    StrCopy(MessageTable[LANG_MESSAGES_DETACH_FINISHED_MESSAGE].Text, "detached",
            LANGUAGE_TEXT_SIZE);
  }
  void TearDown() override { tolvane_test::BotStateReset(); }

  static void Register(int session, int type, int x, int z) {
    TerrainCallbackSetRaw(session, type, x, z, false, false, 0, 0);
  }

  // The texts queued for a session, without the bot's prefix.
  static std::vector<std::string> MessagesTo(int session) {
    std::vector<std::string> texts;
    for (const MessageInfo *m = mMessageQueue.Head; m != nullptr; m = m->next) {
      if (m->Session == session) texts.push_back(std::string(m->Text).substr(9));
    }
    return texts;
  }

  static std::vector<std::pair<int, int>> QueuedCells() {
    std::vector<std::pair<int, int>> cells;
    for (const STRUCT_TERRAIN_QUEUE_CELL *c = mTerrainCellQueue.Head; c != nullptr; c = c->next)
      cells.emplace_back(c->CellX, c->CellZ);
    return cells;
  }

  // A marker the cache holds on corner (x, z), with object numbers 9 and globalID.
  static void CacheMarker(int x, int z, uint32_t globalID) {
    STRUCT_TERRAIN_MARKER marker;
    TerrainCacheMarkerDefine(&marker, x * 1000, 50, z * 1000, 9, "3", "", 100, 1, globalID);
    ASSERT_NE(TerrainCacheCellSet(&marker, -1), -1);
  }
};

TEST_F(CallbacksTest, AnEntryGoesStaleAfterMoreThanTenSeconds) {
  const struct {
    int32_t now;
    std::vector<std::pair<int, int>> requeried;  // in the query queue after the check
    int left;
  } cases[] = {
      {110, {}, 2},
      {111, {{1, 1}}, 1},  // the entry behind it is a second younger
      {112, {{1, 1}, {2, 2}}, 0},
  };
  for (const auto &c : cases) {
    mTestTime = 100;
    Register(0, CALLBACK_QUERY, 1, 1);
    mTestTime = 101;
    Register(0, CALLBACK_QUERY, 2, 2);
    mTestTime = c.now;
    TerrainCallbackCheckStale();
    EXPECT_EQ(QueuedCells(), c.requeried) << "at " << c.now;
    EXPECT_EQ(mTerrainCallbacks.Count, c.left) << "at " << c.now;
    mTerrainCallbacks.Clear();
    TerrainQueueFree();
  }
}

TEST_F(CallbacksTest, LookupsAndConfirmationsTakeTheOldestEntryOfAKey) {
  Register(7, CALLBACK_SHOWHIDE, 3, 4);
  Register(8, CALLBACK_SHOWHIDE, 3, 4);
  Register(7, CALLBACK_TEXTURE, 3, 4);
  const STRUCT_TERRAIN_CALLBACK *found = TerrainCallbackGet(3, 4, CALLBACK_SHOWHIDE);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->Session, 7);
  EXPECT_EQ(TerrainCallbackGet(4, 3, CALLBACK_SHOWHIDE), nullptr);

  STRUCT_TERRAIN_MARKER marker;
  TerrainCacheMarkerGet(&marker, 3, 4, -1);
  TerrainCallbackFinish(&marker, CALLBACK_SHOWHIDE, "done");
  EXPECT_EQ(MessagesTo(7), std::vector<std::string>{"done"});
  ASSERT_EQ(mTerrainCallbacks.Count, 2);
  EXPECT_EQ(TerrainCallbackGet(3, 4, CALLBACK_SHOWHIDE)->Session, 8);
  EXPECT_TRUE(TerrainCallbackGetSessionCountBool(7, CALLBACK_TEXTURE));

  // A confirmation nobody waits for changes nothing.
  TerrainCacheMarkerGet(&marker, 5, 5, -1);
  TerrainCallbackFinish(&marker, CALLBACK_SHOWHIDE, "done");
  EXPECT_EQ(mTerrainCallbacks.Count, 2);
  EXPECT_EQ(mMessageQueue.Count, 1);
}

TEST_F(CallbacksTest, AJobEndsWithOneMessageAfterItsLastConfirmation) {
  const struct {
    bool commandQueued;
    std::vector<std::string> after[3];
  } cases[] = {
      {false, {{}, {}, {"shown or hidden"}}},
      {true, {{}, {}, {}}},  // a hide of the same user still waits in the command queue
  };
  for (const auto &c : cases) {
    for (int x = 1; x <= 3; ++x) Register(5, CALLBACK_SHOWHIDE, x, 1);
    Register(6, CALLBACK_SHOWHIDE, 9, 9);  // another user's request holds nothing up
    if (c.commandQueued) TerrainQueueCommand(8, 8, COMMAND_HIDE, 5, false, false, 0, 0);
    for (int x = 1; x <= 3; ++x) {
      STRUCT_TERRAIN_MARKER marker;
      TerrainCacheMarkerGet(&marker, x, 1, -1);
      TerrainCallbackFinish(&marker, CALLBACK_SHOWHIDE,
                            LanguageText(LANG_MESSAGES_SHOW_HIDE_FINISHED_MESSAGE));
      EXPECT_EQ(MessagesTo(5), c.after[x - 1]) << "confirmation " << x;
    }
    EXPECT_TRUE(MessagesTo(6).empty());
    mTerrainCallbacks.Clear();
    mTerrainCommandQueue.Clear();
    mMessageQueue.Clear();
  }
}

TEST_F(CallbacksTest, CountsSeeOnlyValidEntries) {
  for (int type = CALLBACK_SHOWHIDE; type <= CALLBACK_TEXTURE; ++type) Register(4, type, type, 0);
  Register(4, CALLBACK_DELETE, 9, 0);
  Register(5, CALLBACK_DELETE, 8, 0);
  Register(4, 9, 7, 0);
  TerrainCallbackReAdd(mTerrainCallbacks.Tail);  // type 9 cannot be sent again: invalid

  EXPECT_EQ(TerrainCallbackGetCountExcept(CALLBACK_QUERY), 6);
  EXPECT_EQ(TerrainCallbackGetCount(CALLBACK_QUERY), 1);
  EXPECT_EQ(TerrainCallbackGetCount(CALLBACK_DELETE), 3);
  EXPECT_EQ(TerrainCallbackGetCount(CALLBACK_BORKED), 0);
  EXPECT_EQ(TerrainCallbackGetSessionCount(4, CALLBACK_DELETE), 2);
  EXPECT_EQ(TerrainCallbackGetSessionCount(5, CALLBACK_DELETE), 1);
  EXPECT_FALSE(TerrainCallbackGetSessionCountBool(5, CALLBACK_DETACH));
  EXPECT_TRUE(TerrainCallbackIsListed(5));
  EXPECT_FALSE(TerrainCallbackIsListed(0));
  EXPECT_EQ(mTerrainCallbacks.Count, 7);  // the counts released the invalid entry
}

TEST_F(CallbacksTest, ReissuedRequestsGoBackToTheFrontOfTheirQueue) {
  const struct {
    int type;
    bool visible;
    uint32_t kind;
  } cases[] = {
      {CALLBACK_SHOWHIDE, true, COMMAND_SHOW},   {CALLBACK_SHOWHIDE, false, COMMAND_HIDE},
      {CALLBACK_DELETE, false, COMMAND_DELETE},  {CALLBACK_DETACH, false, COMMAND_DETACH},
      {CALLBACK_TEXTURE, false, COMMAND_TEXTURE},
  };
  for (const auto &c : cases) {
    TerrainQueueCommand(1, 1, COMMAND_HIDE, 2, false, false, 0, 0);
    TerrainCallbackSetRaw(6, c.type, 3, -4, c.visible, true, 42, TERRAIN_ROTATION_180);
    mTestTime += 11;
    TerrainCallbackCheckStale();
    EXPECT_EQ(mTerrainCallbacks.Count, 0);
    ASSERT_EQ(mTerrainCommandQueue.Count, 2);
    const STRUCT_TERRAIN_COMMAND *head = mTerrainCommandQueue.Head;
    EXPECT_EQ(head->Kind, c.kind) << "type " << c.type;
    EXPECT_EQ(head->Session, 6);
    EXPECT_EQ(head->CellX, 3);
    EXPECT_EQ(head->CellZ, -4);
    const bool texture = c.type == CALLBACK_TEXTURE;
    EXPECT_EQ(head->Hole, texture);
    EXPECT_EQ(head->Texture, texture ? 42 : 0);
    EXPECT_EQ(head->Rotation, texture ? TERRAIN_ROTATION_180 : 0);
    mTerrainCommandQueue.Clear();
  }
}

TEST_F(CallbacksTest, ClearSendsEveryEntryAgainAndEmptiesTheRegistry) {
  TerrainQueueAddCell(1, 2, false);
  Register(0, CALLBACK_QUERY, 1, 2);
  Register(0, CALLBACK_QUERY, 3, 4);
  Register(5, CALLBACK_DELETE, 6, 6);
  Register(0, CALLBACK_QUERY, 3, 4);  // asked twice, queued once
  TerrainQueueCommand(0, 0, COMMAND_HIDE, 2, false, false, 0, 0);
  TerrainCallbackClear();
  EXPECT_EQ(mTerrainCallbacks.Count, 0);
  EXPECT_EQ(QueuedCells(), (std::vector<std::pair<int, int>>{{1, 2}, {3, 4}}));
  ASSERT_EQ(mTerrainCommandQueue.Count, 2);
  EXPECT_EQ(mTerrainCommandQueue.Head->Kind, static_cast<uint32_t>(COMMAND_DELETE));
}

TEST_F(CallbacksTest, ScansReleaseTheInvalidEntriesTheyPass) {
  tolvane_test::TempFolder folder("callbacks");
  ASSERT_TRUE(folder.Enter());
  mBorkedCount = 0;
  Register(1, CALLBACK_QUERY, 1, 1);
  Register(1, 0, 2, 2);  // an unknown type: made invalid in place
  TerrainCallbackReAdd(mTerrainCallbacks.Tail);
  Register(1, 7, 2, 2);
  TerrainCallbackReAdd(mTerrainCallbacks.Tail);
  Register(1, CALLBACK_QUERY, 3, 3);
  EXPECT_EQ(mTerrainCallbacks.Head->next->Time, 1);
  EXPECT_EQ(mTerrainCallbacks.Head->next->next->Time, 2);
  EXPECT_EQ(mTerrainCallbacks.Head->next->Type, CALLBACK_BORKED);

  mSettings.DebugMask = 1u << DEBUG_CALLBACK;
  // A lookup stops at its match and leaves what lies beyond it.
  EXPECT_NE(TerrainCallbackGet(1, 1, CALLBACK_QUERY), nullptr);
  EXPECT_EQ(mTerrainCallbacks.Count, 4);
  EXPECT_EQ(TerrainCallbackGet(0, 0, CALLBACK_BORKED), nullptr);
  EXPECT_EQ(mTerrainCallbacks.Count, 2);
  mSettings.DebugMask = 0;

  const std::vector<std::string> lines = tolvane_test::FileLines("debug.log");
  for (const char *line : {"TerrainCallbackGet: removing borked callback 1",
                           "TerrainCallbackGet: removing borked callback 2"}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  }
  EXPECT_TRUE(folder.Leave());
}

TEST_F(CallbacksTest, ADeleteOfAnObjectAlreadyGoneEndsTheJob) {
  const struct {
    int type;
    int rc;
    int globalID;  // attribute 230 of the result
    bool gone;
    const char *message;
  } cases[] = {
      {CALLBACK_DELETE, VW_RC_NO_SUCH_OBJECT, 77, true, "deleted"},
      {CALLBACK_DETACH, VW_RC_NO_SUCH_OBJECT, 77, true, "detached"},
      {CALLBACK_DELETE, VW_RC_NO_SUCH_OBJECT, 79, false, nullptr},  // no pending one
      {CALLBACK_SHOWHIDE, VW_RC_NO_SUCH_OBJECT, 77, false, nullptr},
      {CALLBACK_DELETE, VW_RC_NOT_CONNECTED, 77, false, nullptr},    // may pass: left to
      {CALLBACK_DELETE, VW_RC_REFUSED, 77, false, nullptr},          // the stale check
      {CALLBACK_DELETE, VW_RC_SUCCESS, 77, false, nullptr},
  };
  for (const auto &c : cases) {
    CacheMarker(2, 3, 77);
    CacheMarker(4, 3, 78);
    Register(5, c.type, 4, 3);
    Register(5, c.type, 2, 3);
    const int markers = mMarkerCount;
    vw_int_set(VW_OBJECT_ID, c.globalID);
    TerrainEventObjectResult(c.rc);

    STRUCT_TERRAIN_MARKER marker;
    ASSERT_NE(TerrainCacheMarkerGet(&marker, 2, 3, -1), -1);
    const std::string label = "type " + std::to_string(c.type) + " rc " + std::to_string(c.rc);
    EXPECT_EQ(TerrainCallbackGet(2, 3, c.type) == nullptr, c.gone) << label;
    // The cache keeps the marker until the corner's answer says what really stands there.
    EXPECT_NE(marker.CellID, 0) << label;
    EXPECT_EQ(mMarkerCount, markers) << label;
    EXPECT_EQ(TerrainQueueFindCell(2, 3), c.gone) << label;
    EXPECT_EQ(TerrainQueueCellVerifying(2, 3), c.gone) << label;
    // The same user's request of the other corner is still pending: the message waits for it.
    EXPECT_TRUE(MessagesTo(5).empty()) << label;
    if (c.gone) {
      vw_int_set(VW_OBJECT_ID, 78);
      TerrainEventObjectResult(c.rc);
      EXPECT_EQ(mTerrainCallbacks.Count, 0);
      EXPECT_EQ(MessagesTo(5), std::vector<std::string>{c.message}) << label;
    }
    mTerrainCallbacks.Clear();
    TerrainQueueFree();
    mMessageQueue.Clear();
  }
}

// One verdict, one record: whatever the registry makes of an object result, the oldest of the
// bot's own records is the one it answers, and only a gone object of a pending delete ends a job.
TEST_F(CallbacksTest, EachObjectResultAnswersOneRecordAndEndsAGoneDeleteOnce) {
  const struct {
    int rc;
    int globalID;
    bool gone;      // the pending delete of (2, 3) ended
    bool verified;  // the record's corner (6, 6) queued to be verified
  } cases[] = {
      {VW_RC_NO_SUCH_OBJECT, 77, true, true},
      {VW_RC_NO_SUCH_OBJECT, 79, false, true},
      {VW_RC_REFUSED, 77, false, true},
      {VW_RC_SUCCESS, 77, false, false},
  };
  for (const auto &c : cases) {
    const std::string label = "rc " + std::to_string(c.rc) + " id " + std::to_string(c.globalID);
    CacheMarker(2, 3, 77);
    Register(5, CALLBACK_DELETE, 2, 3);
    TerrainRequestsTrack(true);
    const STRUCT_TERRAIN_REQUEST verify = TerrainRequestMake(REQUEST_RECOVERY_VERIFY, 6, 6);
    TerrainRequestSent(&mTerrainObjectRequests, &verify);
    TerrainRequestSent(&mTerrainObjectRequests, nullptr);
    vw_int_set(VW_OBJECT_ID, c.globalID);
    TerrainEventObjectResult(c.rc);

    EXPECT_EQ(mTerrainObjectRequests.Count, 1) << label;
    EXPECT_EQ(mTerrainObjectRequests.Head->Recovery, REQUEST_RECOVERY_NONE) << label;
    EXPECT_EQ(TerrainQueueCellVerifying(6, 6), c.verified) << label;
    EXPECT_EQ(TerrainCallbackGet(2, 3, CALLBACK_DELETE) == nullptr, c.gone) << label;
    EXPECT_EQ(TerrainQueueCellVerifying(2, 3), c.gone) << label;
    EXPECT_EQ(MessagesTo(5), c.gone ? std::vector<std::string>{"deleted"}
                                    : std::vector<std::string>{})
        << label;
    TerrainRequestsTrack(false);
    mTerrainCallbacks.Clear();
    TerrainQueueFree();
    mMessageQueue.Clear();
  }
}

}  // namespace
