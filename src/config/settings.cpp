#include "config/settings.h"

#include <cstdio>
#include <cstring>

#include "config/language.h"
#include "config/xml_config_file.h"
#include "rights/rights_list.h"
#include "util/str.h"

STRUCT_SETTINGS mSettings;

const char *const SETTINGS_FILE = "tolvane.xml";
static const char *const kSettingsFile = SETTINGS_FILE;

// The last refusal of the file, for the caller to print or log.
static char mSettingsError[512];

// Size of the text form of the rights list when the settings are written back.
static const int kRightsTextSize = 10240;

// Size of every text setting's buffer.
static const size_t kTextSize = 256;

// One plain key: where it lives in the file, where it lives in mSettings and its default.
// Text values are kTextSize-byte buffers.
struct SETTINGS_KEY {
  const char *Section;
  const char *Key;
  int Kind;
  void *Value;
  int32_t Default;
  const char *DefaultText;
};

// Every "World", "Links" and "Status" key in the order they are read and written, but
// TerrainRights, which has a parsed form of its own, and the sounds, which SettingsKeysEach adds.
// The addresses have no default: the bot cannot know a page or a sound that the world's users can
// reach, and an address of someone else's would send their browsers to a stranger's site.
static const SETTINGS_KEY kSettingsKeys[] = {
    {"World", "WarnTime", SETTING_INTEGER, &mSettings.WarnTime, 5, nullptr},
    {"World", "DisableTime", SETTING_INTEGER, &mSettings.DisableTime, 50, nullptr},
    {"World", "DefaultHeight", SETTING_INTEGER, &mSettings.DefaultHeight, -10, nullptr},
    {"World", "TerrainMin", SETTING_INTEGER, &mSettings.TerrainMin, 0, nullptr},
    {"World", "TerrainMax", SETTING_INTEGER, &mSettings.TerrainMax, 500, nullptr},
    {"World", "BotUse", SETTING_BOOL, &mSettings.BotUse, false, nullptr},
    {"World", "TouristUse", SETTING_BOOL, &mSettings.TouristUse, false, nullptr},
    {"World", "AlwaysEnableTerrain", SETTING_BOOL, &mSettings.AlwaysEnableTerrain, false, nullptr},
    {"World", "MaxQueries", SETTING_INTEGER, &mSettings.MaxQueries, 5, nullptr},
    {"World", "MaxCommands", SETTING_INTEGER, &mSettings.MaxCommands, 5, nullptr},
    {"World", "LearnWorld", SETTING_BOOL, &mSettings.LearnWorld, true, nullptr},
    {"World", "DefaultTexture", SETTING_INTEGER, &mSettings.DefaultTexture, 0, nullptr},
    {"World", "FloodCommands", SETTING_INTEGER, &mSettings.FloodCommands, 15, nullptr},
    {"World", "FloodEjectDuration", SETTING_INTEGER, &mSettings.FloodEjectDuration, 900, nullptr},
    {"World", "FloodPeriod", SETTING_INTEGER, &mSettings.FloodPeriod, 60, nullptr},
    {"World", "RightsNotify", SETTING_BOOL, &mSettings.RightsNotify, false, nullptr},
    {"World", "UseSectorBox", SETTING_BOOL, &mSettings.UseSectorBox, false, nullptr},
    {"World", "ProgressSeconds", SETTING_INTEGER, &mSettings.ProgressSeconds, 10, nullptr},
    {"World", "LanguageFilename", SETTING_TEXT, mSettings.LanguageFilename, 0, "english.xml"},
    {"Links", "HelpUrl", SETTING_TEXT, mSettings.HelpUrl, 0, ""},
    {"Links", "JokeUrl", SETTING_TEXT, mSettings.JokeUrl, 0, ""},
    {"Links", "JokeText", SETTING_TEXT, mSettings.JokeText, 0,
     "The stapler? It was last seen holding this world's terrain together. Try the help "
     "command instead."},
    // The edit history: a database in the working folder, each change kept for a month.
    {"History", "HistoryFile", SETTING_TEXT, mSettings.HistoryFile, 0, "history.db"},
    {"History", "HistoryDays", SETTING_INTEGER, &mSettings.HistoryDays, 30, nullptr},
    {"Status", "StatusPort", SETTING_INTEGER, &mSettings.StatusPort, 0, nullptr},
    {"Status", "StatusAddress", SETTING_TEXT, mSettings.StatusAddress, 0, "127.0.0.1"},
    {"Status", "StatusToken", SETTING_TEXT, mSettings.StatusToken, 0, ""},
};

