// Seeded randomized editing on the in-process world: avatars, some with terrain editing enabled
// and some without, build markers on and off corners and turned, build over each other's, move
// and delete their own, walk about, run bulk hide, show, delete, detach and texture jobs, and
// type the chat commands (begin, end, hide, show, delete, detach, texture, seed, clickmode with
// clicks, stats, sessions, undo, redo, who, raise, lower, flatten, smooth, and a moderator's
// rollback of another user), while the world drops, duplicates and delays a share of the events
// the bot's requests cause, refuses a share of its requests, and now and then loses the
// connection. Once the faults stop and the world is quiet, the cache must agree with the world
// (tests/support/consistency.h), the history must tell true (replaying every corner's recorded
// changes gives the world's markers), and every job left awaiting confirmation with nothing more
// of its user's queued must have ended with its finished message to a user still present.
//
// The faults are those the bot is built to outlive: a lost or late cell answer and a lost delete
// confirmation are recovered by the 10-second re-issue, refused queries and loads likewise, and
// the connection drops only while nothing is on its way. Events of the users' own edits always
// arrive, since nothing could tell the bot of an edit it never heard.
//
// Seeds 1..1000 run by default; a failure prints its seed. One seed again, with every debug
// category traced into debug.log in the working folder:
//   env TOLVANE_SEED=1234 TOLVANE_DEBUG=1 build/tests/randomized_editing_test
// A longer run, seeds 1..N:
//   env TOLVANE_SEEDS=20000 build/tests/randomized_editing_test
// New kinds of user action go into kActions.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <climits>
#include <functional>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "config/language.h"
#include "config/settings.h"
#include "log/message_queue.h"
#include "main/main_loop.h"
#include "rights/rights_list.h"
#include "sdk/local/local_world.h"
#include "session/session_table.h"
#include "terrain/avatars.h"
#include "terrain/cache.h"
#include "terrain/cache_store.h"
#include "terrain/cell.h"
#include "terrain/object_events.h"
#include "terrain/requests/command_queue.h"
#include "terrain/requests/query_queue.h"
#include "terrain/requests/registry.h"
#include "terrain/world_events.h"
#include "tests/support/bot_reset.h"
#include "tests/support/bot_world.h"
#include "tests/support/consistency.h"
#include "tests/support/temp_folder.h"
#include "util/clock.h"
#include "util/str.h"
#include "vw_sdk.h"

namespace {

const int kWorldSize = 3;  // the users' corners reach the world's edge row and column
const int kArea = 3;      // users edit corners -kArea..kArea on both axes, so they meet often
const int kRounds = 14;   // rounds of user actions per seed
const int kUsers = 4;
const int kQuietTurns = 20000;

// One seed's run: the world, its users and what they asked for.
struct SeedRun {
  std::mt19937 Random;
  bool FaultsOn = true;
  struct User {
    int Citizen;
    int Session;
    bool Enabled;  // to be enabled by the test (without AlwaysEnableTerrain)
    bool Present;
  };
  std::vector<User> Users;
  // Jobs of (session, registry type) last seen awaiting confirmation with nothing of the user's
  // queued: the number of console messages the user had received by then (the finished message
  // must come after those), the oldest request's registration time, and whether it came.
  struct Job {
    size_t Messages;
    int32_t Oldest;
    bool Finished;
  };
  std::map<std::pair<int, int>, Job> Jobs;

