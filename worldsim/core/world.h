/*
 * world.h - the world model: an in-memory world server.
 *
 * Owns one universe: its citizens and its worlds; each world owns its caretakers and rights, the
 * avatars present, the objects (indexed by cell and by global number) and the terrain corners.
 * Clients act through sessions (login, enter, then requests). Every request returns a reason code
 * of vw_sdk.h (VW_RC_SUCCESS on success) and announces its outcome as WORLD_EVENT records handed to
 * the delivery hook, one call per receiving session, in the order they happen. A refused request
 * changes nothing and announces nothing.
 *
 * No I/O, no threads, no locks: one caller at a time. Time comes only from the clock the caller
 * gives (Unix milliseconds), so the server can run on real time and the in-process SDK on a
 * virtual one. Per-request work depends on the cell or the session involved, never on the size of
 * the world.
 */
#ifndef WORLDSIM_CORE_WORLD_H
#define WORLDSIM_CORE_WORLD_H

#include <functional>
#include <string>
#include <vector>

#include "vw_sdk.h"

/* Event kinds. The first group carries the SDK's own event numbers; the second are the messages an
   avatar's client receives (the bot has no events for them). */
enum WORLD_EVENT_KIND {
  WORLD_EVENT_AVATAR_ADD = VW_EVENT_AVATAR_ADD,
  WORLD_EVENT_AVATAR_CHANGE = VW_EVENT_AVATAR_CHANGE,
  WORLD_EVENT_AVATAR_DELETE = VW_EVENT_AVATAR_DELETE,
  WORLD_EVENT_CELL_BEGIN = VW_EVENT_CELL_BEGIN,
  WORLD_EVENT_CELL_OBJECT = VW_EVENT_CELL_OBJECT,
  WORLD_EVENT_CELL_END = VW_EVENT_CELL_END,
  WORLD_EVENT_CHAT = VW_EVENT_CHAT,
  WORLD_EVENT_OBJECT_ADD = VW_EVENT_OBJECT_ADD,
  WORLD_EVENT_OBJECT_DELETE = VW_EVENT_OBJECT_DELETE,
  WORLD_EVENT_WORLD_ATTRIBUTES = VW_EVENT_WORLD_ATTRIBUTES,
  WORLD_EVENT_WORLD_DISCONNECT = VW_EVENT_WORLD_DISCONNECT, /* made by the SDK, never by the model */
  WORLD_EVENT_OBJECT_CLICK = VW_EVENT_OBJECT_CLICK,
  WORLD_EVENT_OBJECT_SELECT = VW_EVENT_OBJECT_SELECT,
  WORLD_EVENT_WHISPER = 100,
  WORLD_EVENT_CONSOLE = 101,
  WORLD_EVENT_URL = 102,
  WORLD_EVENT_NOISE = 103,
  WORLD_EVENT_EJECT = 104
};

/* How a session logged in; decides how its avatar name is shown. */
enum WORLD_SESSION_KIND {
  WORLD_SESSION_USER = 0,    /* a citizen's avatar: the name as given (the citizen's by default) */
  WORLD_SESSION_TOURIST = 1, /* no citizen: the name in double quotes */
  WORLD_SESSION_BOT = 2      /* a program under a citizen: the name in square brackets */
};

/* What a change notice (the persistence hook) is about. */
enum WORLD_CHANGE_KIND {
  WORLD_CHANGE_OBJECT_STORED = 0,  /* an object was built or changed */
  WORLD_CHANGE_OBJECT_REMOVED = 1, /* an object was deleted */
  WORLD_CHANGE_CORNER_SET = 2      /* a terrain corner was set */
};

struct WORLD_CITIZEN {
  int Number = 0;
  std::string Name;
  std::string Password; /* the privilege password */
};

struct WORLD_OBJECT {
  int Id = 0;     /* global number, unique in the world, never reused (230) */
  int Number = 0; /* number within its cell, from 1 (231) */
  int X = 0, Y = 0, Z = 0;          /* centimetres */
  int Yaw = 0, Tilt = 0, Roll = 0;  /* tenths of a degree */
  std::string Model, Description, Action;
  int Owner = 0;     /* citizen number */
  int Timestamp = 0; /* server time of the build or last change, Unix seconds (246) */
  int Type = 0;      /* 248 */
  std::string Data;  /* raw bytes (249) */
};

