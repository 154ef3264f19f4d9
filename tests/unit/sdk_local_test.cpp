// The world's rules as the bot meets them through vw_sdk.h on the in-process world.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/local/local_world.h"
#include "vw_sdk.h"

namespace {

// One delivered event or result, with the attributes a handler could read at that moment.
struct SEEN {
  int What = 0;  // event number, or 100 + callback number
  // Stays 0 for events; for results it is the code handed to the callback.
  int Rc = 0;
  // Snapshot fills all the fields whatever the event was, so those the event does not set may
  // still show an earlier value. Check only the fields that belong to What.
  int AvatarSession = 0, Citizen = 0, CellX = 0, CellZ = 0;
  // Id identifies the object in the whole world and Number within its cell. Actor is the session
  // that built or changed it, and Timestamp is in seconds.
  int Id = 0, Number = 0, Actor = 0, Timestamp = 0;
  int ChatSession = 0, Caretaker = 0, Size = 0;
  std::string AvatarName, World, Chat, Model;
};

// The SDK's handlers are plain functions without a context argument, so they collect in this
// shared list. Tests clear it before each stretch they want to check.
std::vector<SEEN> mSeen;

// Copies the attributes while the handler runs. The next delivery overwrites them, so reading them
// after vw_wait would show the last event's values for all entries.
SEEN Snapshot(int what, int rc) {
  SEEN s;
  s.What = what;
  s.Rc = rc;
  s.AvatarSession = vw_int(VW_AVATAR_SESSION);
  s.Citizen = vw_int(VW_AVATAR_CITIZEN);
  s.CellX = vw_int(VW_CELL_X);
  s.CellZ = vw_int(VW_CELL_Z);
  s.Id = vw_int(VW_OBJECT_ID);
  s.Number = vw_int(VW_OBJECT_NUMBER);
  s.Actor = vw_int(VW_OBJECT_SESSION);
  s.Timestamp = vw_int(VW_OBJECT_BUILD_TIMESTAMP);
  s.ChatSession = vw_int(VW_CHAT_SESSION);
  s.Caretaker = vw_bool(VW_WORLD_CARETAKER_CAPABILITY);
  s.Size = vw_int(VW_WORLD_SIZE);
  s.AvatarName = vw_string(VW_AVATAR_NAME);
  s.World = vw_string(VW_WORLD_NAME);
  s.Chat = vw_string(VW_CHAT_MESSAGE);
  s.Model = vw_string(VW_OBJECT_MODEL);
  return s;
}

// A handler gets no argument telling which event it serves. Making the number a template argument
// gives each event a function of its own that knows it.
template <int E>
void OnEvent() {
  mSeen.push_back(Snapshot(E, 0));
}

// The offset of 100 keeps callback numbers apart from event numbers, the highest of which is 19
// here, so one list can show how events and results interleave.
template <int C>
void OnResult(int rc) {
  mSeen.push_back(Snapshot(100 + C, rc));
}

std::vector<int> SeenKinds() {
  std::vector<int> kinds;
  for (const SEEN &s : mSeen) kinds.push_back(s.What);
  return kinds;
}

// Each test starts with a world "demo", four citizens and the recording handlers, but with no bot
// inside. Tests bring the bot in through BotIn or BotStart.
class SdkLocalTest : public ::testing::Test {
 protected:
  // Two tests also call this by hand to start over in mid-test. That works because it begins by
  // resetting the world and clearing the recorded events.
  void SetUp() override {
    LocalWorldReset();
    mSeen.clear();
    ASSERT_EQ(0, LocalCitizenAdd(100, "Tolvane", "bot-pass"));
    ASSERT_EQ(0, LocalCitizenAdd(101, "Builder", "b-pass"));
    ASSERT_EQ(0, LocalCitizenAdd(102, "Editor", "e-pass"));
    ASSERT_EQ(0, LocalCitizenAdd(103, "Visitor", "v-pass"));
    ASSERT_EQ(0, LocalWorldAdd("demo", 32));
    // The roles differ on purpose: 100 is caretaker without any granted right, 101 holds three
    // rights, 102 holds the terrain right alone and 103 has nothing.
    ASSERT_EQ(0, LocalCaretakerAdd("demo", 100));
    for (int right : {VW_RIGHT_TERRAIN, VW_RIGHT_OTHER_MARKERS, VW_RIGHT_ALL_SESSIONS})
      ASSERT_EQ(0, LocalRightGrant("demo", 101, right));
    ASSERT_EQ(0, LocalRightGrant("demo", 102, VW_RIGHT_TERRAIN));
    // The handlers are in place before BotStart runs, so the events of the entry itself are
    // recorded too.
    for (int e : {0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 13, 18, 19}) vw_event_set(VW_EVENT_ATTRIBUTE(e), Handler(e));
  }
  void TearDown() override { LocalWorldReset(); }

