// Fuzz target: chat lines from a user who may edit terrain, through the bot's chat handler on the
// in-process world. Each input is split into lines at newlines; every line is heard as Alice's
// chat, and after each one the bot must have answered only Alice, and its command queue may hold
// only commands of Alice's for corners where the cache holds one of her markers: Alice has the
// world's terrain right but not the right over other citizens' markers, so nothing of Bob's, who
// has markers around her too, may ever be selected.
//
// The world is made once: the bot in "demo", Alice and Bob with terrain editing on and markers
// near Alice and far away. Between inputs the queues are emptied and Alice's record is put back,
// which is all a chat line can change: the world's own state is held still by refusing the
// bot's object loads, page sends and noises, and no turn of the loop runs, so nothing queued is
// ever sent.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "commands/chat.h"
#include "config/language.h"
#include "config/settings.h"
#include "log/message_queue.h"
#include "main/main_loop.h"
#include "main/startup.h"
#include "sdk/local/local_world.h"
#include "session/session_table.h"
#include "session/terrain_session.h"
#include "terrain/avatars.h"
#include "terrain/cache_store.h"
#include "terrain/cell.h"
#include "terrain/requests/command_queue.h"
#include "terrain/requests/query_queue.h"
#include "terrain/requests/registry.h"
#include "terrain/world_events.h"
#include "tests/fuzz/fuzz_folder.h"
#include "util/clock.h"
#include "util/str.h"
#include "vw_sdk.h"

