// Edits the bot must undo although it cannot ask who made them in the ordinary way: a user whose
// entry it never heard (the avatar's add event lost, at the start or after a reconnection), and
// a user without editing whose build or delete the bot hears just as its connection goes, so that
// its undoing cannot be sent or its verdict never comes. Afterwards the cache must agree with the
// world (tests/support/consistency.h). Alice (101) may edit; Carol (103) holds no terrain right.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/integration/editing_world.h"
#include "tests/support/consistency.h"

namespace {

using tolvane_test::EditingWorldTest;

// The connection goes down around the next event of one kind the bot handles: before its
// handler runs (what the handler sends meets a lost connection) or after (the verdict of what it
// sent is lost with the connection). Used once, then the bot's own handler is back.
struct LINK_LOSS {
  VW_EVENT_ATTRIBUTE Event;
  VW_EVENT_HANDLER Handler;
  bool Before;
};
LINK_LOSS mLinkLoss{};

void LinkLossHandler() {
  vw_event_set(mLinkLoss.Event, mLinkLoss.Handler);
  if (mLinkLoss.Before) LocalConnectionDrop();
  mLinkLoss.Handler();
  if (!mLinkLoss.Before) LocalConnectionDrop();
}

class StrangersTest : public EditingWorldTest {
 protected:
  int alice_ = 0;

  void Start() {
    ASSERT_NO_FATAL_FAILURE(BotEnter());
    alice_ = Enter(101);
    ASSERT_TRUE(Settle());
  }

  // Quiet, and the cache agrees with the world.
  static void Recovered(const std::string &label) {
    ASSERT_GE(tolvane_test::WorldRunUntilQuiet(5000), 0) << label;
    EXPECT_EQ(tolvane_test::ConsistencyCheck(tolvane_test::ConsistencyViewLocal()), "") << label;
  }

  // Drops the connection, lets the SDK try for a while, and brings it back.
  static void Reconnect() {
    LocalConnectionDrop();
    vw_wait(2 * LOCAL_RECONNECT_INTERVAL_MS);
    MainLoopTick();
    ASSERT_EQ(WorldState, WORLD_STATE_DISCONNECTED);
    LocalConnectionRestore();
    for (int turn = 0; turn < 10 && WorldState != WORLD_STATE_CONNECTED; ++turn) {
      vw_wait(LOCAL_RECONNECT_INTERVAL_MS);
      MainLoopTick();
    }
    ASSERT_EQ(WorldState, WORLD_STATE_CONNECTED);
    ASSERT_TRUE(Settle());
  }