  // Turns a run-time number into the matching template instance. A number without a case falls
  // through to the handler of event 19, so a new event needs a case here as well as an entry in
  // SetUp's list.
  static VW_EVENT_HANDLER Handler(int e) {
    switch (e) {
      case 0: return OnEvent<0>;
      case 1: return OnEvent<1>;
      case 2: return OnEvent<2>;
      case 3: return OnEvent<3>;
      case 4: return OnEvent<4>;
      case 5: return OnEvent<5>;
      case 6: return OnEvent<6>;
      case 7: return OnEvent<7>;
      case 8: return OnEvent<8>;
      case 11: return OnEvent<11>;
      case 13: return OnEvent<13>;
      case 18: return OnEvent<18>;
      default: return OnEvent<19>;
    }
  }

  // Starts the SDK as the bot does; returns the first failing step's code.
  static int BotStart(int citizen, const char *password, const char *world) {
    int rc = vw_init(VW_BUILD);
    if (rc == 0) rc = vw_create("127.0.0.1", 5670, nullptr);
    if (rc != 0) return rc;
    // vw_login takes its input from these attributes, so they have to be set before the call.
    vw_int_set(VW_LOGIN_OWNER, citizen);
    vw_string_set(VW_LOGIN_PRIVILEGE_PASSWORD, password);
    vw_string_set(VW_LOGIN_NAME, "Tolvane");
    vw_string_set(VW_LOGIN_APPLICATION, "test");
    rc = vw_login();
    if (rc != 0) return rc;
    vw_bool_set(VW_ENTER_GLOBAL, 1);
    return vw_enter(world);
  }