struct WORLD_CORNER {
  int Height = 0;  /* centimetres */
  int Texture = 0; /* texture word */
};

/* One corner with its place, for enumeration and restore. */
struct WORLD_CORNER_AT {
  int X = 0, Z = 0;
  WORLD_CORNER Corner;
};

struct WORLD_AVATAR {
  int Session = 0;
  int Kind = WORLD_SESSION_USER;
  std::string Name; /* as shown to others: quotes for tourists, brackets for bots */
  int Citizen = 0;  /* 0 for a tourist */
  int Privilege = 0; /* the citizen whose rights the session uses */
  int X = 0, Y = 0, Z = 0, Yaw = 0;
  bool Global = false; /* asked to hear the whole world */
  std::string World;   /* empty while not in a world */
};

struct WORLD_INFO {
  std::string Name;
  int Size = 0;           /* cells -Size..Size on each axis */
  bool Caretaker = false; /* the receiving session's privilege citizen is a caretaker */
};

/* Text and styling of chat, whispers, console messages, URL sends, noises and ejections. */
struct WORLD_MESSAGE {
  std::string Text;   /* chat, whisper or console text; the URL; the sound's URL */
  std::string Target; /* URL sends: the frame, e.g. "vw_3d" */
  int Red = 0, Green = 0, Blue = 0;
  bool Bold = false, Italics = false;
  int Duration = 0;   /* ejection: seconds of the bar */
  std::string SenderName;
};

/* One event as one session receives it. Only the fields of its kind mean anything. */
struct WORLD_EVENT {
  int Kind = 0;
  int Session = 0;         /* the acting session: builder (245), avatar (206), speaker (222), sender */
  int CellX = 0, CellZ = 0; /* cell events and object events (224, 225) */
  WORLD_AVATAR Avatar;     /* avatar add, change, delete */
  WORLD_OBJECT Object;     /* object add and delete (the old object), cell object, click, select */
  WORLD_INFO World;        /* world attributes */
  WORLD_MESSAGE Message;   /* chat, whisper, console, URL, noise, eject */
};

/* A login request. Bots and users need a citizen and its password; a user may act under another
   citizen's rights by giving that citizen's number and password too. */
struct WORLD_LOGIN {
  int Kind = WORLD_SESSION_USER;
  int Citizen = 0;
  std::string Password;
  int Privilege = 0; /* 0: the session's own citizen */
  std::string PrivilegePassword;
  std::string Name; /* avatar name, undecorated; empty: the citizen's name */
  std::string Application;
};

struct WORLD_STATS {
  int Avatars = 0;
  int Objects = 0;
  int Markers = 0; /* objects whose model is "terrain.rwx", in any case */
  int Cells = 0;   /* cells holding at least one object */
  int Corners = 0; /* terrain corners ever set */
};

struct WORLD_UNIVERSE;

typedef std::function<long long()> WORLD_CLOCK; /* Unix time in milliseconds */
typedef std::function<void(int session, const WORLD_EVENT &event)> WORLD_DELIVER;
typedef std::function<void(const std::string &world, int kind, const WORLD_OBJECT *object,
                           const WORLD_CORNER_AT *corner)>
    WORLD_CHANGE_HOOK;

/* The cell an object position (cm) belongs to: floor(position / 1000). */
int WorldCellOf(int centimetres);

/* Universe life. The delivery hook sees every event for every session, inside the request that
   caused it (a server may drop, repeat or hold events there); with none, events are only
   recorded in the received logs (see WorldSessionReceived). The change hook hears of every
   object built, changed or deleted and every corner set, before the events go out. */
WORLD_UNIVERSE *WorldUniverseCreate(WORLD_CLOCK clock);
void WorldUniverseDestroy(WORLD_UNIVERSE *u);
void WorldDeliverySet(WORLD_UNIVERSE *u, WORLD_DELIVER deliver);
void WorldChangeHookSet(WORLD_UNIVERSE *u, WORLD_CHANGE_HOOK hook);
long long WorldClockNow(WORLD_UNIVERSE *u);