// The "Links" keys of the sounds, in order.
static const char *const kSoundKeys[SETTINGS_SOUND_COUNT] = {"Sound1", "Sound2", "Sound3", "Sound4",
                                                             "Sound5", "Sound6", "Sound7", "Sound8"};

// The "Debug" keys of categories 1 to 9, in category order.
static const char *const kDebugKeys[] = {"SessionTable", "Cache", "Callback", "Command", "Event",
                                         "Marker",       "Queue", "CellDB",   "Turn"};

static const uint32_t kDebugAll = 0x3FE; // categories 1 to 9

// The keys read by code of their own rather than through kSettingsKeys.
static const SETTINGS_KEY_INFO kSettingsOwnKeys[] = {
    {"World", "TerrainRights", SETTING_TEXT, 0, "*"},
    {"Login", "World", SETTING_TEXT, 0, nullptr},
    {"Login", "PrivilegePassword", SETTING_TEXT, 0, nullptr},
    {"Login", "CitizenNumber", SETTING_INTEGER, 0, nullptr},
    {"Login", "UniHost", SETTING_TEXT, 0, nullptr},
    {"Login", "UniPort", SETTING_INTEGER, 0, nullptr},
    {"Logging", "Enabled", SETTING_BOOL, true, nullptr},
    {"Logging", "File", SETTING_TEXT, 0, "log.txt"},
    {"Debug", "All", SETTING_BOOL, false, nullptr},
};

void SettingsKeysVisit(void (*visit)(const SETTINGS_KEY_INFO &, void *), void *context) {
  for (const SETTINGS_KEY &key : kSettingsKeys)
    visit({key.Section, key.Key, static_cast<SETTINGS_KIND>(key.Kind), key.Default,
           key.DefaultText},
          context);
  for (const char *name : kSoundKeys) visit({"Links", name, SETTING_TEXT, 0, ""}, context);
  for (const SETTINGS_KEY_INFO &key : kSettingsOwnKeys) visit(key, context);
  for (const char *name : kDebugKeys) visit({"Debug", name, SETTING_BOOL, false, nullptr}, context);
}

static void SettingsKeyRead(XmlConfigFile &store, const SETTINGS_KEY &key) {
  switch (key.Kind) {
    case SETTING_INTEGER:
      *static_cast<int32_t *>(key.Value) = store.GetInteger(key.Section, key.Key, key.Default);
      break;
    case SETTING_BOOL:
      *static_cast<bool *>(key.Value) = store.GetBool(key.Section, key.Key, key.Default != 0);
      break;
    default:
      StrCopy(static_cast<char *>(key.Value), store.GetString(key.Section, key.Key, key.DefaultText),
              kTextSize);
      break;
  }
}

static void SettingsKeyWrite(XmlConfigFile &store, const SETTINGS_KEY &key) {
  switch (key.Kind) {
    case SETTING_INTEGER:
      store.SetInteger(key.Section, key.Key, *static_cast<const int32_t *>(key.Value));
      break;
    case SETTING_BOOL:
      store.SetBool(key.Section, key.Key, *static_cast<const bool *>(key.Value));
      break;
    default:
      store.SetString(key.Section, key.Key, static_cast<const char *>(key.Value));
      break;
  }
}

// Calls action on every key of kSettingsKeys, then on the sounds "Sound1" to "Sound8".
static void SettingsKeysEach(XmlConfigFile &store,
                             void (*action)(XmlConfigFile &, const SETTINGS_KEY &)) {
  for (const SETTINGS_KEY &key : kSettingsKeys) action(store, key);
  for (int i = 0; i < SETTINGS_SOUND_COUNT; ++i) {
    const SETTINGS_KEY sound = {"Links", kSoundKeys[i], SETTING_TEXT, mSettings.SoundUrl[i], 0, ""};
    action(store, sound);
  }
}