  // Enters as the caretaker and discards the events of the entry, so a test sees just what it
  // causes itself. A failed assertion in here leaves this helper but not the calling test.
  void BotIn() {
    ASSERT_EQ(0, BotStart(100, "bot-pass", "demo"));
    // A wait of 0 delivers what is queued without moving the world's clock.
    vw_wait(0);
    mSeen.clear();
  }
};

TEST_F(SdkLocalTest, RefusesWrongPasswordUnknownCitizenAndUnknownWorld) {
  struct CASE {
    int Citizen;
    const char *Password;
    const char *World;
    int Rc;
  } cases[] = {
      {100, "wrong", "demo", VW_RC_WRONG_PASSWORD},
      {999, "bot-pass", "demo", VW_RC_UNKNOWN_CITIZEN},
      {100, "bot-pass", "nowhere", VW_RC_NO_SUCH_WORLD},
      {100, "bot-pass", "DEMO", VW_RC_SUCCESS},
  };
  for (const CASE &c : cases) {
    // Starts each row from a new world, so that a login or entry of the row before cannot
    // influence it.
    SetUp();
    EXPECT_EQ(c.Rc, BotStart(c.Citizen, c.Password, c.World)) << c.Citizen << " " << c.World;
  }
}

TEST_F(SdkLocalTest, EnterGivesWorldAttributesThenOneAvatarAddPerAvatar) {
  // The empty name makes the avatar appear under its citizen's name, "Builder".
  int builder = LocalAvatarEnter(101, "", 1000, 0, 2000);
  // Citizen 0 is a tourist, whose name the world shows in double quotes.
  int tourist = LocalAvatarEnter(0, "Guest");
  ASSERT_GT(builder, 0);
  ASSERT_GT(tourist, 0);
  ASSERT_EQ(0, BotStart(100, "bot-pass", "demo"));
  EXPECT_EQ(32, vw_int(VW_WORLD_SIZE)) << "the size is readable right after entering";
  EXPECT_TRUE(mSeen.empty()) << "handlers run only inside vw_wait";

  vw_wait(0);
  // There are two adds for three avatars: the bot is not told of its own arrival. The others come
  // in the order in which they entered.
  ASSERT_EQ((std::vector<int>{VW_EVENT_WORLD_ATTRIBUTES, VW_EVENT_AVATAR_ADD, VW_EVENT_AVATAR_ADD}),
            SeenKinds());
  EXPECT_EQ("demo", mSeen[0].World);
  EXPECT_EQ(1, mSeen[0].Caretaker);
  EXPECT_EQ(32, mSeen[0].Size);
  EXPECT_EQ(builder, mSeen[1].AvatarSession);
  EXPECT_EQ("Builder", mSeen[1].AvatarName);
  EXPECT_EQ(101, mSeen[1].Citizen);
  EXPECT_EQ(tourist, mSeen[2].AvatarSession);
  EXPECT_EQ("\"Guest\"", mSeen[2].AvatarName);
  EXPECT_EQ(0, mSeen[2].Citizen);

  // Later arrivals, moves and departures reach the bot too; its own avatar is shown as a bot.
  mSeen.clear();
  int editor = LocalAvatarEnter(102);
  ASSERT_EQ(0, LocalAvatarMove(editor, 5000, 0, 5000));
  ASSERT_EQ(0, LocalAvatarLeave(editor));
  // All three steps happened before this wait, yet each one is delivered as its own event, even
  // though the editor is already gone.
  vw_wait(0);
  EXPECT_EQ((std::vector<int>{VW_EVENT_AVATAR_ADD, VW_EVENT_AVATAR_CHANGE, VW_EVENT_AVATAR_DELETE}),
            SeenKinds());
  std::vector<WORLD_AVATAR> present = LocalAvatarsPresent();
  // Builder, tourist and bot remain. The bot entered last of these, so it stands at the back.
  ASSERT_EQ(3u, present.size());
  EXPECT_EQ("[Tolvane]", present.back().Name);
}

TEST_F(SdkLocalTest, ChangeArrivesAsDeleteThenAddWithSameGlobalNumber) {
  BotIn();
  int builder = LocalAvatarEnter(101);
  // A cell is 1000 units wide, so (1500, 2500) lies in cell (1, 2).
  WORLD_OBJECT o = LocalObjectMake("terrain.rwx", 1500, 20, 2500, "3");
  // The call fills in the Id and Number of the object passed to it; the checks and the later
  // change rely on them.
  ASSERT_EQ(0, LocalAvatarBuild(builder, &o));
  vw_wait(0);
  std::vector<SEEN> built = mSeen;
  ASSERT_EQ(2u, built.size());  // the builder's avatar add, then the object
  EXPECT_EQ(VW_EVENT_OBJECT_ADD, built[1].What);
  EXPECT_EQ(builder, built[1].Actor);
  EXPECT_EQ(1, built[1].CellX);
  EXPECT_EQ(2, built[1].CellZ);
  EXPECT_EQ(o.Id, built[1].Id);
  EXPECT_GT(o.Number, 0);
  EXPECT_EQ(LOCAL_CLOCK_START, built[1].Timestamp);

  mSeen.clear();
  // Lets five seconds pass, so the timestamp of the change can be told from that of the building.
  vw_wait(5000);
  WORLD_OBJECT moved = o;
  // Cells are found by rounding down: -500 belongs to cell -1, where plain integer division would
  // give 0.
  moved.X = -500;  // into cell -1
  ASSERT_EQ(0, LocalAvatarChange(builder, &moved));
  vw_wait(0);
  ASSERT_EQ((std::vector<int>{VW_EVENT_OBJECT_DELETE, VW_EVENT_OBJECT_ADD}), SeenKinds());
  // The delete still describes the object as it was, with the old cell and the old number in it;
  // the add describes the new place. The Id is the same in both and links them.
  EXPECT_EQ(1, mSeen[0].CellX);
  EXPECT_EQ(o.Number, mSeen[0].Number);
  EXPECT_EQ(-1, mSeen[1].CellX);
  EXPECT_EQ(2, mSeen[1].CellZ);
  EXPECT_EQ(o.Id, mSeen[0].Id);
  EXPECT_EQ(o.Id, mSeen[1].Id);
  EXPECT_EQ(LOCAL_CLOCK_START + 5, mSeen[1].Timestamp);
  EXPECT_TRUE(LocalCellObjects(1, 2).empty());
  ASSERT_EQ(1u, LocalCellObjects(-1, 2).size());

  // Within its cell an object keeps its number.
  mSeen.clear();
  WORLD_OBJECT nudged = moved;
  // -600 is still in cell -1, so no new number is given out.
  nudged.X = -600;
  ASSERT_EQ(0, LocalAvatarChange(builder, &nudged));
  EXPECT_EQ(moved.Number, nudged.Number);
}

TEST_F(SdkLocalTest, CellQueryAnswersBeginEachObjectEndInOrder) {
  BotIn();
  int builder = LocalAvatarEnter(101);
  std::vector<int> ids;
  // All three lie in cell 3, up to 3900, and z -1500 rounds down to cell -2.
  for (int x : {3000, 3100, 3900}) {
    WORLD_OBJECT o = LocalObjectMake("terrain.rwx", x, 0, -1500);
    ASSERT_EQ(0, LocalAvatarBuild(builder, &o));
    ids.push_back(o.Id);
  }
  // 4000 is the first coordinate of cell 4, so this object must not turn up in the answer for cell
  // 3.
  WORLD_OBJECT elsewhere = LocalObjectMake("tree.rwx", 4000, 0, -1500);
  ASSERT_EQ(0, LocalAvatarBuild(builder, &elsewhere));
  vw_wait(0);
  mSeen.clear();

  vw_callback_set(VW_CALLBACK_CELL_RESULT, OnResult<VW_CALLBACK_CELL_RESULT>);
  // The iterator packs x into the upper and z into the lower 16 bits, both signed: 0x0003 is 3 and
  // 0xFFFE is -2.
  vw_int_set(VW_CELL_ITERATOR, static_cast<int>(0x0003FFFEu));  // cell (3, -2)
  vw_bool_set(VW_CELL_COMBINE, 0);
  ASSERT_EQ(0, vw_cell_next());
  EXPECT_TRUE(mSeen.empty());
  vw_wait(0);
  // Event 3 opens the answer, 4 comes once for each object, 5 closes it, and the result callback
  // follows after the last event.
  ASSERT_EQ((std::vector<int>{3, 4, 4, 4, 5, 100 + VW_CALLBACK_CELL_RESULT}), SeenKinds());
  EXPECT_EQ(3, mSeen[0].CellX);
  EXPECT_EQ(-2, mSeen[0].CellZ);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(ids[i], mSeen[1 + i].Id);
    // Numbers count from 1 within the cell, in the order of building.
    EXPECT_EQ(i + 1, mSeen[1 + i].Number);
  }
  EXPECT_EQ(3, mSeen[4].CellX);
  EXPECT_EQ(0, mSeen[5].Rc);

