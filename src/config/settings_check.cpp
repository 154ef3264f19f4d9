// The check of the settings file and the language file it names.

#include "config/settings_check.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "config/language.h"
#include "config/settings.h"
#include "config/xml_config_file.h"
#include "util/str.h"

namespace {

// What the bot can use of an integer key; a key without a row takes any value. Kept apart from
// the settings table so that its rows stay as they are read and written.
struct SETTINGS_RANGE {
  const char *Section;
  const char *Key;
  int32_t Min;
  // Inclusive, as Min is. INT32_MAX means no upper limit, and ParameterCheck then words its
  // finding as "at least Min" instead of "Min to Max".
  int32_t Max;
};

// Only integer values that a file gives are held against these rows: ParameterCheck leaves before
// the lookup for bools and texts, and a default is not tested. A row whose section or key name
// matches no known key has no effect and raises no error.
const SETTINGS_RANGE kSettingsRanges[] = {
    {"World", "WarnTime", 0, INT32_MAX},
    {"World", "DisableTime", 1, INT32_MAX},
    {"World", "TerrainMin", 0, INT32_MAX},
    {"World", "TerrainMax", 0, INT32_MAX},
    {"World", "MaxQueries", 1, INT32_MAX},
    {"World", "MaxCommands", 1, INT32_MAX},
    {"World", "DefaultTexture", 0, INT32_MAX},
    {"World", "FloodCommands", 0, INT32_MAX},
    {"World", "FloodEjectDuration", 0, INT32_MAX},
    {"World", "FloodPeriod", 0, INT32_MAX},
    {"World", "ProgressSeconds", 0, INT32_MAX},
    {"Login", "CitizenNumber", 1, INT32_MAX},
    {"Login", "UniPort", 1, 65535},
};

// Two keys of a section whose values must be in order: low below high (or at most high).
struct SETTINGS_ORDER {
  const char *Section;
  const char *Low;
  const char *High;
  // True demands Low < High, so equal values are an error; false lets the two be equal.
  bool Strict;
  const char *What;
};

// With WarnTime and DisableTime both 300 the first row gives a finding that ends in "(300 and
// 300)", while TerrainMin and TerrainMax both 5 pass the second, a range of one texture.
const SETTINGS_ORDER kSettingsOrders[] = {
    {"World", "WarnTime", "DisableTime", true,
     "WarnTime must be less than DisableTime, or no warning is ever sent"},
    {"World", "TerrainMin", "TerrainMax", false,
     "the texture range is inverted: TerrainMin is above TerrainMax"},
};

// The login the bot cannot enter its world without.
const char *const kLoginKeys[] = {"World", "CitizenNumber", "PrivilegePassword", "UniHost",
                                  "UniPort"};

bool Same(const char *a, const char *b) { return StrCompareNoCase(a, b) == 0; }

// The state of one run, handed to each step. Keys must be filled before any step looks up a name
// and must not grow afterwards, because KeyFind returns pointers into it.
struct CHECK {
  std::vector<SETTINGS_KEY_INFO> Keys;
  std::vector<SETTINGS_FINDING> Findings;
  // Report copies this flag into each finding. A step that sets it must clear it again, or a later
  // "World" error would count as a login error and SettingsCheckPasses would let a running bot
  // reload with it.
  bool InLogin = false; // the findings made now are about the login alone
};

// The callback for SettingsKeysVisit; context is the CHECK that SettingsCheck passes in. The copy
// holds the same text pointers as key, so those texts must outlive the check.
void KeyCollect(const SETTINGS_KEY_INFO &key, void *context) {
  static_cast<CHECK *>(context)->Keys.push_back(key);
}

// Lets the compiler match the arguments against the format. Counting from 1, the format is
// parameter 6 and its arguments start at 7, so both numbers must move if a parameter is added
// before them.
void Report(CHECK &check, SETTINGS_FINDING_LEVEL level, const char *kind, const char *file,
            int line, const char *format, ...) __attribute__((format(printf, 6, 7)));
void Report(CHECK &check, SETTINGS_FINDING_LEVEL level, const char *kind, const char *file,
            int line, const char *format, ...) {
  // Overlong messages are cut, not overrun: vsnprintf keeps at most 511 characters here and ends
  // them with a NUL.
  char what[512];
  va_list args;
  va_start(args, format);
  vsnprintf(what, sizeof what, format, args);
  va_end(args);
  char text[1024];
  if (line > 0)
    snprintf(text, sizeof text, "%s file %s line %d: %s", kind, file, line, what);
  else
    snprintf(text, sizeof text, "%s file %s: %s", kind, file, what);
  check.Findings.push_back({level, text, check.InLogin});
}

// Named in the missing-file finding, since a relative name is looked up from here. Falls back to
// "." when getcwd fails, for example on a path too long for the buffer.
std::string Folder() {
  char path[4096];
  return getcwd(path, sizeof path) != nullptr ? path : ".";
}

// Edit distance ignoring ASCII case: how far a misspelt name is from a known one.
size_t Distance(const char *a, const char *b) {
  const std::string x = a, y = b;
  // One row of the edit-distance table is enough. After round i, row[j] is the cost of turning the
  // first i characters of x into the first j of y; before round 1 that is j insertions.
  std::vector<size_t> row(y.size() + 1);
  for (size_t j = 0; j <= y.size(); j++) row[j] = j;
  for (size_t i = 1; i <= x.size(); i++) {
    // Keeps the previous round's row[j - 1], which the inner loop has already overwritten by the
    // time it is needed.
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= y.size(); j++) {
      const size_t above = row[j];
      // The casts matter for bytes above 127, which may be negative as char; tolower is undefined
      // for those.
      const bool same = tolower(static_cast<unsigned char>(x[i - 1])) ==
                        tolower(static_cast<unsigned char>(y[j - 1]));
      // The cheapest of dropping a character of x, adding one of y, or replacing one (free when
      // they match). "WarnTim" to "WarnTime" costs 1, a single addition.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[y.size()];
}

// The known section nearest to name.
const char *NearestSection(const CHECK &check, const char *name) {
  const char *best = nullptr;
  size_t distance = SIZE_MAX;
  for (const SETTINGS_KEY_INFO &key : check.Keys) {
    const size_t d = Distance(name, key.Section);
    // Strictly less, so on a tie the section visited first is kept.
    if (d < distance) {
      distance = d;
      best = key.Section;
    }
  }
  return best;
}

// The known key nearest to name: one of section's, unless another section's is nearer (a key
// put in the wrong section).
std::string NearestKey(const CHECK &check, const char *section, const char *name) {
  // One pass runs two searches: the best key within the given section and the best key of all
  // sections.
  const SETTINGS_KEY_INFO *here = nullptr, *anywhere = nullptr;
  size_t hereDistance = SIZE_MAX, anywhereDistance = SIZE_MAX;
  for (const SETTINGS_KEY_INFO &key : check.Keys) {
    const size_t d = Distance(name, key.Key);
    if (Same(key.Section, section) && d < hereDistance) {
      hereDistance = d;
      here = &key;
    }
    if (d < anywhereDistance) {
      anywhereDistance = d;
      anywhere = &key;
    }
  }
  // Strict again, so on a tie the section's own key is suggested. UniPort placed in "World" is at
  // distance 0 from the "Login" key and further from those of "World", which gives "UniPort in
  // section Login".
  if (anywhereDistance < hereDistance)
    return std::string(anywhere->Key) + " in section " + anywhere->Section;
  return here->Key;
}

const SETTINGS_KEY_INFO *KeyFind(const CHECK &check, const char *section, const char *key) {
  for (const SETTINGS_KEY_INFO &known : check.Keys)
    if (Same(known.Section, section) && Same(known.Key, key)) return &known;
  return nullptr;
}

// Sections have no list of their own: one is known when at least one visited key belongs to it.
bool SectionKnown(const CHECK &check, const char *section) {
  for (const SETTINGS_KEY_INFO &known : check.Keys)
    if (Same(known.Section, section)) return true;
  return false;
}

uint32_t KindType(SETTINGS_KIND kind) {
  switch (kind) {
    case SETTING_INTEGER: return PARAMETER_TYPE_INTEGER;
    case SETTING_BOOL: return PARAMETER_TYPE_BOOL;
    default: return PARAMETER_TYPE_STRING;
  }
}

// Falls back to the main settings file's name, so that a finding never formats a null pointer.
const char *FileName(const XmlConfigFile::FileInfo *file) {
  return file != nullptr && file->name != nullptr ? file->name : SETTINGS_FILE;
}

// The value of one parameter of a known key: its type, then its range.
void ParameterCheck(CHECK &check, const XmlConfigFile::SectionInfo &section,
                    const XmlConfigFile::ParameterInfo &param, const SETTINGS_KEY_INFO &key) {
  const char *file = FileName(param.origin);
  const uint32_t expected = KindType(key.Kind);
  // Must come before the type test, which reads through the pointer.
  if (param.value == nullptr) {
    Report(check, SETTINGS_FINDING_ERROR, "Settings", file, param.line,
           "%s in section %s has no type the store knows (it must be %s)", key.Key, section.name,
           ParameterTypeWords[expected]);
    return;
  }
  if (param.value->type != expected) {
    Report(check, SETTINGS_FINDING_ERROR, "Settings", file, param.line,
           "%s in section %s is of type %s; it must be %s", key.Key, section.name,
           ValueTypeWord(param.value), ParameterTypeWords[expected]);
    return;
  }
  if (expected != PARAMETER_TYPE_INTEGER) return;
  int32_t value = 0;
  // The type test above guarantees that the value holds four bytes of integer data.
  memcpy(&value, ValueData(param.value), sizeof value);
  for (const SETTINGS_RANGE &range : kSettingsRanges) {
    if (!Same(range.Section, section.name) || !Same(range.Key, key.Key)) continue;
    // The first row that matches the key decides, whether the value passes here or is reported
    // below.
    if (value >= range.Min && value <= range.Max) return;
    if (range.Max == INT32_MAX)
      Report(check, SETTINGS_FINDING_ERROR, "Settings", file, param.line,
             "%s in section %s is %d; the bot needs at least %d", key.Key, section.name, value,
             range.Min);
    else
      Report(check, SETTINGS_FINDING_ERROR, "Settings", file, param.line,
             "%s in section %s is %d; the bot needs %d to %d", key.Key, section.name, value,
             range.Min, range.Max);
    return;
  }
}

// Every section and parameter of every file of the store, in file order.
void StoreWalk(CHECK &check, const XmlConfigFile &store) {
  for (const XmlConfigFile::FileInfo *file = store.Files().Head; file != nullptr;
       file = file->next) {
    for (const XmlConfigFile::SectionInfo *section = file->sections.Head; section != nullptr;
         section = section->next) {
      if (!SectionKnown(check, section->name)) {
        Report(check, SETTINGS_FINDING_WARNING, "Settings", FileName(file), section->line,
               "unknown section %s is ignored; the nearest known section is %s", section->name,
               NearestSection(check, section->name));
        // Skips the section's parameters, so an unknown section gives one warning and not another
        // for each of its keys.
        continue;
      }
      for (const XmlConfigFile::ParameterInfo *param = section->parameters.Head; param != nullptr;
           param = param->next) {
        const char *where = FileName(param->origin);
        // Tested before KeyFind, which would compare the null name with every known key.
        if (param->name == nullptr) {
          Report(check, SETTINGS_FINDING_WARNING, "Settings", where, param->line,
                 "a param element without a name in section %s is ignored", section->name);
          continue;
        }
        const SETTINGS_KEY_INFO *key = KeyFind(check, section->name, param->name);
        if (key == nullptr) {
          Report(check, SETTINGS_FINDING_WARNING, "Settings", where, param->line,
                 "unknown key %s in section %s is ignored; the nearest known key is %s",
                 param->name, section->name, NearestKey(check, section->name, param->name).c_str());
          continue;
        }
        // Set around the value check alone, so a UniPort of 70000 is marked as a login error. The
        // warnings above go unmarked, which makes no difference because warnings never fail the
        // check.
        check.InLogin = Same(section->name, "Login");
        ParameterCheck(check, *section, *param, *key);
        check.InLogin = false;
      }
    }
  }
}

// The parameter of a key when it holds a value of the key's type, else none.
const XmlConfigFile::ParameterInfo *Typed(const CHECK &check, const XmlConfigFile &store,
                                          const char *section, const char *name) {
  const XmlConfigFile::SectionInfo *found = store.FindSection(section);
  const XmlConfigFile::ParameterInfo *param = found ? found->FindParameter(name) : nullptr;
  const SETTINGS_KEY_INFO *key = KeyFind(check, section, name);
  if (param == nullptr || param->value == nullptr || key == nullptr) return nullptr;
  return param->value->type == KindType(key->Kind) ? param : nullptr;
}

// Compares the values that would take effect: a key the file leaves out counts with its default. A
// file that gives only WarnTime as 900 therefore fails if the default of DisableTime is 900 or
// less.
void OrderCheck(CHECK &check, const XmlConfigFile &store) {
  for (const SETTINGS_ORDER &order : kSettingsOrders) {
    const SETTINGS_KEY_INFO *low = KeyFind(check, order.Section, order.Low);
    const SETTINGS_KEY_INFO *high = KeyFind(check, order.Section, order.High);
    if (low == nullptr || high == nullptr) continue;
    const int lowValue = store.GetInteger(order.Section, order.Low, low->Default);
    const int highValue = store.GetInteger(order.Section, order.High, high->Default);
    if (order.Strict ? lowValue < highValue : lowValue <= highValue) continue;
    // Named at the line of whichever of the two the file gives, the later one first.
    const XmlConfigFile::ParameterInfo *at = Typed(check, store, order.Section, order.High);
    if (at == nullptr) at = Typed(check, store, order.Section, order.Low);
    Report(check, SETTINGS_FINDING_ERROR, "Settings", at ? FileName(at->origin) : SETTINGS_FILE,
           at ? at->line : 0, "%s (%d and %d)", order.What, lowValue, highValue);
  }
}

// Gathers every absent login value into one finding, such as "section Login gives no
// PrivilegePassword, UniHost". Without a "Login" section all of kLoginKeys are listed and no line
// is named.
void LoginCheck(CHECK &check, const XmlConfigFile &store) {
  const XmlConfigFile::SectionInfo *login = store.FindSection("Login");
  const char *file = login ? FileName(login->owner) : SETTINGS_FILE;
  const int line = login ? login->line : 0;
  std::string missing;
  for (const char *key : kLoginKeys) {
    const XmlConfigFile::ParameterInfo *param = Typed(check, store, "Login", key);
    // Only a text can be empty here. A zero CitizenNumber or UniPort counts as given and is caught
    // by its row in kSettingsRanges.
    const bool empty = param == nullptr ||
                       (param->value->type == PARAMETER_TYPE_STRING && param->value->size == 0);
    // A value of the wrong type is reported where it stands.
    const bool reported = login && login->FindParameter(key) && param == nullptr;
    if (empty && !reported) missing += missing.empty() ? key : std::string(", ") + key;
  }
  check.InLogin = true;
  if (!missing.empty())
    Report(check, SETTINGS_FINDING_ERROR, "Settings", file, line,
           "the login is empty: section Login gives no %s", missing.c_str());
  check.InLogin = false;
}

// Loads a file into the store; false, with the finding made, when it is missing or broken.
bool FileLoad(CHECK &check, XmlConfigFile &store, const char *kind, const char *name) {
  store.Load(name);
  const XmlConfigFile::LoadOutcome &outcome = store.LastLoad();
  if (outcome.status == XML_CONFIG_MISSING) {
    Report(check, SETTINGS_FINDING_ERROR, kind, name, 0, "the file is missing in %s",
           Folder().c_str());
    return false;
  }
  if (outcome.status == XML_CONFIG_BROKEN) {
    // Takes the file name from the outcome and not from name, since the fault may lie in an
    // imported file. The "%s" keeps a percent sign in the message from being read as a format.
    Report(check, SETTINGS_FINDING_ERROR, kind, outcome.file, outcome.line, "%s", outcome.what);
    return false;
  }
  return true;
}

void LanguageCheck(CHECK &check, const char *name) {
  if (name[0] == '\0') {
    // Reported against the settings file, because that is where the empty name has to be
    // corrected.
    Report(check, SETTINGS_FINDING_ERROR, "Settings", SETTINGS_FILE, 0,
           "LanguageFilename in section World is empty");
    return;
  }
  // A store of its own keeps the language file's sections apart from the settings being checked.
  XmlConfigFile store;
  if (!FileLoad(check, store, "Language", name)) return;
  const char *fault = LanguageStoreFault(store);
  if (fault != nullptr) Report(check, SETTINGS_FINDING_ERROR, "Language", name, 0, "%s", fault);
}

}  // namespace

std::vector<SETTINGS_FINDING> SettingsCheck(void) {
  CHECK check;
  // Has to run first: with no known keys, every section of the file would be reported as unknown.
  SettingsKeysVisit(KeyCollect, &check);
  XmlConfigFile store;
  // Stops at an unreadable settings file. Going on with the store would bury the real cause under
  // findings that follow from it, such as an empty login.
  if (!FileLoad(check, store, "Settings", SETTINGS_FILE)) return check.Findings;
  StoreWalk(check, store);
  OrderCheck(check, store);
  LoginCheck(check, store);
  // The default comes from the settings table, so the check opens the file a load would choose;
  // the literal serves only if the table has no such key.
  const SETTINGS_KEY_INFO *language = KeyFind(check, "World", "LanguageFilename");
  LanguageCheck(check, store.GetString("World", "LanguageFilename",
                                       language ? language->DefaultText : "english.xml"));
  return check.Findings;
}

// Warnings never count. A UniPort of 70000 fails a start, but passes when running is true because
// its finding is marked Login.
bool SettingsCheckPasses(const std::vector<SETTINGS_FINDING> &findings, bool running) {
  for (const SETTINGS_FINDING &finding : findings)
    if (finding.Level == SETTINGS_FINDING_ERROR && !(running && finding.Login)) return false;
  return true;
}
