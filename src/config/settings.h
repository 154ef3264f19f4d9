/*
 * settings.h - the bot's settings, read from "tolvane.xml" in the working directory.
 *
 * Owns mSettings, the process-wide settings that the other modules read directly, and fills the
 * LoginSettings record for the start-up code. SettingsLoad runs at start-up and on every SIGHUP:
 * it reads every key again from a fresh store (a missing key, or one stored with another type,
 * gives its default), rebuilds mTerrainRights, reloads the language file and sets the debug mask.
 * A file that is there but cannot be read changes nothing and is reported by the result, for
 * the caller to print or log; so does a file missing at a reload. No value is checked or clamped.
 * Until the first load every setting is zero, false or empty (so the action log is off). The
 * privilege password is kept only in LoginSettings and is never written to a log, console or
 * error text. Main thread only, never inside an SDK handler.
 */
#ifndef TOLVANE_CONFIG_SETTINGS_H
#define TOLVANE_CONFIG_SETTINGS_H

#include <cstdint>

// Sounds the stapler command picks from.
enum { SETTINGS_SOUND_COUNT = 8 };

struct STRUCT_SETTINGS {
  // "World"
  int32_t WarnTime;           // seconds idle before a user with terrain enabled is warned
  int32_t DisableTime;        // seconds idle before terrain editing is disabled for the user
  int32_t DefaultHeight;      // height (cm) given to a corner whose marker is deleted
  int32_t TerrainMin;         // lowest texture number a marker description may give
  int32_t TerrainMax;         // highest texture number a marker description may give
  bool BotUse;                // bots ("[*]") may enable terrain editing
  bool TouristUse;            // tourists ("\"*\"") may enable terrain editing
  bool AlwaysEnableTerrain;   // terrain editing is enabled for every avatar as it enters
  int32_t MaxQueries;         // most cell queries awaiting results at once
  int32_t MaxCommands;        // most object requests awaiting results at once
  bool LearnWorld;            // after a start, every cell of the world is read in the background
  int32_t DefaultTexture;     // texture where a description gives none or a bad one
  int32_t FloodCommands;      // command lines a session may send before a flood ejection
  int32_t FloodEjectDuration; // seconds a flood ejection lasts
  int32_t FloodPeriod;        // seconds between clearings of the flood counts; 0 never clears
  bool RightsNotify;          // users without terrain rights are told why they are ignored
  bool UseSectorBox;          // bulk commands select by the sector box instead of a square
  int32_t ProgressSeconds;    // a long job tells its user how far it is this often; 0 never
  char LanguageFilename[256]; // language file to load
  // "Debug": bit n enables debug category n; 0 turns the debug log off.
  uint32_t DebugMask;
  // "Logging"
  bool LoggingEnabled;        // write the action log
  char LoggingFile[256];      // action-log file name
  // "Links". An empty address is not configured: the command that would open the page or play
  // the sound sends nothing. The addresses are empty unless the settings file gives them.
  char HelpUrl[256];          // page the help command opens
  char JokeUrl[256];          // page the stapler command opens
  char JokeText[256];         // the stapler command's one-line reply
  char SoundUrl[SETTINGS_SOUND_COUNT][256]; // sounds the stapler command plays in some worlds
  // "History"
  char HistoryFile[256];      // the edit history's database; empty turns history off
  int32_t HistoryDays;        // days a change is kept; 0 or less keeps every change
  // "Status": the operator's status server, read at start-up only.
  int32_t StatusPort;         // TCP port of the status server; 0 = no server
  char StatusAddress[256];    // address it listens on
  char StatusToken[256];      // a token every request must carry; empty = none. A secret
  // Not a key: set by the first load that succeeds, after which SettingsLoad is a reload.
  bool Loaded;
};

extern STRUCT_SETTINGS mSettings;

// The "Login" section, read for the start-up code. Zeroed by every SettingsLoad.
struct LoginSettings {
  char World[256];             // world to enter; also the process title
  int32_t CitizenNumber;       // citizen the bot logs in as
  char UniHost[256];           // universe host name or address
  int32_t UniPort;             // universe port
  char PrivilegePassword[256]; // that citizen's privilege password: a secret
};

// What SettingsLoad made of the files. Only a refusal is 0, so the result reads as "the settings
// apply" wherever that is all a caller asks.
enum SETTINGS_VERDICT {
  SETTINGS_REFUSED = 0,           // the settings file cannot be read: nothing changed
  SETTINGS_LOADED = 1,            // the settings and the language file apply
  SETTINGS_LANGUAGE_REFUSED = 2   // the settings apply, but the language file cannot be used
};

// Reads "tolvane.xml" into mSettings and login and loads the language file. "Debug" is
// re-read from scratch (no section turns the debug log off); without a "Logging" section the
// action-log settings keep their previous values. "Logging" is read before the language file,
// so the caller can record a refused language file in the action log this load names. A missing
// "tolvane.xml" gives every default at the first load; at a reload (mSettings.Loaded) it is
// refused like a broken one. When it, or a file it imports, exists but cannot be read, the
// verdict is SETTINGS_REFUSED and nothing at all changes (an operator's typing error or a file
// moved away must not reset the rights list and every limit to their defaults);
// SettingsErrorText then says why.
SETTINGS_VERDICT SettingsLoad(LoginSettings &login);

// Why the last SettingsLoad refused the file, one line naming the file, the line where that is
// known and what is wrong: "Settings file tolvane.xml line 12: an element is not well formed",
// "Settings file tolvane.xml: the file is missing".
// It never quotes the file, so it cannot carry the privilege password. Empty until a refusal.
const char *SettingsErrorText(void);

// The kind of value a key holds: the type its "param" element must give.
enum SETTINGS_KIND { SETTING_INTEGER, SETTING_BOOL, SETTING_TEXT };

// One key that SettingsLoad reads, as the settings check sees it.
struct SETTINGS_KEY_INFO {
  const char *Section;
  const char *Key;
  SETTINGS_KIND Kind;
  int32_t Default;         // integers and bools; 0 where the key's own code decides
  const char *DefaultText; // texts; none where the key's own code decides
};

// Calls visit on every key SettingsLoad reads, section by section: the rows of the settings
// table, the sounds, "TerrainRights", the "Login", "Logging" and "Debug" keys.
void SettingsKeysVisit(void (*visit)(const SETTINGS_KEY_INFO &key, void *context), void *context);

// The settings file's name, in the working directory.
extern const char *const SETTINGS_FILE;

// Writes every "World", "Links", "Login" and "Logging" key back into "tolvane.xml" (and the
// files it imports). "Debug" is not written.
void SettingsSave(const LoginSettings &login);

#endif