  // A cell beyond the world's edge is answered, empty.
  mSeen.clear();
  // The lower half 0x21 is 33, one more than the world's size of 32.
  vw_int_set(VW_CELL_ITERATOR, static_cast<int>(0x00000021u));  // cell (0, 33)
  ASSERT_EQ(0, vw_cell_next());
  vw_wait(0);
  EXPECT_EQ((std::vector<int>{3, 5, 100 + VW_CALLBACK_CELL_RESULT}), SeenKinds());
}

TEST_F(SdkLocalTest, TerrainSetChangesOnlyItsCorner) {
  BotIn();
  int heights[] = {250};
  // The arguments are the corner, the count of heights, the texture and the heights themselves.
  EXPECT_EQ(0, vw_terrain_set(4, -3, 1, 0x4005, heights));
  EXPECT_EQ(250, LocalTerrainGet(4, -3).Height);
  EXPECT_EQ(0x4005, LocalTerrainGet(4, -3).Texture);
  // The neighbours in both directions keep their height, so a count of 1 touches one corner and
  // not a whole cell.
  EXPECT_EQ(0, LocalTerrainGet(5, -3).Height);
  EXPECT_EQ(0, LocalTerrainGet(4, -2).Height);
  EXPECT_EQ(VW_RC_INVALID_ARGUMENT, vw_terrain_set(33, 0, 1, 0, heights));
  EXPECT_EQ(VW_RC_INVALID_ARGUMENT, vw_terrain_set(0, 0, 0, 0, heights));
  // The start plus the count exceeds the largest int, 2147483647, so a bounds check that adds them
  // without care would wrap around. The refusal must also come before the heights are read, as the
  // array holds one value and not 1000.
  EXPECT_EQ(VW_RC_INVALID_ARGUMENT, vw_terrain_set(2147483000, 0, 1000, 0, heights));
}

TEST_F(SdkLocalTest, RightsAndCaretakerAsConfigured) {
  BotIn();
  struct CASE {
    int Citizen, Right, Has;
  } cases[] = {
      {101, 50, 1}, {101, 51, 1}, {101, 68, 1}, {102, 50, 1}, {102, 51, 0},
      {102, 68, 0}, {103, 50, 0}, {100, 50, 0}, {999, 50, 0},
  };
  for (const CASE &c : cases)
    EXPECT_EQ(c.Has, vw_has_world_right(c.Citizen, c.Right)) << c.Citizen << "/" << c.Right;
  EXPECT_EQ(1, vw_bool(VW_WORLD_CARETAKER_CAPABILITY));
  LocalWorldReset();
  // A second bot start in the same test needs the citizens, rights and handlers set up again after
  // the reset.
  SetUp();

  // A bot under a citizen who is no caretaker is told so, and may not touch the terrain or eject.
  ASSERT_EQ(0, BotStart(101, "b-pass", "demo"));
  vw_wait(0);
  ASSERT_FALSE(mSeen.empty());
  // The first event after entering is the world's attributes, which carry the caretaker flag.
  EXPECT_EQ(0, mSeen[0].Caretaker);
  int heights[] = {100};
  EXPECT_EQ(VW_RC_NOT_ALLOWED, vw_terrain_set(0, 0, 1, 0, heights));
  int visitor = LocalAvatarEnter(103);
  vw_int_set(VW_EJECT_SESSION, visitor);
  vw_int_set(VW_EJECT_DURATION, 10);
  EXPECT_EQ(VW_RC_NOT_ALLOWED, vw_world_eject());
  // The refused ejection must have no effect, not merely return an error.
  EXPECT_TRUE(LocalAvatarInWorld(visitor));
}

TEST_F(SdkLocalTest, EjectionRemovesTheAvatarAndBarsItForItsDuration) {
  BotIn();
  int visitor = LocalAvatarEnter(103);
  vw_wait(0);
  mSeen.clear();
  vw_int_set(VW_EJECT_SESSION, visitor);
  vw_int_set(VW_EJECT_DURATION, 60);
  ASSERT_EQ(0, vw_world_eject());
  // The avatar is out as soon as the call returns; the bot's own delete event waits for the next
  // vw_wait.
  EXPECT_FALSE(LocalAvatarInWorld(visitor));
  std::vector<WORLD_EVENT> ejected = LocalAvatarReceived(visitor, WORLD_EVENT_EJECT);
  ASSERT_EQ(1u, ejected.size());
  EXPECT_EQ(60, ejected[0].Message.Duration);
  vw_wait(0);
  ASSERT_EQ((std::vector<int>{VW_EVENT_AVATAR_DELETE}), SeenKinds());
  EXPECT_EQ(visitor, mSeen[0].AvatarSession);

  // The bar lasts 60 seconds from the ejection. After 59 of them the entry still fails, and one
  // more second opens the world again.
  vw_wait(59000);
  // A failed entry returns the negated code, since positive results are session numbers.
  EXPECT_EQ(-VW_RC_BARRED, LocalAvatarEnter(103));
  vw_wait(1000);
  EXPECT_GT(LocalAvatarEnter(103), 0);

  vw_int_set(VW_EJECT_SESSION, 424242);
  EXPECT_EQ(VW_RC_NO_SUCH_SESSION, vw_world_eject());
}