/* Building a universe. Citizen numbers are > 0; names unique ignoring case; world names too;
   world sizes 0..32767 (a cell query holds a cell in 16 bits per axis). */
int WorldCitizenAdd(WORLD_UNIVERSE *u, int number, const std::string &name,
                    const std::string &password);
int WorldAdd(WORLD_UNIVERSE *u, const std::string &name, int size);
int WorldCaretakerAdd(WORLD_UNIVERSE *u, const std::string &world, int citizen);
int WorldRightGrant(WORLD_UNIVERSE *u, const std::string &world, int citizen, int right);
int WorldRightRevoke(WORLD_UNIVERSE *u, const std::string &world, int citizen, int right);

/* Universe look-ups. */
const WORLD_CITIZEN *WorldCitizenByNumber(WORLD_UNIVERSE *u, int number);
const WORLD_CITIZEN *WorldCitizenByName(WORLD_UNIVERSE *u, const std::string &name); /* no case */
std::vector<std::string> WorldNames(WORLD_UNIVERSE *u); /* in the order they were added */
bool WorldExists(WORLD_UNIVERSE *u, const std::string &world);
/* 1 when the citizen holds the right in the world, else 0. */
int WorldRightHas(WORLD_UNIVERSE *u, const std::string &world, int citizen, int right);
bool WorldCaretakerIs(WORLD_UNIVERSE *u, const std::string &world, int citizen);

/* Sessions. Login: VW_RC_UNKNOWN_CITIZEN, VW_RC_WRONG_PASSWORD, VW_RC_INVALID_ARGUMENT (a tourist
   without a name). Enter: VW_RC_NO_SUCH_WORLD, VW_RC_BARRED; the session receives the world
   attributes and one avatar add per avatar already there, and they receive its avatar add.
   Leaving (or entering another world) sends avatar delete to those who stay. Logout also forgets
   the session and its received log. */
int WorldSessionLogin(WORLD_UNIVERSE *u, const WORLD_LOGIN &login, int *session);
int WorldSessionEnter(WORLD_UNIVERSE *u, int session, const std::string &world, int x, int y,
                      int z, int yaw, bool global);
int WorldSessionLeave(WORLD_UNIVERSE *u, int session);
int WorldSessionLogout(WORLD_UNIVERSE *u, int session);
int WorldSessionMove(WORLD_UNIVERSE *u, int session, int x, int y, int z, int yaw);
const WORLD_AVATAR *WorldSessionGet(WORLD_UNIVERSE *u, int session);
/* The world-attributes event as this session would receive it: VW_RC_NOT_IN_WORLD outside. */
int WorldSessionAttributes(WORLD_UNIVERSE *u, int session, WORLD_INFO *info);

/* Speech and messages. Chat goes to every other session in the world; the rest to the target
   session, which must be in the sender's world (else VW_RC_NO_SUCH_SESSION). */
int WorldSessionSay(WORLD_UNIVERSE *u, int session, const std::string &text);
int WorldSessionWhisper(WORLD_UNIVERSE *u, int session, int target, const std::string &text);
int WorldSessionConsoleMessage(WORLD_UNIVERSE *u, int session, int target,
                               const WORLD_MESSAGE &message);
int WorldSessionUrlSend(WORLD_UNIVERSE *u, int session, int target, const std::string &url,
                        const std::string &frame);
int WorldSessionNoise(WORLD_UNIVERSE *u, int session, int target, const std::string &sound);
/* Needs the sender's privilege citizen to be a caretaker (else VW_RC_NOT_ALLOWED); seconds >= 0.
   The target receives the eject message, leaves the world and may not enter it again (by its
   citizen number, or by name for a tourist) until the seconds have run out. */
int WorldSessionEject(WORLD_UNIVERSE *u, int session, int target, int seconds);

