/*
 * local_world.h - the test side of vw_sdk_local: the in-process world behind the SDK.
 *
 * Owns the one universe the SDK instance talks to, the virtual clock, the queue of what the bot
 * is yet to receive, and the faults a test has asked for. A test builds the universe, starts the
 * SDK as the bot would (vw_init, vw_create, vw_login, vw_enter), brings avatars in and makes them
 * act, lets time pass with vw_wait (which delivers the bot's events and result callbacks in time
 * order, the clock moving to each one's time, without sleeping), and inspects the world.
 *
 * Avatar actions take effect in the world at once and return the world's reason code; what they
 * cause reaches the bot at its next vw_wait. Avatars other than the bot only record what they
 * received (LocalAvatarReceived). Faults touch only what the bot receives and what it requests.
 * Call LocalWorldReset first in every test: it also shuts the SDK down (handlers, attributes).
 */
#ifndef SDK_LOCAL_LOCAL_WORLD_H
#define SDK_LOCAL_LOCAL_WORLD_H

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "worldsim/core/world.h"

/* The virtual clock starts here after every reset: 1 January 2026 00:00:00 UTC. */
const long long LOCAL_CLOCK_START = 1767225600LL;

/* Most events and results one vw_wait hands out. Handlers cost no virtual time, so a wait's time
   cannot run out while a crowd floods the bot or a handler keeps causing events; past this many
   the wait ends anyway (its clock moves to its end as usual) and the rest, still queued in order,
   goes to the next call, as over TCP, where a wait ends when its time is up. */
const int LOCAL_WAIT_MAX_DELIVERIES = 4096;

/* Time it takes the SDK to try again after losing the world, in virtual milliseconds. */
const int LOCAL_RECONNECT_INTERVAL_MS = 1000;

/* Request kinds whose calls a test can count and make fail (LocalFaultRequest). */
enum LOCAL_REQUEST {
  LOCAL_REQUEST_CREATE = 0,
  LOCAL_REQUEST_LOGIN,
  LOCAL_REQUEST_ENTER,
  LOCAL_REQUEST_OBJECT_LOAD,
  LOCAL_REQUEST_OBJECT_CHANGE,
  LOCAL_REQUEST_OBJECT_DELETE,
  LOCAL_REQUEST_CELL_QUERY,
  LOCAL_REQUEST_TERRAIN_SET,
  LOCAL_REQUEST_EJECT,
  LOCAL_REQUEST_SAY,
  LOCAL_REQUEST_WHISPER,
  LOCAL_REQUEST_CONSOLE,
  LOCAL_REQUEST_URL,
  LOCAL_REQUEST_NOISE,
  LOCAL_REQUEST_CITIZEN,
  LOCAL_REQUEST_KINDS
};

/* What happens to a chosen event on its way to the bot. */
enum LOCAL_FAULT_ACTION {
  LOCAL_FAULT_DROP = 0,      /* never arrives */
  LOCAL_FAULT_DUPLICATE = 1, /* arrives twice */
  LOCAL_FAULT_DELAY = 2      /* arrives delayMs later than it would */
};

/* An avatar for LocalAvatarEnter. Citizen 0 makes a tourist; the password is the universe's. */
struct LOCAL_AVATAR {
  int Citizen = 0;
  std::string Name;  /* undecorated; empty: the citizen's name */
  int Privilege = 0; /* act under this citizen's rights (0: the avatar's own) */
  bool Bot = false;  /* shown in square brackets */
  std::string World; /* empty: the first world */
  int X = 0, Y = 0, Z = 0, Yaw = 0;
};

/* Life of the whole local world. */
void LocalWorldReset(void);
WORLD_UNIVERSE *LocalUniverse(void); /* for anything the calls below do not cover */

/* Building the universe (reason codes of the model). */
int LocalCitizenAdd(int number, const std::string &name, const std::string &password);
int LocalWorldAdd(const std::string &name, int size);
int LocalCaretakerAdd(const std::string &world, int citizen);
int LocalRightGrant(const std::string &world, int citizen, int right);