TEST_F(SdkLocalTest, EjectedBotIsDisconnectedAndComesBackWhenItsBarEnds) {
  // The bot is to be ejected by someone else, and that takes a second caretaker.
  ASSERT_EQ(0, LocalCitizenAdd(104, "Keeper", "k-pass"));
  ASSERT_EQ(0, LocalCaretakerAdd("demo", 104));
  BotIn();
  int keeper = LocalAvatarEnter(104);
  vw_wait(0);
  mSeen.clear();
  ASSERT_EQ(0, LocalAvatarEject(keeper, vw_session(), 10));
  vw_wait(0);
  EXPECT_EQ((std::vector<int>{VW_EVENT_WORLD_DISCONNECT}), SeenKinds());
  vw_wait(9000);
  EXPECT_EQ(1u, mSeen.size()) << "barred: every retry fails";
  // Eleven seconds have now passed against a bar of ten, which leaves time for a retry after its
  // end.
  vw_wait(2000);
  ASSERT_EQ((std::vector<int>{VW_EVENT_WORLD_DISCONNECT, VW_EVENT_WORLD_ATTRIBUTES,
                              VW_EVENT_AVATAR_ADD}),
            SeenKinds());
  // The keeper stayed in the world, but is announced again because a returning bot gets the full
  // list of avatars.
  EXPECT_EQ(keeper, mSeen[2].AvatarSession);
}

TEST_F(SdkLocalTest, DroppedConnectionGivesDisconnectThenAttributesAndAvatarsOnReturn) {
  BotIn();
  int builder = LocalAvatarEnter(101);
  vw_wait(0);
  mSeen.clear();
  // Kept to show below that the bot returns under another session number, so a stored one goes
  // stale.
  int before = vw_session();

  LocalConnectionDrop();
  EXPECT_FALSE(LocalAvatarInWorld(before));
  EXPECT_EQ(VW_RC_NOT_CONNECTED, vw_say("anyone?"));
  vw_int_set(VW_CELL_ITERATOR, 0);
  EXPECT_EQ(VW_RC_NOT_CONNECTED, vw_cell_next());
  WORLD_OBJECT lost = LocalObjectMake("tree.rwx", 0, 0, 0);
  ASSERT_EQ(0, LocalAvatarBuild(builder, &lost));  // happens while the bot is away
  vw_wait(30000);
  EXPECT_EQ((std::vector<int>{VW_EVENT_WORLD_DISCONNECT}), SeenKinds()) << "held down: no return";

  mSeen.clear();
  LocalConnectionRestore();
  // The bot retries at this interval, so waiting for one whole interval is sure to include an
  // attempt.
  vw_wait(LOCAL_RECONNECT_INTERVAL_MS);
  // No object event comes for the tree built during the absence. Returning restores the avatars,
  // but changes to objects have to be queried.
  ASSERT_EQ((std::vector<int>{VW_EVENT_WORLD_ATTRIBUTES, VW_EVENT_AVATAR_ADD}), SeenKinds());
  EXPECT_EQ("demo", mSeen[0].World);
  EXPECT_EQ(builder, mSeen[1].AvatarSession);
  EXPECT_NE(before, vw_session());
  EXPECT_TRUE(LocalAvatarInWorld(vw_session()));
  EXPECT_EQ(0, vw_say("back"));
}