/* Objects. Load fills the object's Id, Number, Owner and Timestamp. Change names the object by
   Id, keeps it, and gives a new Number only when the object moves to another cell; the change is
   announced as object delete (the old object) then object add (the new one). The position must
   lie in the world (VW_RC_INVALID_ARGUMENT), the model must not be empty, and only the owner or a
   caretaker may change or delete an object (VW_RC_NOT_ALLOWED). A caretaker may build for another
   owner; anyone else builds as the privilege citizen. Every session in the world receives the
   events, the actor included, with the acting session. */
int WorldObjectLoad(WORLD_UNIVERSE *u, int session, WORLD_OBJECT *object);
int WorldObjectChange(WORLD_UNIVERSE *u, int session, WORLD_OBJECT *object);
int WorldObjectDelete(WORLD_UNIVERSE *u, int session, int id);
/* Click and select go to every other session in the world: VW_RC_NO_SUCH_OBJECT without it. */
int WorldObjectClick(WORLD_UNIVERSE *u, int session, int id);
int WorldObjectSelect(WORLD_UNIVERSE *u, int session, int id);

/* Cell query: the session receives cell begin, one cell object per object (by number in the
   cell), cell end. A cell outside the world answers with begin and end only. */
int WorldCellQuery(WORLD_UNIVERSE *u, int session, int cellX, int cellZ);

/* Terrain: count corners from (x, z) along X take the texture word and one height each. Needs a
   caretaker (VW_RC_NOT_ALLOWED); every corner must lie in the world (VW_RC_INVALID_ARGUMENT). */
int WorldTerrainSet(WORLD_UNIVERSE *u, int session, int x, int z, int count, int texture,
                    const int *heights);

/* Inspection of a world: no events, no rights. Unknown worlds give empty answers. */
WORLD_CORNER WorldTerrainGet(WORLD_UNIVERSE *u, const std::string &world, int x, int z);
std::vector<WORLD_CORNER_AT> WorldTerrainAll(WORLD_UNIVERSE *u, const std::string &world);
std::vector<WORLD_OBJECT> WorldCellObjects(WORLD_UNIVERSE *u, const std::string &world, int cellX,
                                           int cellZ);
std::vector<WORLD_OBJECT> WorldObjectsAll(WORLD_UNIVERSE *u, const std::string &world);
const WORLD_OBJECT *WorldObjectFind(WORLD_UNIVERSE *u, const std::string &world, int id);
std::vector<WORLD_AVATAR> WorldAvatars(WORLD_UNIVERSE *u, const std::string &world);
WORLD_STATS WorldStatsGet(WORLD_UNIVERSE *u, const std::string &world);

/* What a session received beyond object, avatar and cell events: chat heard, whispers, console
   messages, URL sends, noises and its ejection, oldest first (the last 1000 kept). Null for a
   session never seen or logged out. */
const std::vector<WORLD_EVENT> *WorldSessionReceived(WORLD_UNIVERSE *u, int session);
/* How many entries the session's received log has recorded in all, the trimmed ones included: a
   reader that remembers it knows which entries of the log are new to it. */
long long WorldSessionReceivedTotal(WORLD_UNIVERSE *u, int session);

/* Restore (persistence, start-up state): put an object back with its own Id, Number and
   Timestamp, or set a corner, without events, rights or change notices. An object whose Id
   exists is replaced; later builds get numbers above every restored one. VW_RC_NO_SUCH_WORLD, VW_RC_INVALID_ARGUMENT (Id or Number not above 0). */
int WorldObjectRestore(WORLD_UNIVERSE *u, const std::string &world, const WORLD_OBJECT &object);
int WorldTerrainRestore(WORLD_UNIVERSE *u, const std::string &world, int x, int z,
                        const WORLD_CORNER &corner);
/* Restore: later builds get global numbers above id, so numbers of objects deleted before a restart
   are never handed out again. VW_RC_NO_SUCH_WORLD, VW_RC_INVALID_ARGUMENT (id is the largest int,
   which has no number above it; WorldObjectRestore refuses such an Id or Number too). */
int WorldObjectIdFloorSet(WORLD_UNIVERSE *u, const std::string &world, int id);

#endif
