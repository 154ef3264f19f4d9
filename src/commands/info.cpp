// Begin, end, sessions, help, version and the two hidden commands.
#include "commands/info.h"

#include <cstdlib>

#include "config/language.h"
#include "config/settings.h"
#include "log/log.h"
#include "log/message_queue.h"
#include "session/terrain_session.h"
#include "terrain/avatars.h"
#include "util/str.h"
#include "vw_sdk.h"

int32_t mBeginCount = 0;

namespace {

// The program's version and the SDK build it was made for (the build given to vw_init).
const int kVersionMajor = 2;
const int kVersionMinor = 0;
const int kVersionPatch = 9;
const int kVersionSdkBuild = 65;

// Every twentieth begin in this world is answered with a joke instead.
const char *const kBeginJokeWorld = "kidzone";
const int kBeginJokeEvery = 20;

// Worlds where the stapler command plays a sound rather than answering.
const char *const kStaplerSoundWorlds[] = {"kidzone", "epsilon"};

const char *const kUrlTarget = "vw_3d";

bool InfoWorldIs(const char *name) { return StrCompareNoCase(vw_string(VW_WORLD_NAME), name) == 0; }

// An empty address is not configured: nothing is opened.
void InfoUrlSend(int session, const char *url) {
  if (url[0] != '\0') vw_url_send(session, url, kUrlTarget);
}

double InfoShare(int count) {
  return EnabledSessionCount == 0 ? 0.0 : static_cast<double>(count) / EnabledSessionCount * 100.0;
}

}  // namespace

void TerrainCommandBegin(STRUCT_AVATAR_SESSION *record, char ** /*tokens*/, int /*count*/) {
  if (InfoWorldIs(kBeginJokeWorld) && ++mBeginCount == kBeginJokeEvery) {
    mBeginCount = 0;
    TerrainCacheConsoleMessage(record->Session, "O_O!");
    return;
  }
  // A refusal has been answered by the enablement; being on already needs no answer.
  if (TerrainAvatarEnable(record, true)) {
    TerrainCacheConsoleMessage(record->Session, "%s", LanguageText(LANG_MESSAGES_ENABLE_MESSAGE));
  }
}

void TerrainCommandEnd(STRUCT_AVATAR_SESSION *record, char ** /*tokens*/, int /*count*/) {
  if (TerrainAvatarEnable(record, false)) {
    TerrainCacheConsoleMessage(record->Session, "%s", LanguageText(LANG_MESSAGES_DISABLE_MESSAGE));
  }
}

void TerrainCommandSessions(STRUCT_AVATAR_SESSION *record, char ** /*tokens*/, int /*count*/) {
  if (record->IsTourist) {
    TerrainCacheConsoleMessage(record->Session, "Permission denied.");
    return;
  }
  const bool seeAll = vw_has_world_right(record->Privilege, VW_RIGHT_ALL_SESSIONS) == 1;

  // Every enabled session is counted; only those the caller may see are named.
  int citizens = 0, tourists = 0, bots = 0, listed = 0;
  char *names = nullptr;
  for (int i = mSessionTable.Low; i < mSessionTable.High; ++i) {
    const STRUCT_AVATAR_SESSION *other = mSessionTable.Get(i);
    if (other == nullptr || !other->TerrainEnabled) continue;
    if (other->IsBot) {
      ++bots;
    } else if (other->IsTourist) {
      ++tourists;
    } else {
      ++citizens;
    }
    if (seeAll || other->Privilege == record->Citizen || other->Citizen == record->Citizen) {
      if (listed++ > 0) StrCat(&names, ", ");
      StrCat(&names, other->Name);
    }
  }

  TerrainCacheConsoleMessage(
      record->Session, "Citizens: %d (%.2f%%)    Tourists: %d (%.2f%%)    Bots: %d (%.2f%%)    Total: %d",
      citizens, InfoShare(citizens), tourists, InfoShare(tourists), bots, InfoShare(bots),
      EnabledSessionCount);
  if (listed > 0) {
    if (seeAll) {
      TerrainCacheConsoleMessage(record->Session, "The following users have active terrain sessions.");
    } else {
      TerrainCacheConsoleMessage(
          record->Session,
          "The following users have active terrain sessions under your privileges (Cit#%d)",
          record->Citizen);
    }
    TerrainCacheConsoleMessage(record->Session, "%s", names != nullptr ? names : "");
  } else if (seeAll) {
    TerrainCacheConsoleMessage(record->Session, "There are no users with active terrain sessions.");
  } else {
    TerrainCacheConsoleMessage(
        record->Session,
        "There are no users with active terrain sessions under your privileges (Cit#%d)",
        record->Citizen);
  }
  std::free(names);
}

void TerrainCommandHelp(STRUCT_AVATAR_SESSION *record, char ** /*tokens*/, int /*count*/) {
  TerrainCacheConsoleMessage(record->Session, "%s", LanguageText(LANG_HELP_MESSAGE));
  InfoUrlSend(record->Session, mSettings.HelpUrl);
}

void TerrainCommandVersion(STRUCT_AVATAR_SESSION *record, char ** /*tokens*/, int /*count*/) {
  TerrainCacheConsoleMessage(record->Session, "%s %d.%d.%d %s %d",
                             LanguageText(LANG_MESSAGES_VERSION_MESSAGE), kVersionMajor,
                             kVersionMinor, kVersionPatch,
                             LanguageText(LANG_MESSAGES_VERSION_SDK_MESSAGE), kVersionSdkBuild);
}

void TerrainCommandStapler(STRUCT_AVATAR_SESSION *record, char ** /*tokens*/, int /*count*/) {
  for (const char *world : kStaplerSoundWorlds) {
    if (!InfoWorldIs(world)) continue;
    // The remainder keeps the random value's sign; a negative one picks the last sound too.
    const int r = vw_random() % SETTINGS_SOUND_COUNT;
    const char *sound = mSettings.SoundUrl[r >= 0 && r < SETTINGS_SOUND_COUNT - 1
                                               ? r
                                               : SETTINGS_SOUND_COUNT - 1];
    if (sound[0] != '\0') {
      vw_string_set(VW_SOUND_NAME, sound);
      vw_noise(record->Session);
    }
    return;
  }
  ActionLogWrite(ACTIONLOG_COMMAND, "Looking for the stapler", record->Privilege, record->Name);
  TerrainCacheConsoleMessage(record->Session, "%s", mSettings.JokeText);
  InfoUrlSend(record->Session, mSettings.JokeUrl);
}

void TerrainCommandMoo(STRUCT_AVATAR_SESSION *record, char ** /*tokens*/, int /*count*/) {
  TerrainCacheConsoleMessage(record->Session, "Moo2u2 ^_^");
}