TEST_F(SdkLocalTest, ResultCallbackMakesRequestsAsynchronous) {
  BotIn();
  // Fails the next load and no more, so the second of two equal calls goes through.
  LocalFaultRequest(LOCAL_REQUEST_OBJECT_LOAD, 1, VW_RC_REFUSED);
  vw_string_set(VW_OBJECT_MODEL, "terrain.rwx");
  vw_int_set(VW_OBJECT_X, 2000);
  vw_int_set(VW_OBJECT_Z, 3000);

  // Without a callback the verdict is the call's result, and the numbers are set at once.
  EXPECT_EQ(VW_RC_REFUSED, vw_object_load());
  EXPECT_EQ(0, vw_object_load());
  int id = vw_int(VW_OBJECT_ID);
  // The position (2000, 3000) is in cell (2, 3). One object there shows that the refused call left
  // nothing behind.
  EXPECT_EQ(1u, LocalCellObjects(2, 3).size());
  EXPECT_EQ(id, LocalCellObjects(2, 3)[0].Id);
  vw_wait(0);
  // The bot is told of its own building through the same event as anyone else's.
  ASSERT_EQ((std::vector<int>{VW_EVENT_OBJECT_ADD}), SeenKinds());
  mSeen.clear();

  // With one the call only sends; the verdict and the world's event come inside vw_wait, and
  // the object's numbers are set when its callback runs.
  vw_callback_set(VW_CALLBACK_OBJECT_RESULT, OnResult<VW_CALLBACK_OBJECT_RESULT>);
  LocalFaultRequest(LOCAL_REQUEST_OBJECT_LOAD, 1, VW_RC_REFUSED);
  // Returns 0 although this very request will be refused: with a callback, 0 means sent and not
  // granted.
  EXPECT_EQ(0, vw_object_load());
  EXPECT_EQ(0, vw_object_load());
  EXPECT_TRUE(mSeen.empty());
  vw_wait(0);
  const int result = 100 + VW_CALLBACK_OBJECT_RESULT;
  // The refused request yields a result alone. For the granted one the world's event comes before
  // the result.
  ASSERT_EQ((std::vector<int>{result, VW_EVENT_OBJECT_ADD, result}), SeenKinds());
  EXPECT_EQ(VW_RC_REFUSED, mSeen[0].Rc);
  EXPECT_EQ(0, mSeen[2].Rc);
  EXPECT_EQ(mSeen[1].Id, mSeen[2].Id);
  // One object from the synchronous half and one from this half.
  EXPECT_EQ(2u, LocalCellObjects(2, 3).size());

  vw_int_set(VW_OBJECT_ID, 999999);
  EXPECT_EQ(0, vw_object_delete());
  vw_wait(0);
  // The missing object is reported through the callback, while the call itself returned 0.
  EXPECT_EQ(VW_RC_NO_SUCH_OBJECT, mSeen.back().Rc);
}

// A crowd that talks faster than the bot listens: one wait hands out a bounded batch and its time
// is up all the same; the rest follows in the next calls, in the order said.
TEST_F(SdkLocalTest, OneWaitHandsOutABoundedBatchAndTheRestFollowsInOrder) {
  BotIn();
  int user = LocalAvatarEnter(101);
  vw_wait(0);
  mSeen.clear();
  // Enough for two full batches and ten lines more, so three waits are needed to empty the queue.
  const int lines = 2 * LOCAL_WAIT_MAX_DELIVERIES + 10;
  std::vector<std::string> said;
  for (int i = 0; i < lines; i++) {
    said.push_back("t:version " + std::to_string(i));
    ASSERT_EQ(0, LocalAvatarSay(user, said.back()));
  }
  long long start = LocalClockMs();
  vw_wait(50);
  EXPECT_EQ(static_cast<size_t>(LOCAL_WAIT_MAX_DELIVERIES), mSeen.size());
  // The clock moves on by the full 50 ms although the batch was cut short.
  EXPECT_EQ(start + 50, LocalClockMs());
  EXPECT_EQ(lines - LOCAL_WAIT_MAX_DELIVERIES, LocalQueuedCount());
  vw_wait(0);
  vw_wait(0);
  EXPECT_EQ(0, LocalQueuedCount());
  std::vector<std::string> heard;
  for (const SEEN &seen : mSeen) heard.push_back(seen.Chat);
  // Comparing the complete lists proves that no line is lost, doubled or moved at the seams
  // between batches.
  EXPECT_EQ(said, heard);
}

