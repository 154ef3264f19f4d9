/*
 * vw_sdk.h - the world platform's client SDK, as the bot uses it.
 *
 * Contract: one instance, one thread. Handlers run only inside vw_wait (vw_wait(0) too), on the
 * caller's thread; while a handler runs, the attributes are those of its event and stay so until
 * the next event. Requests read the attributes set before the call. Every call returns a reason
 * code, VW_RC_SUCCESS (0) on success. Where a result callback is installed for a request
 * (VW_CALLBACK_OBJECT_RESULT for object load/change/delete, VW_CALLBACK_CELL_RESULT for cell
 * queries, VW_CALLBACK_TERRAIN_SET_RESULT for terrain), the call is asynchronous: it returns 0 once
 * the request is sent (non-zero only for local failures such as VW_RC_NOT_CONNECTED) and the
 * verdict goes to the callback. Without one, the call waits for the server's verdict and returns
 * it. Login, enter and citizen look-up always wait.
 *
 * Two libraries implement this header: vw_sdk_net (TCP to tolvane-worldsim; the daemon links it)
 * and vw_sdk_local (an in-process world on a virtual clock; tests link it).
 */
#ifndef VW_SDK_H
#define VW_SDK_H

#ifdef __cplusplus
extern "C" {
#endif

/* Reason codes. */
enum {
  VW_RC_SUCCESS = 0,
  VW_RC_NOT_INITIALIZED = 1,     /* vw_init not called, or vw_term already */
  VW_RC_NO_INSTANCE = 2,         /* vw_create not called, or vw_destroy already */
  VW_RC_CONNECTION_FAILED = 3,   /* could not reach the universe or world server */
  VW_RC_NOT_CONNECTED = 4,       /* the connection is down (a request made while reconnecting) */
  VW_RC_TIMEOUT = 5,             /* the server did not answer in time */
  VW_RC_NOT_LOGGED_IN = 6,       /* a request that needs vw_login first */
  VW_RC_NOT_IN_WORLD = 7,        /* a request that needs vw_enter first */
  VW_RC_UNKNOWN_CITIZEN = 8,     /* no citizen with that number or name */
  VW_RC_WRONG_PASSWORD = 9,      /* the privilege password does not match */
  VW_RC_NO_SUCH_WORLD = 10,      /* vw_enter: no world of that name */
  VW_RC_NO_SUCH_OBJECT = 11,     /* change/delete: no object with that number */
  VW_RC_NOT_ALLOWED = 12,        /* the citizen lacks the right for the request */
  VW_RC_INVALID_ARGUMENT = 13,   /* a value out of range or missing */
  VW_RC_REFUSED = 14,            /* the server refused the request (load, fault injection) */
  VW_RC_BARRED = 15,             /* vw_enter: the avatar was ejected and its bar has not run out */
  VW_RC_VERSION_MISMATCH = 16,   /* vw_init: an SDK build this library does not serve */
  VW_RC_NO_SUCH_SESSION = 17     /* whisper, console message, eject: no avatar with that session */
};

/* The SDK build the bot was written against (vw_init's argument). */
#define VW_BUILD 65

/* Events (vw_event_set). */
typedef enum {
  VW_EVENT_AVATAR_ADD = 0,
  VW_EVENT_AVATAR_CHANGE = 1,
  VW_EVENT_AVATAR_DELETE = 2,
  VW_EVENT_CELL_BEGIN = 3,
  VW_EVENT_CELL_OBJECT = 4,
  VW_EVENT_CELL_END = 5,
  VW_EVENT_CHAT = 6,
  VW_EVENT_OBJECT_ADD = 7,
  VW_EVENT_OBJECT_DELETE = 8,
  VW_EVENT_WORLD_ATTRIBUTES = 11,
  VW_EVENT_WORLD_DISCONNECT = 13,
  VW_EVENT_OBJECT_CLICK = 18,
  VW_EVENT_OBJECT_SELECT = 19,
  VW_MAX_EVENT = 32
} VW_EVENT_ATTRIBUTE;

/* Result callbacks (vw_callback_set). */
typedef enum {
  VW_CALLBACK_OBJECT_RESULT = 3,      /* vw_object_load, vw_object_change, vw_object_delete */
  VW_CALLBACK_CELL_RESULT = 23,       /* vw_cell_next */
  VW_CALLBACK_TERRAIN_SET_RESULT = 29, /* vw_terrain_set */
  VW_MAX_CALLBACK = 32
} VW_CALLBACK;

/* Attributes (vw_int, vw_bool, vw_string, vw_data and their setters). */
typedef enum {
  VW_LOGIN_NAME = 0,               /* string: the bot's avatar name */
  VW_LOGIN_OWNER = 2,              /* int: the citizen number to log in as */
  VW_LOGIN_PRIVILEGE_PASSWORD = 3, /* string: that citizen's privilege password */
  VW_LOGIN_APPLICATION = 6,        /* string: application name */
  VW_CITIZEN_NUMBER = 29,          /* int: citizen found by vw_citizen_attributes_by_name */
  VW_CITIZEN_NAME = 30,            /* string: that citizen's name */
  VW_WORLD_NAME = 44,              /* string */
  VW_WORLD_CARETAKER_CAPABILITY = 57, /* bool: the bot's citizen is caretaker of the world */
  VW_WORLD_SIZE = 95,              /* int: extent in cells from the centre */
  VW_AVATAR_SESSION = 206,         /* int */
  VW_AVATAR_NAME = 207,            /* string; tourists in double quotes, bots in brackets */
  VW_AVATAR_X = 208,               /* int, centimetres */
  VW_AVATAR_Y = 209,
  VW_AVATAR_Z = 210,
  VW_AVATAR_YAW = 211,             /* int, tenths of a degree */
  VW_AVATAR_CITIZEN = 218,         /* int: 0 for a tourist */
  VW_AVATAR_PRIVILEGE = 219,       /* int: the citizen whose privileges the avatar uses */
  VW_CHAT_SESSION = 222,           /* int */
  VW_CHAT_MESSAGE = 223,           /* string */
  VW_CELL_X = 224,                 /* int: cell of a cell event or of an object event */
  VW_CELL_Z = 225,
  VW_CELL_ITERATOR = 228,          /* int: the cell to query, X in the upper and Z in the lower 16 bits */
  VW_CELL_COMBINE = 229,           /* bool */
  VW_OBJECT_ID = 230,              /* int: global object number, unique in the world */
  VW_OBJECT_NUMBER = 231,          /* int: number of the object within its cell */
  VW_OBJECT_X = 232,               /* int, centimetres */
  VW_OBJECT_Y = 233,
  VW_OBJECT_Z = 234,
  VW_OBJECT_YAW = 235,
  VW_OBJECT_TILT = 236,
  VW_OBJECT_ROLL = 237,
  VW_OBJECT_MODEL = 238,           /* string */
  VW_OBJECT_DESCRIPTION = 239,     /* string */
  VW_OBJECT_ACTION = 240,          /* string */
  VW_OBJECT_OLD_NUMBER = 241,      /* int: set to 0 before a change */
  VW_OBJECT_OLD_X = 242,
  VW_OBJECT_OLD_Z = 243,
  VW_OBJECT_OWNER = 244,           /* int: citizen number */
  VW_OBJECT_SESSION = 245,         /* int: the session that built, changed or deleted it */
  VW_OBJECT_BUILD_TIMESTAMP = 246, /* int: server time of the build or last change, seconds */
  VW_OBJECT_TYPE = 248,            /* int: 0 for ordinary objects */
  VW_OBJECT_DATA = 249,            /* data */
  VW_EJECT_SESSION = 271,          /* int */
  VW_EJECT_DURATION = 272,         /* int, seconds */
  VW_TERRAIN_VERSION_NEEDED = 327, /* int */
  VW_ENTER_GLOBAL = 328,           /* bool: hear the whole world, not only the cells around the bot */
  VW_CONSOLE_RED = 329,            /* int 0..255 */
  VW_CONSOLE_GREEN = 330,
  VW_CONSOLE_BLUE = 331,
  VW_CONSOLE_BOLD = 332,           /* bool */
  VW_CONSOLE_ITALICS = 333,        /* bool */
  VW_CONSOLE_MESSAGE = 334,        /* string */
  VW_SOUND_NAME = 351,             /* string: URL of a sound for vw_noise */
  VW_MAX_ATTRIBUTE = 400
} VW_ATTRIBUTE;

/* World rights (vw_has_world_right). */
enum {
  VW_RIGHT_TERRAIN = 50,          /* may edit terrain */
  VW_RIGHT_OTHER_MARKERS = 51,    /* may act on other citizens' markers */
  VW_RIGHT_ALL_SESSIONS = 68      /* may act on every user's terrain session */
};

typedef void (*VW_EVENT_HANDLER)(void);
typedef void (*VW_CALLBACK_HANDLER)(int rc);
typedef void *VW_INSTANCE;

/* Life of the SDK and its one instance. */
int vw_init(int build);
int vw_term(void);
int vw_create(const char *host, int port, VW_INSTANCE *instance); /* instance may be null */
int vw_destroy(void);
int vw_login(void);
int vw_enter(const char *world);
int vw_wait(int milliseconds);

/* Attributes. Unknown numbers read as 0, false or "". */
int vw_int(VW_ATTRIBUTE a);
int vw_bool(VW_ATTRIBUTE a);
char *vw_string(VW_ATTRIBUTE a);
char *vw_data(VW_ATTRIBUTE a, unsigned int *length);
int vw_int_set(VW_ATTRIBUTE a, int value);
int vw_bool_set(VW_ATTRIBUTE a, int value);
int vw_string_set(VW_ATTRIBUTE a, const char *value);
int vw_data_set(VW_ATTRIBUTE a, const char *data, unsigned int length);

/* Handlers; null removes one. */
int vw_event_set(VW_EVENT_ATTRIBUTE event, VW_EVENT_HANDLER handler);
int vw_callback_set(VW_CALLBACK callback, VW_CALLBACK_HANDLER handler);

/* Speech and messages to avatars. vw_console_message sends the console attributes (329..334). */
int vw_say(const char *message);
int vw_whisper(int session, const char *message);
int vw_console_message(int session);
int vw_url_send(int session, const char *url, const char *target);
int vw_noise(int session); /* plays the sound named in VW_SOUND_NAME to that avatar */

/* Objects: load uses the object attributes; change and delete name the object by VW_OBJECT_ID. */
int vw_object_load(void);
int vw_object_change(void);
int vw_object_delete(void);

/* Cell query of the cell in VW_CELL_ITERATOR: answered by cell begin, cell object events, cell end. */
int vw_cell_next(void);

/* Terrain: count corners from cell (x, z) along X, each with a texture word and a height in cm. */
int vw_terrain_set(int x, int z, int count, int texture, const int *heights);

/* Ejection of the avatar in VW_EJECT_SESSION for VW_EJECT_DURATION seconds. */
int vw_world_eject(void);

/* 1 when the citizen holds the world right, else 0. */
int vw_has_world_right(int citizen, int right);

/* Looks a citizen up by name (ignoring case); fills VW_CITIZEN_NUMBER and VW_CITIZEN_NAME. */
int vw_citizen_attributes_by_name(const char *name);

/* The bot's own session number. */
int vw_session(void);

/* A random integer, from 0 to 2^31 - 1. */
int vw_random(void);

#ifdef __cplusplus
}
#endif

#endif /* VW_SDK_H */