  static int MarkersAt(int x, int z) {
    int count = 0;
    for (const WORLD_OBJECT &o : WorldMarkers()) count += o.X == x * 1000 && o.Z == z * 1000;
    return count;
  }
};

// Carol, in the world before the bot, has her own marker on corner (-1, 3), which the bot learns
// from a cell query. She builds on corner (2, 2), deletes that marker or moves it to (2, 2): each
// is undone, and she is told so, however the bot came to hear of it.
enum { EDIT_BUILD = 1, EDIT_DELETE = 2, EDIT_MOVE = 4 };

struct STRANGER_CASE {
  const char *Name;
  int Edits;                                  // EDIT_* of Carol's
  std::function<void(int carol)> BeforeEdit;  // a fault from the bot's entry to Carol's edit
};

// The next avatar add of session that reaches the bot never does.
void EntryLost(int session) {
  LocalFaultEventWhere(
      [session](const WORLD_EVENT &e) {
        return e.Kind == WORLD_EVENT_AVATAR_ADD && e.Avatar.Session == session;
      },
      1, LOCAL_FAULT_DROP);
}

// The connection goes down around the bot's handling of the next event of that kind.
void LinkLoss(VW_EVENT_ATTRIBUTE event, bool before) {
  mLinkLoss = {event, event == VW_EVENT_OBJECT_ADD ? TerrainEventObjectAdd
                                                    : TerrainEventObjectDelete,
               before};
  vw_event_set(event, LinkLossHandler);
}

TEST_F(StrangersTest, EditsOfAUserWithoutEditingAreUndoneWhateverWasLost) {
  const STRANGER_CASE cases[] = {
      {"nothing lost", EDIT_BUILD | EDIT_DELETE, [](int) {}},
      {"her entry lost after a reconnection", EDIT_BUILD | EDIT_DELETE,
       [](int carol) {
         EntryLost(carol);
         ASSERT_NO_FATAL_FAILURE(Reconnect());
         ASSERT_EQ(SessionTableGetSession(carol), nullptr);
       }},
      {"a move", EDIT_MOVE, [](int) {}},
      {"a move whose delete of the old place is lost", EDIT_MOVE,
       [](int) { LocalFaultEvent(WORLD_EVENT_OBJECT_DELETE, 1, LOCAL_FAULT_DROP); }},
      {"a move whose add comes before the delete of the old place", EDIT_MOVE,
       [](int) { LocalFaultEvent(WORLD_EVENT_OBJECT_DELETE, 1, LOCAL_FAULT_DELAY, 200); }},
      {"the link lost as the bot hears the build", EDIT_BUILD,
       [](int) { LinkLoss(VW_EVENT_OBJECT_ADD, true); }},
      {"the link lost with the verdict of the build's delete", EDIT_BUILD,
       [](int) {
         LocalFaultRequest(LOCAL_REQUEST_OBJECT_DELETE, 1, VW_RC_REFUSED);
         LinkLoss(VW_EVENT_OBJECT_ADD, false);
       }},
      {"the link lost as the bot hears the delete", EDIT_DELETE,
       [](int) { LinkLoss(VW_EVENT_OBJECT_DELETE, true); }},
      {"the link lost with the verdict of the reload", EDIT_DELETE,
       [](int) {
         LocalFaultRequest(LOCAL_REQUEST_OBJECT_LOAD, 1, VW_RC_REFUSED);
         LinkLoss(VW_EVENT_OBJECT_DELETE, false);
       }},
  };
  for (bool entryLost : {false, true}) {
    for (const STRANGER_CASE &c : cases) {
      TearDown();
      SetUp();
      const std::string label = std::string(c.Name) + (entryLost ? ", her first entry lost" : "");
      SCOPED_TRACE(label);
      // Nobody's editing is switched on at entry: Carol's never is.
      mSettings.AlwaysEnableTerrain = false;
      const int carol = LocalAvatarEnter(103, "", 0, 0, 0);
      ASSERT_GT(carol, 0);
      const WORLD_OBJECT own = Build(carol, -1000, 210, 3000, "7");
      if (entryLost) EntryLost(carol);
      ASSERT_NO_FATAL_FAILURE(Start());
      ASSERT_EQ(SessionTableGetSession(carol) == nullptr, entryLost);
      TerrainQueueAddCell(-1, 3, false);
      ASSERT_TRUE(Settle());
      ASSERT_NE(Cached(-1, 3), nullptr);
      ASSERT_NO_FATAL_FAILURE(c.BeforeEdit(carol));

      if (c.Edits & EDIT_BUILD) Build(carol, 2000, 300, 2000, "5");
      if (c.Edits & EDIT_DELETE) ASSERT_EQ(LocalAvatarDelete(carol, own.Id), 0);
      if (c.Edits & EDIT_MOVE) {
        WORLD_OBJECT moved = own;
        moved.X = 2000;
        moved.Z = 2000;
        ASSERT_EQ(LocalAvatarChange(carol, &moved), 0);
      }
      MainLoopTick();
      LocalConnectionRestore();
      ASSERT_NO_FATAL_FAILURE(Recovered(label));

      EXPECT_EQ(MarkersAt(2, 2), 0);
      EXPECT_EQ(LocalTerrainGet(2, 2).Height, 0);
      EXPECT_EQ(MarkersAt(-1, 3), 1);
      EXPECT_GE(Told(carol, LANG_MESSAGES_NOT_ENABLED_MESSAGE), 1);
    }
  }
}

// After a reconnection the bot has a new session number; the old one is still its own, and a
// user's is not.
TEST_F(StrangersTest, TheBotsEarlierSessionStaysItsOwn) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const int before = vw_session();
  ASSERT_NO_FATAL_FAILURE(Reconnect());
  ASSERT_NE(vw_session(), before);
  EXPECT_TRUE(SessionTableIsOwnSession(before));
  EXPECT_TRUE(SessionTableIsOwnSession(vw_session()));
  EXPECT_FALSE(SessionTableIsOwnSession(alice_));
}

}  // namespace