// Every kind of request the bot makes is counted, and the nth of a kind from now fails alone,
// counted across the rules: a request an earlier rule fails still counts towards the nth. A
// call refused by the local checks never reached the world and counts for nothing.
TEST_F(SdkLocalTest, RequestsAreCountedAndTheNthOfAKindFails) {
  BotIn();
  const int visitor = LocalAvatarEnter(103);
  WORLD_OBJECT tree = LocalObjectMake("tree.rwx", 1000, 0, 1000);
  ASSERT_EQ(0, LocalAvatarBuild(LocalAvatarEnter(101), &tree));
  const struct {
    const char *what;
    int kind;
    // Each request sets the attributes it depends on before its call, because attributes are
    // shared and the previous kind may have changed them. A request may also fail for reasons of
    // its own; just VW_RC_TIMEOUT counts as injected.
    int (*request)(int visitor, int object);
  } kinds[] = {
      {"object load", LOCAL_REQUEST_OBJECT_LOAD,
       [](int, int) {
         vw_string_set(VW_OBJECT_MODEL, "terrain.rwx");
         vw_int_set(VW_OBJECT_X, 2000);
         vw_int_set(VW_OBJECT_Z, 3000);
         return vw_object_load();
       }},
      {"object change", LOCAL_REQUEST_OBJECT_CHANGE,
       [](int, int object) {
         vw_int_set(VW_OBJECT_ID, object);
         vw_string_set(VW_OBJECT_MODEL, "tree.rwx");
         vw_int_set(VW_OBJECT_X, 1000);
         vw_int_set(VW_OBJECT_Z, 1000);
         return vw_object_change();
       }},
      {"object delete", LOCAL_REQUEST_OBJECT_DELETE,
       [](int, int) {
         // An object that does not exist lets the same request be repeated five times with the
         // same outcome.
         vw_int_set(VW_OBJECT_ID, 999999);
         return vw_object_delete();
       }},
      {"cell query", LOCAL_REQUEST_CELL_QUERY,
       [](int, int) {
         vw_int_set(VW_CELL_ITERATOR, 0);
         return vw_cell_next();
       }},
      {"terrain set", LOCAL_REQUEST_TERRAIN_SET,
       [](int, int) {
         const int heights[1] = {50};
         return vw_terrain_set(1, 1, 1, 5, heights);
       }},
      {"console message", LOCAL_REQUEST_CONSOLE,
       [](int visitor, int) {
         vw_string_set(VW_CONSOLE_MESSAGE, "hello");
         return vw_console_message(visitor);
       }},
      {"eject", LOCAL_REQUEST_EJECT,
       [](int visitor, int) {
         // Aimed at a session that does not exist, so the visitor is not thrown out.
         vw_int_set(VW_EJECT_SESSION, visitor + 1000);
         vw_int_set(VW_EJECT_DURATION, 1);
         return vw_world_eject();
       }},
      {"citizen look-up", LOCAL_REQUEST_CITIZEN,
       [](int, int) { return vw_citizen_attributes_by_name("Builder"); }},
  };
  // VW_RC_TIMEOUT stands for the injected faults: the world itself never answers with it here.
  for (const auto &k : kinds) {
    SCOPED_TRACE(k.what);
    std::vector<int> before;
    for (int kind = 0; kind < LOCAL_REQUEST_KINDS; kind++) before.push_back(LocalRequestCount(kind));
    LocalFaultRequest(k.kind, 1, VW_RC_TIMEOUT);
    // The third is counted from this point and includes the request failed by the rule above. Were
    // that one skipped, the failure would fall on the fourth request.
    LocalFaultRequestNth(k.kind, 3, VW_RC_TIMEOUT);
    std::vector<bool> failed;
    for (int i = 0; i < 5; i++) failed.push_back(k.request(visitor, tree.Id) == VW_RC_TIMEOUT);
    EXPECT_EQ((std::vector<bool>{true, false, true, false, false}), failed);
    // The request's own kind rises by five, failures included, and the other kinds stay as they
    // were.
    for (int kind = 0; kind < LOCAL_REQUEST_KINDS; kind++)
      EXPECT_EQ(before[kind] + (kind == k.kind ? 5 : 0), LocalRequestCount(kind)) << kind;
  }
  vw_wait(0);

  LocalConnectionDrop();
  const int loads = LocalRequestCount(LOCAL_REQUEST_OBJECT_LOAD);
  LocalFaultRequestNth(LOCAL_REQUEST_OBJECT_LOAD, 1, VW_RC_TIMEOUT);
  // Refused locally because the connection is down, so it neither counts nor uses up the rule just
  // set. That rule strikes the first load after the return.
  EXPECT_EQ(VW_RC_NOT_CONNECTED, kinds[0].request(visitor, tree.Id));
  EXPECT_EQ(loads, LocalRequestCount(LOCAL_REQUEST_OBJECT_LOAD));
  LocalConnectionRestore();
  vw_wait(LOCAL_RECONNECT_INTERVAL_MS);
  EXPECT_EQ(VW_RC_TIMEOUT, kinds[0].request(visitor, tree.Id));

  LocalWorldReset();
  EXPECT_EQ(0, LocalRequestCount(LOCAL_REQUEST_OBJECT_LOAD));
}

TEST_F(SdkLocalTest, EventFaultsDropDuplicateAndDelayTheChosenEvents) {
  BotIn();
  int builder = LocalAvatarEnter(101);
  vw_wait(0);
  mSeen.clear();
  // Each rule takes one event, in the order the rules were set: object 0 is dropped, 1 doubled and
  // 2 delayed. Object 3 finds no rule left, and object 4 is caught by its X of 400.
  LocalFaultEvent(VW_EVENT_OBJECT_ADD, 1, LOCAL_FAULT_DROP);
  LocalFaultEvent(VW_EVENT_OBJECT_ADD, 1, LOCAL_FAULT_DUPLICATE);
  LocalFaultEvent(VW_EVENT_OBJECT_ADD, 1, LOCAL_FAULT_DELAY, 500);
  LocalFaultEventWhere([](const WORLD_EVENT &e) { return e.Object.X == 400; }, 1, LOCAL_FAULT_DROP);
  std::vector<int> ids;
  for (int i = 0; i < 5; i++) {
    WORLD_OBJECT o = LocalObjectMake("tree.rwx", 100 * i, 0, 0);
    ASSERT_EQ(0, LocalAvatarBuild(builder, &o));
    ids.push_back(o.Id);
  }
  // One millisecond short of the delay, so object 2 is the one event still queued.
  vw_wait(499);
  EXPECT_EQ(1, LocalQueuedCount());
  ASSERT_EQ(3u, mSeen.size());
  EXPECT_EQ(ids[1], mSeen[0].Id);
  EXPECT_EQ(ids[1], mSeen[1].Id);
  // The later object 3 arrives before the delayed object 2: a delay holds back its own event and
  // not the queue behind it.
  EXPECT_EQ(ids[3], mSeen[2].Id);
  vw_wait(1);
  ASSERT_EQ(4u, mSeen.size());
  EXPECT_EQ(ids[2], mSeen[3].Id);
  EXPECT_EQ(0, LocalQueuedCount());
  EXPECT_EQ(5u, LocalObjectsAll().size()) << "faults touch only what the bot receives";
}