  explicit SeedRun(unsigned seed) : Random(seed) {}
  int Below(int n) { return static_cast<int>(Random() % static_cast<unsigned>(n)); }
  int Between(int low, int high) { return low + Below(high - low + 1); }
  bool Chance(int percent) { return Below(100) < percent; }
};

std::string RandomDescription(SeedRun &run) {
  static const char *const fixed[] = {"", "hole", "HOLE", "abc", "12.7", "7,45"};
  static const char *const turns[] = {"", ",90", ",180", ",270"};
  if (run.Chance(20)) return fixed[run.Below(6)];
  return std::to_string(run.Between(0, 600)) + turns[run.Below(4)];
}

int RandomCorner(SeedRun &run) { return run.Between(-kArea, kArea) * 1000; }
int RandomSpot(SeedRun &run) { return run.Between(-kArea * 1000, kArea * 1000); }

WORLD_OBJECT RandomMarker(SeedRun &run, bool onCorner) {
  const int x = onCorner ? RandomCorner(run) : RandomSpot(run);
  const int z = onCorner ? RandomCorner(run) : RandomSpot(run);
  return LocalObjectMake(run.Chance(10) ? "TERRAIN.RWX" : "terrain.rwx", x,
                         run.Between(-500, 2000), z, RandomDescription(run),
                         run.Chance(15) ? "create visible no" : "");
}

std::vector<WORLD_OBJECT> MarkersOf(int citizen) {
  std::vector<WORLD_OBJECT> own;
  for (const WORLD_OBJECT &o : LocalObjectsAll())
    if (tolvane_test::ConsistencyIsMarker(o) && (citizen == 0 || o.Owner == citizen))
      own.push_back(o);
  return own;
}

// A bulk job starts only when every earlier one has ended. The bot sends one finished message
// for all of a user's work of a kind, when nothing of the user's is left; and a confirmation ends
// the oldest request of its corner whoever made it, so two users' jobs on one marker would leave
// the later one's request to a re-issue that finds nothing to do and sends no message.
bool JobsIdle() {
  return mTerrainCommandQueue.Count == 0 && TerrainCallbackGetCountExcept(CALLBACK_QUERY) == 0;
}

bool UserMayEdit(const SeedRun::User &user) {
  const STRUCT_AVATAR_SESSION *record = SessionTableGetSession(user.Session);
  return record != nullptr && record->TerrainEnabled && JobsIdle();
}

int UserCellX(const SeedRun::User &user) {
  return TerrainCoordToCell(SessionTableGetSession(user.Session)->X, true);
}
int UserCellZ(const SeedRun::User &user) {
  return TerrainCoordToCell(SessionTableGetSession(user.Session)->Z, true);
}

// The actions; each returns false when it did not apply (the run picks another).
struct ACTION {
  const char *Name;
  int Weight;
  bool (*Act)(SeedRun &run, SeedRun::User &user);
};

const ACTION kActions[] = {
    {"build on a corner", 6,
     [](SeedRun &run, SeedRun::User &user) {
       WORLD_OBJECT o = RandomMarker(run, true);
       return LocalAvatarBuild(user.Session, &o) == 0;
     }},
    {"build off a corner", 3,
     [](SeedRun &run, SeedRun::User &user) {
       WORLD_OBJECT o = RandomMarker(run, false);
       return LocalAvatarBuild(user.Session, &o) == 0;
     }},
    {"build turned", 2,
     [](SeedRun &run, SeedRun::User &user) {
       WORLD_OBJECT o = RandomMarker(run, true);
       (run.Chance(50) ? o.Yaw : run.Chance(50) ? o.Tilt : o.Roll) = run.Between(1, 3599);
       return LocalAvatarBuild(user.Session, &o) == 0;
     }},
    {"build over another marker", 3,
     [](SeedRun &run, SeedRun::User &user) {
       const std::vector<WORLD_OBJECT> all = MarkersOf(0);
       if (all.empty()) return false;
       const WORLD_OBJECT &target = all[run.Below(static_cast<int>(all.size()))];
       WORLD_OBJECT o = LocalObjectMake("terrain.rwx", target.X, run.Between(-500, 2000),
                                        target.Z, RandomDescription(run));
       return LocalAvatarBuild(user.Session, &o) == 0;
     }},
    {"build something else", 1,
     [](SeedRun &run, SeedRun::User &user) {
       // Not markers: another model, and the marker model with another type.
       WORLD_OBJECT o = RandomMarker(run, true);
       if (run.Chance(50))
         o.Model = "tree.rwx";
       else
         o.Type = 1;
       return LocalAvatarBuild(user.Session, &o) == 0;
     }},
    {"move an own marker", 4,
     [](SeedRun &run, SeedRun::User &user) {
       std::vector<WORLD_OBJECT> own = MarkersOf(user.Citizen);
       if (own.empty()) return false;
       WORLD_OBJECT o = own[run.Below(static_cast<int>(own.size()))];
       const bool onCorner = run.Chance(60);
       o.X = onCorner ? RandomCorner(run) : RandomSpot(run);
       o.Z = onCorner ? RandomCorner(run) : RandomSpot(run);
       if (run.Chance(30)) o.Y = run.Between(-500, 2000);
       if (run.Chance(20)) o.Yaw = run.Between(1, 3599);
       return LocalAvatarChange(user.Session, &o) == 0;
     }},
    {"delete an own marker", 4,
     [](SeedRun &run, SeedRun::User &user) {
       std::vector<WORLD_OBJECT> own = MarkersOf(user.Citizen);
       if (own.empty()) return false;
       return LocalAvatarDelete(user.Session, own[run.Below(static_cast<int>(own.size()))].Id) ==
              0;
     }},
    {"walk", 2,
     [](SeedRun &run, SeedRun::User &user) {
       return LocalAvatarMove(user.Session, RandomSpot(run), 0, RandomSpot(run)) == 0;
     }},
    {"show, hide, delete or detach around", 3,
     [](SeedRun &run, SeedRun::User &user) {
       if (!UserMayEdit(user)) return false;
       static const int kinds[] = {COMMAND_HIDE, COMMAND_SHOW, COMMAND_DELETE, COMMAND_DETACH};
       TerrainCacheMarkersShow(UserCellX(user), UserCellZ(user), user.Citizen, kinds[run.Below(4)],
                               2, user.Session, run.Chance(30));
       return true;
     }},
    {"texture around", 2,
     [](SeedRun &run, SeedRun::User &user) {
       if (!UserMayEdit(user)) return false;
       static const int rotations[] = {0, TERRAIN_ROTATION_90, TERRAIN_ROTATION_180,
                                       TERRAIN_ROTATION_270};
       TerrainCacheMarkersSetTexture(UserCellX(user), UserCellZ(user), user.Citizen, 2,
                                     user.Session, run.Chance(15), run.Between(0, 500),
                                     rotations[run.Below(4)]);
       return true;
     }},
    // The same work through the chat, as users type it: bulk jobs, seeds, clicks and the
    // switches, with the arguments that change what they select.
    {"chat a command", 4,
     [](SeedRun &run, SeedRun::User &user) {
       static const char *const lines[] = {
           "t:hide",       "t:show",      "t:delete",   "t:detach",     "t:hide ed",
           "t:show all",   "t:texture 7", "t:texture hole", "t:texture 12,90 all",
           "t:seed",       "t:stats",     "t:sessions", "t:begin",      "t:end",
           "t:undo",       "t:redo",      "t:undo 3",   "t:redo 2",     "t:who",
           "t:raise 40",   "t:lower 25",  "t:flatten",  "t:flatten 150", "t:smooth 2",
           "t:smooth all"};
       const char *line = lines[run.Below(static_cast<int>(sizeof lines / sizeof *lines))];
       // Work that queues commands waits for the jobs before it, as above.
       const bool switches = line[2] == 'b' || line[2] == 'e' || line[3] == 't';
       if (!switches && !UserMayEdit(user)) return false;
       return LocalAvatarSay(user.Session, line) == 0;
     }},
    // A moderator rolls another user's edits back: the preview, then the same line again.
    {"roll back another user", 2,
     [](SeedRun &run, SeedRun::User &user) {
       if (user.Citizen != 201 || !UserMayEdit(user)) return false;
       const int target = 202 + run.Below(kUsers - 1);
       static const char *const windows[] = {" all", " 10m all", " 1h all", ""};
       const std::string line =
           "t:rollback " + std::to_string(target) + windows[run.Below(4)];
       LocalAvatarSay(user.Session, line);
       return LocalAvatarSay(user.Session, line) == 0;
     }},
    {"click an own marker", 2,
     [](SeedRun &run, SeedRun::User &user) {
       if (!UserMayEdit(user)) return false;
       std::vector<WORLD_OBJECT> own = MarkersOf(user.Citizen);
       if (own.empty()) return false;
       static const char *const modes[] = {"t:clickmode hide", "t:clickmode show",
                                           "t:clickmode delete", "t:clickmode detach"};
       LocalAvatarSay(user.Session, modes[run.Below(4)]);
       return LocalAvatarClick(user.Session, own[run.Below(static_cast<int>(own.size()))].Id) == 0;
     }},
};

void UserAct(SeedRun &run, SeedRun::User &user) {
  int total = 0;
  for (const ACTION &a : kActions) total += a.Weight;
  for (int attempt = 0; attempt < 4; ++attempt) {
    int pick = run.Below(total);
    for (const ACTION &a : kActions) {
      if (pick < a.Weight) {
        if (a.Act(run, user)) return;
        break;
      }
      pick -= a.Weight;
    }
  }
}

// Without AlwaysEnableTerrain the chosen users are enabled as the begin command will do it;
// their records are new after every reconnection.
void UsersEnable(SeedRun &run) {
  for (const SeedRun::User &user : run.Users) {
    STRUCT_AVATAR_SESSION *record = SessionTableGetSession(user.Session);
    if (!user.Present || !user.Enabled || record == nullptr || record->TerrainEnabled) continue;
    SessionTableTerrainEnabledSet(record, true);
  }
}

bool JobFinishedSince(int session, int type, size_t first) {
  static const std::map<int, LANGUAGE_TEXT> finished = {
      {CALLBACK_SHOWHIDE, LANG_MESSAGES_SHOW_HIDE_FINISHED_MESSAGE},
      {CALLBACK_DELETE, LANG_MESSAGES_DELETE_FINISHED_MESSAGE},
      {CALLBACK_DETACH, LANG_MESSAGES_DETACH_FINISHED_MESSAGE},
      {CALLBACK_TEXTURE, LANG_MESSAGES_TEXTURE_FINISHED_MESSAGE}};
  const std::string wanted = LanguageText(finished.at(type));
  // An undo, redo or rollback restores markers through the same requests and ends with its own
  // message, its text followed by the counts.
  const std::string undone = LanguageText(LANG_X_MESSAGES_UNDO_FINISHED_MESSAGE);
  const std::string redone = LanguageText(LANG_X_MESSAGES_REDO_FINISHED_MESSAGE);
  const std::string rolledBack = LanguageText(LANG_X_ROLLBACK_FINISHED_MESSAGE);
  // A shaping job's height changes go as texture requests and end with the shaping text.
  const std::string shaped = LanguageText(LANG_X_SHAPE_FINISHED_MESSAGE);
  const std::vector<std::string> texts = LocalAvatarConsoleTexts(session);
  for (size_t i = first; i < texts.size(); ++i) {
    const std::string &text = texts[i];
    if (text.size() >= wanted.size() &&
        text.compare(text.size() - wanted.size(), wanted.size(), wanted) == 0)
      return true;
    if (text.find(undone) != std::string::npos || text.find(redone) != std::string::npos ||
        text.find(rolledBack) != std::string::npos || text.find(shaped) != std::string::npos)
      return true;
  }
  return false;
}

// Notes, after a turn, every job of which only requests awaiting confirmation are left (a short
// list): the last confirmation must bring the finished message. While some of a user's commands
// are queued nothing is promised, since a command that finds nothing to do (its marker gone or
// already as asked) sends no request and no message; the same holds for a request the 10-second
// rule or a lost connection sends again, so such a promise waits for the request's next
// registration.
void JobsNote(SeedRun &run) {
  for (auto job = run.Jobs.begin(); job != run.Jobs.end();) {
    SeedRun::Job &j = job->second;
    const int session = job->first.first;
    if (!j.Finished) j.Finished = JobFinishedSince(session, job->first.second, j.Messages);
    const bool resent = TimeNow() - j.Oldest > CALLBACK_STALE_SECONDS ||
                        TerrainCommandQueueNumberSessionBool(session);
    if (!j.Finished && resent)
      job = run.Jobs.erase(job);
    else
      ++job;
  }
  std::map<std::pair<int, int>, int32_t> open;
  for (const STRUCT_TERRAIN_CALLBACK *e = mTerrainCallbacks.Head; e != nullptr; e = e->next) {
    if (e->Type == CALLBACK_QUERY || e->Type == CALLBACK_BORKED) continue;
    if (TerrainCommandQueueNumberSessionBool(e->Session)) continue;
    auto key = std::make_pair(e->Session, e->Type);
    open[key] = open.count(key) != 0 ? std::min(open[key], e->Time) : e->Time;
  }
  for (const auto &o : open)
    run.Jobs[o.first] =
        SeedRun::Job{LocalAvatarConsoleTexts(o.first.first).size(), o.second, false};
}

void Turn(SeedRun &run) {
  MainLoopTick();
  JobsNote(run);
}

// The next delete the bot sends is refused, when it is sure to be a queued delete command: the
// head of the command queue deletes a marker, nothing is on its way and nothing awaits
// confirmation, so the next turn sends it before any event can make the bot delete on its own.
// A delete the bot makes while handling an event is never sent again, so refusing one of those
// would leave two markers on a corner for good.
void RefuseNextQueuedDelete(SeedRun &run) {
  const STRUCT_TERRAIN_COMMAND *head = TerrainCommandQueueNext();
  if (head == nullptr || (head->Kind != COMMAND_DELETE && head->Kind != COMMAND_DETACH)) return;
  if (LocalQueuedCount() != 0 || mTerrainCallbacks.Count != 0 || !run.Chance(30)) return;
  STRUCT_TERRAIN_MARKER marker;
  if (TerrainCacheMarkerGet(&marker, head->CellX, head->CellZ, -1) == -1 || marker.CellID == 0)
    return;
  LocalFaultRequest(LOCAL_REQUEST_OBJECT_DELETE, 1, VW_RC_REFUSED);
}

// Loses the connection while nothing is on its way (what was would be lost with it, and the
// bot could not learn of a user's edit it never heard), waits a while, and lets it back.
void ConnectionBlink(SeedRun &run) {
  for (int i = 0; i < 20 && LocalQueuedCount() != 0; ++i) vw_wait(0);
  if (LocalQueuedCount() != 0) return;
  LocalConnectionDrop();
  for (int i = run.Between(1, 60); i > 0; --i) Turn(run);
  LocalConnectionRestore();
  for (int i = 0; i < 200 && WorldState != WORLD_STATE_CONNECTED; ++i) Turn(run);
}

// True for the delete event of the delete the command queue is sending: its loss is mended by
// the 10-second rule. The bot's other deletes are not sent again, and the delete half of a
// change leaves its object in the world; losing those would leave the cache wrong for good.
bool QueuedDeleteConfirmation(const WORLD_EVENT &e) {
  const STRUCT_TERRAIN_COMMAND *head = TerrainCommandQueueNext();
  if (e.Kind != WORLD_EVENT_OBJECT_DELETE || e.Session != vw_session() || head == nullptr ||
      (head->Kind != COMMAND_DELETE && head->Kind != COMMAND_DETACH) ||
      WorldObjectFind(LocalUniverse(), LocalWorldName(), e.Object.Id) != nullptr)
    return false;
  STRUCT_TERRAIN_MARKER marker;
  return TerrainCacheMarkerGet(&marker, head->CellX, head->CellZ, -1) != -1 &&
         marker.GlobalID == static_cast<uint32_t>(e.Object.Id);
}

// The fault rules: each picks its share of the events while the faults are on.
void FaultsInstall(SeedRun &run) {
  LocalFaultEventWhere(
      [&run](const WORLD_EVENT &e) {
        const bool lossy = e.Kind == WORLD_EVENT_CELL_BEGIN || e.Kind == WORLD_EVENT_CELL_END ||
                           QueuedDeleteConfirmation(e);
        return run.FaultsOn && lossy && run.Chance(8);
      },
      INT_MAX, LOCAL_FAULT_DROP);
  LocalFaultEventWhere(
      [&run](const WORLD_EVENT &e) {
        const bool any = e.Kind == WORLD_EVENT_CELL_BEGIN || e.Kind == WORLD_EVENT_CELL_OBJECT ||
                         e.Kind == WORLD_EVENT_CELL_END || e.Kind == WORLD_EVENT_OBJECT_ADD ||
                         e.Kind == WORLD_EVENT_OBJECT_DELETE;
        return run.FaultsOn && any && run.Chance(8);
      },
      INT_MAX, LOCAL_FAULT_DUPLICATE);
  // Late cell ends, by odd amounts so that they never land inside another cell's answer.
  for (int delay : {25, 475, 1225, 4975}) {
    LocalFaultEventWhere(
        [&run](const WORLD_EVENT &e) {
          return run.FaultsOn && e.Kind == WORLD_EVENT_CELL_END && run.Chance(4);
        },
        INT_MAX, LOCAL_FAULT_DELAY, delay);
  }
}

class RandomizedEditingTest : public ::testing::Test {
 protected:
  tolvane_test::TempFolder folder_{"randomized_editing"};

