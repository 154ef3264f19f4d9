// Saved state: objects and terrain survive a restart of the server with the same state file, the
// universe file's starting content is used only for a new file, and global numbers handed out
// before a restart (even of objects deleted since) are never handed out again.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "worldsim/server/server.h"

namespace {

class WorldsimServerStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/worldsim_state_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    mDir = pattern;
    std::ofstream(mDir + "/universe.json") << R"({
      "citizens": [{"number": 100, "name": "Tolvane", "password": "pw100"},
                   {"number": 101, "name": "Builder", "password": "pw101"}],
      "worlds": [{"name": "demo", "size": 8, "caretakers": [100],
                  "objects": [{"x": 1000, "z": 1000, "model": "start.rwx", "owner": 101}],
                  "terrain": [{"cell_x": 2, "cell_z": 2, "height": 77, "texture": 1}]}]})";
    mOptions.Universe = mDir + "/universe.json";
    mOptions.State = mDir + "/state.sqlite";
    mOptions.Quiet = true;
  }
  void TearDown() override {
    for (const char *name : {"/universe.json", "/state.sqlite", "/state.sqlite-wal",
                             "/state.sqlite-shm"}) {
      std::remove((mDir + name).c_str());
    }
    rmdir(mDir.c_str());
  }

  SERVER *Start() {
    std::string error;
    SERVER *server = ServerCreate(mOptions, &error);
    EXPECT_NE(nullptr, server) << error;
    return server;
  }

  // A caretaker's session in the world, acting straight on the model.
  static int Enter(SERVER *server) {
    WORLD_LOGIN login;
    login.Kind = WORLD_SESSION_BOT;
    login.Citizen = 100;
    login.Password = "pw100";
    int session = 0;
    EXPECT_EQ(VW_RC_SUCCESS, WorldSessionLogin(ServerUniverse(server), login, &session));
    EXPECT_EQ(VW_RC_SUCCESS,
              WorldSessionEnter(ServerUniverse(server), session, "demo", 0, 0, 0, 0, true));
    return session;
  }

  static WORLD_OBJECT Build(SERVER *server, int session, int x, const char *model) {
    WORLD_OBJECT o;
    o.X = x;
    o.Y = 250;
    o.Z = -3000;
    o.Yaw = 900;
    o.Model = model;
    o.Description = "3,90";
    o.Action = "create visible no";
    o.Data = std::string("\x01\x00", 2);
    EXPECT_EQ(VW_RC_SUCCESS, WorldObjectLoad(ServerUniverse(server), session, &o));
    return o;
  }

  std::string mDir;
  SERVER_OPTIONS mOptions;
};

TEST_F(WorldsimServerStateTest, ObjectsTerrainAndNumbersSurviveARestart) {
  SERVER *server = Start();
  ASSERT_NE(nullptr, server);
  WORLD_UNIVERSE *u = ServerUniverse(server);
  ASSERT_EQ(1u, WorldObjectsAll(u, "demo").size());  // the starting object
  int session = Enter(server);
  WORLD_OBJECT kept = Build(server, session, 3000, "terrain.rwx");
  WORLD_OBJECT moved = Build(server, session, 4000, "terrain.rwx");
  WORLD_OBJECT last = Build(server, session, 5000, "tree.rwx");
  moved.X = -7000;
  ASSERT_EQ(VW_RC_SUCCESS, WorldObjectChange(u, session, &moved));
  ASSERT_EQ(VW_RC_SUCCESS, WorldObjectDelete(u, session, last.Id));
  ASSERT_EQ(VW_RC_SUCCESS, WorldObjectDelete(u, session, 1));  // the starting object too
  int heights[] = {120, -30};
  ASSERT_EQ(VW_RC_SUCCESS, WorldTerrainSet(u, session, -1, 4, 2, 0x4005, heights));
  ServerDestroy(server);

  server = Start();
  ASSERT_NE(nullptr, server);
  u = ServerUniverse(server);
  std::vector<WORLD_OBJECT> objects = WorldObjectsAll(u, "demo");
  ASSERT_EQ(2u, objects.size()) << "the deleted starting object must not come back";
  const WORLD_OBJECT *k = WorldObjectFind(u, "demo", kept.Id);
  ASSERT_NE(nullptr, k);
  EXPECT_EQ(kept.Number, k->Number);
  EXPECT_EQ(250, k->Y);
  EXPECT_EQ(900, k->Yaw);
  EXPECT_EQ("3,90", k->Description);
  EXPECT_EQ("create visible no", k->Action);
  EXPECT_EQ(100, k->Owner);
  EXPECT_EQ(kept.Timestamp, k->Timestamp);
  EXPECT_EQ(std::string("\x01\x00", 2), k->Data);
  const WORLD_OBJECT *m = WorldObjectFind(u, "demo", moved.Id);
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(-7000, m->X);
  EXPECT_EQ(1u, WorldCellObjects(u, "demo", -7, -3).size());
  EXPECT_EQ(120, WorldTerrainGet(u, "demo", -1, 4).Height);
  EXPECT_EQ(-30, WorldTerrainGet(u, "demo", 0, 4).Height);
  EXPECT_EQ(0x4005, WorldTerrainGet(u, "demo", 0, 4).Texture);
  EXPECT_EQ(77, WorldTerrainGet(u, "demo", 2, 2).Height);  // starting terrain, saved at first run

  // The deleted object held the highest number: a new build must not get it again.
  session = Enter(server);
  WORLD_OBJECT fresh = Build(server, session, 6000, "terrain.rwx");
  EXPECT_GT(fresh.Id, last.Id);
  // Only the caretaker's avatar is there: the stand-in used to keep the numbers left no trace.
  EXPECT_EQ(1u, WorldAvatars(u, "demo").size());
  EXPECT_EQ(3u, WorldObjectsAll(u, "demo").size());
  ServerDestroy(server);

  // A third start sees the build of the second.
  server = Start();
  ASSERT_NE(nullptr, server);
  EXPECT_NE(nullptr, WorldObjectFind(ServerUniverse(server), "demo", fresh.Id));
  ServerDestroy(server);
}

TEST_F(WorldsimServerStateTest, AnUnusableStateFileIsNamed) {
  mOptions.State = mDir + "/missing-folder/state.sqlite";
  std::string error;
  EXPECT_EQ(nullptr, ServerCreate(mOptions, &error));
  EXPECT_NE(std::string::npos, error.find("missing-folder/state.sqlite")) << error;

  // A file another server holds is refused, not shared: two worlds would overwrite each other.
  mOptions.State = mDir + "/state.sqlite";
  SERVER *first = Start();
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(nullptr, ServerCreate(mOptions, &error));
  EXPECT_NE(std::string::npos, error.find("locked")) << error;
  ServerDestroy(first);
  SERVER *again = Start();  // free again once the first has stopped
  EXPECT_NE(nullptr, again);
  ServerDestroy(again);
  std::remove((mDir + "/state.sqlite").c_str());
  std::remove((mDir + "/state.sqlite-wal").c_str());

  std::ofstream(mDir + "/state.sqlite") << "this is not a database, only some text\n";
  mOptions.State = mDir + "/state.sqlite";
  EXPECT_EQ(nullptr, ServerCreate(mOptions, &error));
  EXPECT_NE(std::string::npos, error.find("state.sqlite")) << error;
}

}  // namespace