TEST_F(SdkLocalTest, MessagesReachTheTargetAvatar) {
  BotIn();
  int visitor = LocalAvatarEnter(103);
  vw_bool_set(VW_CONSOLE_BOLD, 0);
  vw_bool_set(VW_CONSOLE_ITALICS, 0);
  // Three different values, so that swapped colour channels would show.
  vw_int_set(VW_CONSOLE_RED, 0x12);
  vw_int_set(VW_CONSOLE_GREEN, 0x34);
  vw_int_set(VW_CONSOLE_BLUE, 0x56);
  vw_string_set(VW_CONSOLE_MESSAGE, "Terrain editing enabled");
  EXPECT_EQ(0, vw_console_message(visitor));
  EXPECT_EQ(0, vw_whisper(visitor, "psst"));
  EXPECT_EQ(0, vw_url_send(visitor, "http://help.example/", "vw_3d"));
  vw_string_set(VW_SOUND_NAME, "http://sounds.example/moo.wav");
  EXPECT_EQ(0, vw_noise(visitor));
  EXPECT_EQ(0, vw_say("hello all"));
  EXPECT_EQ(VW_RC_NO_SUCH_SESSION, vw_console_message(visitor + 1000));

  std::vector<WORLD_EVENT> got = LocalAvatarReceived(visitor);
  // The message to the unknown session leaves no trace here. The fifth entry is the say, which
  // goes to everyone and not to a chosen avatar.
  ASSERT_EQ(5u, got.size());
  EXPECT_EQ(WORLD_EVENT_CONSOLE, got[0].Kind);
  EXPECT_EQ(0x34, got[0].Message.Green);
  EXPECT_EQ((std::vector<std::string>{"Terrain editing enabled"}), LocalAvatarConsoleTexts(visitor));
  EXPECT_EQ(WORLD_EVENT_WHISPER, got[1].Kind);
  EXPECT_EQ("psst", got[1].Message.Text);
  EXPECT_EQ(WORLD_EVENT_URL, got[2].Kind);
  EXPECT_EQ("vw_3d", got[2].Message.Target);
  EXPECT_EQ(WORLD_EVENT_NOISE, got[3].Kind);
  EXPECT_EQ("http://sounds.example/moo.wav", got[3].Message.Text);
  EXPECT_EQ(WORLD_EVENT_CHAT, got[4].Kind);
  EXPECT_EQ("[Tolvane]", got[4].Message.SenderName);

  // Chat, clicks and selections of avatars reach the bot with the avatar's session.
  WORLD_OBJECT o = LocalObjectMake("terrain.rwx", 0, 0, 0);
  ASSERT_EQ(0, LocalAvatarBuild(visitor, &o));
  vw_wait(0);
  mSeen.clear();
  ASSERT_EQ(0, LocalAvatarSay(visitor, "t:begin"));
  vw_wait(0);
  vw_string_set(VW_AVATAR_NAME, "");  // the click must name its avatar itself
  ASSERT_EQ(0, LocalAvatarClick(visitor, o.Id));
  ASSERT_EQ(0, LocalAvatarSelect(visitor, o.Id));
  vw_wait(0);
  ASSERT_EQ((std::vector<int>{VW_EVENT_CHAT, VW_EVENT_OBJECT_CLICK, VW_EVENT_OBJECT_SELECT}),
            SeenKinds());
  EXPECT_EQ(visitor, mSeen[0].ChatSession);
  EXPECT_EQ("t:begin", mSeen[0].Chat);
  EXPECT_EQ(visitor, mSeen[1].AvatarSession);
  EXPECT_EQ("Visitor", mSeen[1].AvatarName);
  EXPECT_EQ(o.Id, mSeen[1].Id);
  // The selection carries the object's model as well as the avatar.
  EXPECT_EQ("terrain.rwx", mSeen[2].Model);
  EXPECT_EQ("Visitor", mSeen[2].AvatarName);
}

TEST_F(SdkLocalTest, CitizenLookUpIgnoresCase) {
  BotIn();
  EXPECT_EQ(0, vw_citizen_attributes_by_name("bUILDER"));
  EXPECT_EQ(101, vw_int(VW_CITIZEN_NUMBER));
  // The name comes back as registered and not as typed in the query.
  EXPECT_STREQ("Builder", vw_string(VW_CITIZEN_NAME));
  EXPECT_EQ(VW_RC_UNKNOWN_CITIZEN, vw_citizen_attributes_by_name("nobody"));
}

}  // namespace