  void TearDown() override { tolvane_test::BotStateReset(); }

  // One seed from an empty world to the final check; "" when it held. The bot's tables start as
  // at process start: what one seed left must not reach the next.
  std::string RunSeed(unsigned seed) {
    tolvane_test::BotStateReset();
    tolvane_test::FreshWorldWithActionLog(folder_.Path());
    SeedRun run(seed);
    if (getenv("TOLVANE_DEBUG") != nullptr) mSettings.DebugMask = 0xFFFFFFFFu;
    mSettings.MaxQueries = 5;
    mSettings.MaxCommands = 5;
    mSettings.DefaultHeight = -10;
    mSettings.DefaultTexture = 0;
    mSettings.TerrainMin = 0;
    mSettings.TerrainMax = 500;
    mSettings.WarnTime = 100000;
    mSettings.DisableTime = 100000;
    mSettings.FloodCommands = 1000000;  // chatting users are never ejected here
    // A fresh history for each seed: the users undo and redo, and the history must tell true.
    const std::string history = folder_.Path() + "/history.db";
    for (const char *end : {"", "-wal", "-shm"}) remove((history + end).c_str());
    StrCopy(mSettings.HistoryFile, history.c_str(), sizeof mSettings.HistoryFile);
    // The bot learns the world in the background while the users edit and the faults fall.
    mSettings.LearnWorld = true;
    RightsListParse("*", mTerrainRights);
    mSettings.AlwaysEnableTerrain = run.Chance(30);
    mSettings.UseSectorBox = run.Chance(20);

    LocalCitizenAdd(100, "Tolvane", "secret");
    LocalWorldAdd("demo", kWorldSize);
    LocalCaretakerAdd("demo", 100);
    for (int i = 0; i < kUsers; ++i) {
      const int citizen = 201 + i;
      LocalCitizenAdd(citizen, "User" + std::to_string(i), "pw");
      LocalRightGrant("demo", citizen, VW_RIGHT_TERRAIN);
    }
    // The first user moderates: it may roll back the others' edits.
    LocalRightGrant("demo", 201, VW_RIGHT_OTHER_MARKERS);
    tolvane_test::StartupWorldEnter("demo");
    if (::testing::Test::HasFatalFailure()) return "the bot did not enter";
    for (int i = 0; i < 50 && WorldState != WORLD_STATE_CONNECTED; ++i) MainLoopTick();
    if (WorldState != WORLD_STATE_CONNECTED) return "the bot was not admitted";
    for (int i = 0; i < kUsers; ++i) {
      const int citizen = 201 + i;
      const int session = LocalAvatarEnter(citizen, "", RandomSpot(run), 0, RandomSpot(run));
      if (session <= 0) return "user " + std::to_string(citizen) + " could not enter";
      run.Users.push_back(SeedRun::User{citizen, session, i == 0 || run.Chance(60), true});
    }
    FaultsInstall(run);

    for (int round = 0; round < kRounds; ++round) {
      if (run.Chance(30)) LocalFaultRequest(LOCAL_REQUEST_CELL_QUERY, run.Between(1, 3),
                                            VW_RC_REFUSED);
      if (run.Chance(20)) LocalFaultRequest(LOCAL_REQUEST_OBJECT_LOAD, 1, VW_RC_REFUSED);
      UsersEnable(run);
      for (SeedRun::User &user : run.Users) {
        if (!user.Present) continue;
        if (run.Chance(2) && round > 0) {
          user.Present = LocalAvatarLeave(user.Session) != 0;
          continue;
        }
        for (int n = run.Between(1, 2); n > 0; --n) UserAct(run, user);
      }
      for (int turns = run.Between(0, 12); turns > 0; --turns) {
        RefuseNextQueuedDelete(run);
        Turn(run);
      }
      if (run.Chance(8)) ConnectionBlink(run);
    }

    run.FaultsOn = false;
    // Long enough for every late answer and every re-issue the faults called for.
    int turns = -1;
    for (int i = 0; i < kQuietTurns && turns < 0; i += 50) {
      turns = tolvane_test::WorldRunUntilQuiet(50);
      JobsNote(run);
    }
    if (turns < 0) {
      return "not quiet: " + std::to_string(LocalQueuedCount()) + " on the way, " +
             std::to_string(mTerrainCallbacks.Count) + " pending, " +
             std::to_string(mTerrainCellQueue.Count) + " cells and " +
             std::to_string(mTerrainCommandQueue.Count) + " commands queued";
    }
    const std::string difference =
        tolvane_test::ConsistencyCheck(tolvane_test::ConsistencyViewLocal());
    if (!difference.empty()) return difference;
    const std::string told = tolvane_test::HistoryReplayCheck(LocalObjectsAll());
    if (!told.empty()) return "history: " + told;
    return JobsEnded(run);
  }