namespace {

// The command words; every other text reads as missing, which the replies survive.
const char *const kLanguage =
    "<XmlConfigFile version=\"2\"><section name=\"tolvane\">"
    "<param type=\"integer\" name=\"version\">3</param></section><section name=\"commands\">"
    "<param type=\"string\" name=\"begin\">begin</param>"
    "<param type=\"string\" name=\"end\">end</param>"
    "<param type=\"string\" name=\"show\">show</param>"
    "<param type=\"string\" name=\"hide\">hide</param>"
    "<param type=\"string\" name=\"delete\">delete</param>"
    "<param type=\"string\" name=\"detach\">detach</param>"
    "<param type=\"string\" name=\"seed\">seed</param>"
    "<param type=\"string\" name=\"texture\">texture</param>"
    "<param type=\"string\" name=\"clickmode\">clickmode</param>"
    "<param type=\"string\" name=\"stats\">stats</param>"
    "<param type=\"string\" name=\"version\">version</param>"
    "<param type=\"string\" name=\"sessions\">sessions</param>"
    "<param type=\"string\" name=\"help\">help</param>"
    "<param type=\"string\" name=\"all\">all</param>"
    "<param type=\"string\" name=\"ed\">ed</param>"
    "</section></XmlConfigFile>";

// Defaults for every other setting; the action and debug logs off.
const char *const kSettings =
    "<XmlConfigFile version=\"2\"><section name=\"World\">"
    "<param type=\"string\" name=\"LanguageFilename\">lang.xml</param>"
    "<param type=\"integer\" name=\"WarnTime\">1000000</param>"
    "<param type=\"integer\" name=\"DisableTime\">1000000</param>"
    "</section></XmlConfigFile>";

const int kAlice = 101;
const int kBob = 102;
const int kMaxLines = 40;

struct FuzzWorld {
  int Alice = 0;
  int Bob = 0;
  int Enabled = 0;  // EnabledSessionCount once both began
};

void Build(int session, int x, int y, int z, const char *description) {
  WORLD_OBJECT marker = LocalObjectMake("terrain.rwx", x, y, z, description);
  if (LocalAvatarBuild(session, &marker) != 0) std::abort();
}

bool Quiet() {
  return mTerrainCellQueue.Count == 0 && mTerrainCommandQueue.Count == 0 &&
         mTerrainCallbacks.Count == 0 && LocalQueuedCount() == 0;
}

FuzzWorld WorldMake() {
  tolvane_fuzz::FuzzFolderEnter("chat");
  if (!tolvane_fuzz::FuzzWriteFile("tolvane.xml", kSettings, std::strlen(kSettings)) ||
      !tolvane_fuzz::FuzzWriteFile("lang.xml", kLanguage, std::strlen(kLanguage)) ||
      !SettingsLoad(mLoginSettings) || std::strcmp(LanguageText(LANG_COMMANDS_ED), "ed") != 0)
    std::abort();
  tolvane_fuzz::FuzzFolderLeave();

  LocalWorldReset();
  ClockSetSource(LocalClockNow);
  LocalCitizenAdd(100, "Tolvane", "secret");
  LocalCitizenAdd(kAlice, "Alice", "alice");
  LocalCitizenAdd(kBob, "Bob", "bob");
  LocalWorldAdd("demo", 10);
  LocalCaretakerAdd("demo", 100);
  LocalRightGrant("demo", kAlice, VW_RIGHT_TERRAIN);
  LocalRightGrant("demo", kBob, VW_RIGHT_TERRAIN);

  if (vw_init(VW_BUILD) != 0) std::abort();
  StrCopy(mLoginSettings.World, "demo", sizeof mLoginSettings.World);
  StrCopy(mLoginSettings.PrivilegePassword, "secret", sizeof mLoginSettings.PrivilegePassword);
  mLoginSettings.CitizenNumber = 100;
  MainWorldEnter();
  for (int i = 0; i < 20 && WorldState != WORLD_STATE_CONNECTED; ++i) MainLoopTick();
  if (WorldState != WORLD_STATE_CONNECTED) std::abort();

  FuzzWorld world;
  world.Alice = LocalAvatarEnter(kAlice, "", 500, 250, 500);
  world.Bob = LocalAvatarEnter(kBob, "", 500, 0, 500);
  MainLoopTick();
  for (int session : {world.Alice, world.Bob}) {
    STRUCT_AVATAR_SESSION *record = SessionTableGetSession(session);
    if (record == nullptr || !TerrainAvatarEnable(record, true)) std::abort();
  }
  Build(world.Alice, 0, 110, 0, "5");
  Build(world.Alice, 1000, 120, 0, "7,90");
  Build(world.Alice, -2000, 130, 1000, "hole");
  Build(world.Alice, 8000, 140, 8000, "9");
  Build(world.Bob, 1000, 210, 1000, "3");
  Build(world.Bob, -1000, 220, -1000, "4,180");
  Build(world.Bob, -8000, 230, -8000, "6");
  for (int i = 0; i < 2000 && !Quiet(); ++i) MainLoopTick();
  if (!Quiet() || mMarkerCount != 7) std::abort();
  mMessageQueue.Clear();
  world.Enabled = EnabledSessionCount;
  // The tables' records are the process's until it ends, when they go before the tables do.
  std::atexit([] {
    TerrainAvatarTableClear();
    TerrainCacheFreeStore();
    vw_term();
  });

  // The bot's requests that would change the world, or what the avatars received, are refused.
  for (int request : {LOCAL_REQUEST_OBJECT_LOAD, LOCAL_REQUEST_OBJECT_CHANGE,
                      LOCAL_REQUEST_OBJECT_DELETE, LOCAL_REQUEST_URL, LOCAL_REQUEST_NOISE,
                      LOCAL_REQUEST_CONSOLE, LOCAL_REQUEST_EJECT})
    LocalFaultRequest(request, INT_MAX, VW_RC_REFUSED);
  return world;
}

// Whatever a line did: every reply goes to Alice, and every queued command is Alice's, of a
// known kind, for a corner holding her marker.
void Check(const FuzzWorld &world) {
  for (const MessageInfo *m = mMessageQueue.Head; m != nullptr; m = m->next)
    if (m->Type != MESSAGE_CONSOLE || m->Session != world.Alice) std::abort();
  for (const STRUCT_TERRAIN_COMMAND *c = mTerrainCommandQueue.Head; c != nullptr; c = c->next) {
    if (c->Session != world.Alice || c->Kind > COMMAND_TEXTURE) std::abort();
    const int index = TerrainCacheGetCellXIndex(c->CellX, c->CellZ);
    const STRUCT_TERRAIN_CACHE_X *cell = index == -1 ? nullptr : TerrainCacheGetCell(index, c->CellZ);
    if (cell == nullptr || cell->CellID == 0 || cell->Owner != kAlice) std::abort();
  }
}

// Back to the state after WorldMake, as far as a chat line can have moved it.
void Reset(const FuzzWorld &world) {
  vw_wait(0);  // the refused requests' results
  mMessageQueue.Clear();
  mTerrainCommandQueue.Clear();
  mTerrainCallbacks.Clear();
  TerrainQueueFree();
  mFloodEjections.Clear();
  STRUCT_AVATAR_SESSION *alice = SessionTableGetSession(world.Alice);
  if (alice == nullptr) std::abort();
  alice->TerrainEnabled = true;
  alice->AllWarned = false;
  alice->FloodCount = 0;
  alice->ClickMode = 0;
  alice->Warned = false;
  EnabledSessionCount = world.Enabled;
}

void Hear(const FuzzWorld &world, const std::string &line) {
  vw_int_set(VW_CHAT_SESSION, world.Alice);
  vw_string_set(VW_CHAT_MESSAGE, line.c_str());
  TerrainEventChat();
  Check(world);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const FuzzWorld world = WorldMake();
  const char *text = reinterpret_cast<const char *>(data);
  size_t start = 0;
  for (int lines = 0; start <= size && lines < kMaxLines; ++lines) {
    const void *newline = start < size ? std::memchr(text + start, '\n', size - start) : nullptr;
    const size_t end = newline != nullptr ? static_cast<const char *>(newline) - text : size;
    Hear(world, std::string(text + start, end - start));
    start = end + 1;
  }
  Reset(world);
  return 0;
}