// A "Login" text: copied only when the key is there; a key of another type leaves it empty.
static void SettingsLoginText(XmlConfigFile &store, const char *key, char *field) {
  if (store.HasParameter("Login", key))
    StrCopy(field, store.GetString("Login", key, nullptr), kTextSize);
}

static void SettingsLoginInteger(XmlConfigFile &store, const char *key, int32_t *field) {
  if (store.HasParameter("Login", key)) *field = store.GetInteger("Login", key, 0);
}

// Words the last refusal in mSettingsError: the refused file (tolvane.xml or an import), its
// line where the parser knows it (else 0), and what is wrong.
static void SettingsErrorSet(const char *file, int line, const char *what) {
  if (line > 0)
    snprintf(mSettingsError, sizeof mSettingsError, "Settings file %s line %d: %s", file, line,
             what);
  else
    snprintf(mSettingsError, sizeof mSettingsError, "Settings file %s: %s", file, what);
}

const char *SettingsErrorText(void) { return mSettingsError; }

SETTINGS_VERDICT SettingsLoad(LoginSettings &login) {
  XmlConfigFile store;
  store.Load(kSettingsFile); // a missing file leaves every key on its default
  const XmlConfigFile::LoadOutcome &outcome = store.LastLoad();
  // A file gone at a reload is more likely moved or deleted by mistake than meant to bring back
  // every default, "*" for the rights among them.
  const bool gone = outcome.status == XML_CONFIG_MISSING && mSettings.Loaded;
  if (outcome.status == XML_CONFIG_BROKEN || gone) {
    SettingsErrorSet(outcome.file, outcome.line, gone ? "the file is missing" : outcome.what);
    return SETTINGS_REFUSED;
  }
  mSettings.Loaded = true;

  SettingsKeysEach(store, SettingsKeyRead);
  RightsListParse(store.GetString("World", "TerrainRights", "*"), mTerrainRights);

  // Read before the language file, so that a refused file is recorded in the action log this
  // load names, at start-up too. Without the section the action log stays as it was: off until a
  // file has turned it on.
  if (store.HasSection("Logging")) {
    mSettings.LoggingEnabled = store.GetBool("Logging", "Enabled", true);
    StrCopy(mSettings.LoggingFile, store.GetString("Logging", "File", "log.txt"),
            sizeof mSettings.LoggingFile);
  }

  // The SDK cannot work on with texts it does not have; the settings still apply.
  const SETTINGS_VERDICT verdict = LanguageFileLoad(mSettings.LanguageFilename) ? SETTINGS_LOADED : SETTINGS_LANGUAGE_REFUSED;

  mSettings.DebugMask = 0;
  if (store.HasSection("Debug")) {
    if (store.GetBool("Debug", "All", false)) {
      mSettings.DebugMask = kDebugAll;
    } else {
      for (int category = 1; category <= 9; ++category)
        if (store.GetBool("Debug", kDebugKeys[category - 1], false))
          mSettings.DebugMask |= 1u << category;
    }
  }

  memset(&login, 0, sizeof login);
  if (store.HasSection("Login")) {
    SettingsLoginText(store, "World", login.World);
    SettingsLoginText(store, "PrivilegePassword", login.PrivilegePassword);
    SettingsLoginInteger(store, "CitizenNumber", &login.CitizenNumber);
    SettingsLoginText(store, "UniHost", login.UniHost);
    SettingsLoginInteger(store, "UniPort", &login.UniPort);
  }
  return verdict;
}

void SettingsSave(const LoginSettings &login) {
  XmlConfigFile store;
  store.Load(kSettingsFile);

  SettingsKeysEach(store, SettingsKeyWrite);
  char rights[kRightsTextSize] = "";
  RightsListToText(rights, mTerrainRights, sizeof rights);
  store.SetString("World", "TerrainRights", rights);

  store.SetString("Login", "World", login.World);
  store.SetInteger("Login", "CitizenNumber", login.CitizenNumber);
  store.SetString("Login", "UniHost", login.UniHost);
  store.SetInteger("Login", "UniPort", login.UniPort);
  store.SetString("Login", "PrivilegePassword", login.PrivilegePassword);

  store.SetBool("Logging", "Enabled", mSettings.LoggingEnabled);
  store.SetString("Logging", "File", mSettings.LoggingFile);

  store.Save(kSettingsFile);
}