  // Every job promised a finished message got it, where its user is still there to read it.
  static std::string JobsEnded(const SeedRun &run) {
    for (const auto &job : run.Jobs) {
      const int session = job.first.first;
      if (job.second.Finished || !LocalAvatarInWorld(session) ||
          JobFinishedSince(session, job.first.second, job.second.Messages))
        continue;
      return "session " + std::to_string(session) + " got no finished message for its job of type " +
             std::to_string(job.first.second);
    }
    return "";
  }
};

// The checker itself: from a view in which world and cache agree, each single difference is the
// one reported, naming its corner.
TEST(ConsistencyCheckTest, ReportsEachDifferenceWithItsCorner) {
  mSettings.TerrainMin = 0;
  mSettings.TerrainMax = 500;
  mSettings.DefaultTexture = 0;
  const auto agreeing = [] {
    tolvane_test::CONSISTENCY_VIEW view;
    WORLD_OBJECT marker = LocalObjectMake("Terrain.RWX", 2000, 150, -3000, "7,90");
    marker.Id = 9;
    marker.Number = 4;
    marker.Owner = 201;
    view.Objects = {marker, LocalObjectMake("tree.rwx", 2300, 0, -3000)};
    view.Corner = [](int x, int z) {
      WORLD_CORNER corner;
      if (x == 2 && z == -3) corner = WORLD_CORNER{150, 7 | TERRAIN_ROTATION_90};
      return corner;
    };
    STRUCT_TERRAIN_CACHE_X cell{};
    cell.Valid = true;
    cell.CoordX = 2;
    cell.CellID = 4;
    cell.TextureWord = 7 | TERRAIN_ROTATION_90;
    cell.Height = 150;
    cell.Owner = 201;
    cell.Visible = true;
    cell.GlobalID = 9;
    STRUCT_TERRAIN_CACHE_X empty{};
    empty.CoordX = 5;
    view.Cells = {{-3, cell}, {1, empty}};
    view.MarkerCount = 1;
    return view;
  };
  ASSERT_EQ(tolvane_test::ConsistencyCheck(agreeing()), "");

  const struct {
    const char *what;
    std::function<void(tolvane_test::CONSISTENCY_VIEW &)> change;
    const char *expected;  // the start of the text
  } cases[] = {
      {"left off its corner", [](auto &v) { v.Objects[0].X = 2400; },
       "corner (2, -3): marker [[9]] left off the corner"},
      {"left turned", [](auto &v) { v.Objects[0].Roll = 10; }, "corner (2, -3): marker [[9]] left turned"},
      {"unreadable description", [](auto &v) { v.Objects[0].Description = "abc"; },
       "corner (2, -3): marker [[9]] left with the description"},
      {"a second marker", [](auto &v) { v.Objects.push_back(v.Objects[0]); v.Objects[2].Id = 12; },
       "corner (2, -3): 2 markers: [[9]] [[12]]"},
      {"terrain height", [](auto &v) { v.Corner = [](int, int) { return WORLD_CORNER{-10, 0}; }; },
       "corner (2, -3): terrain -10/0"},
      {"not cached", [](auto &v) { v.Cells.erase(v.Cells.begin()); },
       "corner (2, -3): marker [[9]] not in the cache"},
      {"cached as empty", [](auto &v) { v.Cells[0].Cell.CellID = 0; },
       "corner (2, -3): marker [[9]] not in the cache"},
      {"another object cached", [](auto &v) { v.Cells[0].Cell.GlobalID = 8; },
       "corner (2, -3): cache holds [[8]]"},
      {"object number", [](auto &v) { v.Cells[0].Cell.CellID = 3; }, "corner (2, -3): cache holds"},
      {"owner", [](auto &v) { v.Cells[0].Cell.Owner = 202; }, "corner (2, -3): cache holds"},
      {"cached height", [](auto &v) { v.Cells[0].Cell.Height = 151; }, "corner (2, -3): cache holds"},
      {"cached texture", [](auto &v) { v.Cells[0].Cell.TextureWord = 7; },
       "corner (2, -3): cache holds"},
      {"visibility", [](auto &v) { v.Objects[0].Action = "create visible no"; },
       "corner (2, -3): cache holds"},
      {"a cached marker gone from the world",
       [](auto &v) { v.Cells[1].Cell.CellID = 2; v.Cells[1].Cell.GlobalID = 30; },
       "corner (5, 1): cache holds [[30]], the world no marker"},
      {"marker count", [](auto &v) { v.MarkerCount = 2; }, "marker count 2, the world holds 1"},
  };
  for (const auto &c : cases) {
    tolvane_test::CONSISTENCY_VIEW view = agreeing();
    c.change(view);
    const std::string difference = tolvane_test::ConsistencyCheck(view);
    EXPECT_EQ(difference.rfind(c.expected, 0), 0u) << c.what << ": " << difference;
  }
  // Not markers: another type, another model.
  tolvane_test::CONSISTENCY_VIEW view = agreeing();
  view.Objects.push_back(view.Objects[0]);
  view.Objects.back().Type = 1;
  view.Objects.back().X = 2400;
  EXPECT_EQ(tolvane_test::ConsistencyCheck(view), "");
}

TEST_F(RandomizedEditingTest, CacheAgreesWithTheWorldOnceQuiet) {
  ASSERT_FALSE(folder_.Path().empty());
  StrCopy(mSettings.LanguageFilename, tolvane_test::SourceDataPath("english.xml").c_str(),
          sizeof mSettings.LanguageFilename);
  ASSERT_TRUE(LanguageFileLoad(mSettings.LanguageFilename)) << "set TOLVANE_SOURCE_DIR to the source tree";

  std::vector<unsigned> seeds;
  if (const char *one = getenv("TOLVANE_SEED")) {
    seeds.push_back(static_cast<unsigned>(strtoul(one, nullptr, 10)));
  } else {
    const char *count = getenv("TOLVANE_SEEDS");
    const unsigned n = count != nullptr ? static_cast<unsigned>(strtoul(count, nullptr, 10)) : 1000;
    for (unsigned s = 1; s <= n; ++s) seeds.push_back(s);
  }
  for (unsigned seed : seeds) {
    const std::string difference = RunSeed(seed);
    EXPECT_EQ(difference, "") << "seed " << seed << " (replay: env TOLVANE_SEED=" << seed
                              << " build/tests/randomized_editing_test)";
  }
}

}  // namespace