/* The virtual clock: Unix seconds (fits ClockSetSource) and milliseconds. */
time_t LocalClockNow(void);
long long LocalClockMs(void);

/* Avatars. Enter returns the session number, or minus the reason code of the refusal. */
int LocalAvatarEnter(const LOCAL_AVATAR &avatar);
int LocalAvatarEnter(int citizen, const std::string &name = "", int x = 0, int y = 0, int z = 0);
int LocalAvatarSay(int session, const std::string &text);
int LocalAvatarWhisper(int session, int target, const std::string &text);
int LocalAvatarMove(int session, int x, int y, int z, int yaw = 0);
int LocalAvatarBuild(int session, WORLD_OBJECT *object); /* fills Id, Number, Owner, Timestamp */
int LocalAvatarChange(int session, WORLD_OBJECT *object); /* names the object by Id */
int LocalAvatarDelete(int session, int id);
int LocalAvatarClick(int session, int id);
int LocalAvatarSelect(int session, int id);
int LocalAvatarLeave(int session);
int LocalAvatarEject(int session, int target, int seconds); /* needs a caretaker */

/* An object record ready to build (type 0, no data). */
WORLD_OBJECT LocalObjectMake(const std::string &model, int x, int y, int z,
                             const std::string &description = "", const std::string &action = "");

/* Inspection of the bot's world (or, before the bot enters, the first world). */
std::string LocalWorldName(void);
WORLD_CORNER LocalTerrainGet(int x, int z);
std::vector<WORLD_OBJECT> LocalCellObjects(int cellX, int cellZ);
std::vector<WORLD_OBJECT> LocalObjectsAll(void);
std::vector<WORLD_AVATAR> LocalAvatarsPresent(void);
bool LocalAvatarInWorld(int session);
/* What an avatar received (kind -1: all): chat heard, whispers, console messages, URL sends,
   noises, ejection; oldest first. LocalAvatarConsoleTexts gives the console messages' texts. */
std::vector<WORLD_EVENT> LocalAvatarReceived(int session, int kind = -1);
std::vector<std::string> LocalAvatarConsoleTexts(int session);

/* Faults. Event kinds are WORLD_EVENT_* (the SDK's event numbers); -1 matches every kind. Each
   call adds a rule for the next count matching events or requests; rules are used in order. */
void LocalFaultEvent(int kind, int count, int action, int delayMs = 0);
/* The same for the next count events the test picks out, e.g. the cell end of one cell. */
void LocalFaultEventWhere(std::function<bool(const WORLD_EVENT &)> match, int count, int action,
                          int delayMs = 0);
void LocalFaultRequest(int request, int count, int rc);
/* Fails exactly the nth request of that kind from now on (n from 1) with rc. With
   LocalRequestCount a test learns how many requests of a kind a scripted run makes, then fails
   the 1st, the 2nd, ... in runs of their own. */
void LocalFaultRequestNth(int request, int n, int rc);
/* Requests of that kind the SDK has made since the reset: the bot's calls that got past the
   local checks (a call refused as "not connected" never reached the world and does not count),
   the failed ones included, and the SDK's own login and enter when it comes back. */
int LocalRequestCount(int request);
/* The connection: a drop loses whatever was on its way, takes the bot's avatar out of the world
   and gives the bot the world-disconnect event; the SDK then tries again every
   LOCAL_RECONNECT_INTERVAL_MS, failing until LocalConnectionRestore, and once through logs in
   and enters again (a new session number): world attributes and avatar adds follow. */
void LocalConnectionDrop(void);
void LocalConnectionRestore(void);
bool LocalConnected(void);

/* Extra virtual time between a request and what it causes reaching the bot (default 0). */
void LocalLatencySet(int milliseconds);

/* Events and results on their way to the bot (delayed ones included): 0 when all is delivered. */
int LocalQueuedCount(void);

/* What the bot's calls set up, in order, from LocalJournalStart on: each attribute it sets, as its
   number ("248"), and each object or terrain request, as its function's name ("vw_object_load"). */
void LocalJournalStart(void);
std::vector<std::string> LocalJournal(void);

#endif
