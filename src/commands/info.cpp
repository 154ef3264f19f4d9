// Begin, end, sessions, help, version and the two hidden commands.
#include "commands/info.h"

#include <string>

#include "config/language.h"
#include "config/settings.h"
#include "log/log.h"
#include "log/message_queue.h"
#include "session/terrain_session.h"
#include "terrain/avatars.h"
#include "terrain/progress.h"
#include "util/str.h"
#include "vw_sdk.h"

// Counted across all sessions together. It rests between 0 and 19, because the begin that brings
// it to 20 sets it back to 0.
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

// The help text of each command word, found by the word as the language file names it now.
struct HELP_ROW {
  // Points at the language table's pointer, not at the text, so the word is read afresh at each
  // lookup. A null here, not an empty word, ends the table.
  const char *const *Word;
  LANGUAGE_EXTRA_TEXT Text;
};
// Searched from the top by TerrainCommandHelp, so if two commands are given the same word the
// earlier row answers. The last row only stops the search and its text is never sent. A command
// without a row here is answered as unknown by help.
const HELP_ROW kHelpRows[] = {
    {&MessageTable[LANG_COMMANDS_BEGIN].Text, LANG_X_HELP_BEGIN},
    {&MessageTable[LANG_COMMANDS_END].Text, LANG_X_HELP_END},
    {&MessageTable[LANG_COMMANDS_SHOW].Text, LANG_X_HELP_SHOW},
    {&MessageTable[LANG_COMMANDS_HIDE].Text, LANG_X_HELP_HIDE},
    {&MessageTable[LANG_COMMANDS_DELETE].Text, LANG_X_HELP_DELETE},
    {&MessageTable[LANG_COMMANDS_DETACH].Text, LANG_X_HELP_DETACH},
    {&MessageTable[LANG_COMMANDS_SEED].Text, LANG_X_HELP_SEED},
    {&MessageTable[LANG_COMMANDS_TEXTURE].Text, LANG_X_HELP_TEXTURE},
    {&MessageTable[LANG_COMMANDS_CLICKMODE].Text, LANG_X_HELP_CLICKMODE},
    {&MessageTable[LANG_COMMANDS_STATS].Text, LANG_X_HELP_STATS},
    {&MessageTable[LANG_COMMANDS_VERSION].Text, LANG_X_HELP_VERSION},
    {&MessageTable[LANG_COMMANDS_SESSIONS].Text, LANG_X_HELP_SESSIONS},
    {&MessageTable[LANG_COMMANDS_HELP].Text, LANG_X_HELP_HELP},
    {&MessageExtraTable[LANG_X_COMMANDS_UNDO].Text, LANG_X_HELP_UNDO},
    {&MessageExtraTable[LANG_X_COMMANDS_REDO].Text, LANG_X_HELP_REDO},
    {&MessageExtraTable[LANG_X_COMMANDS_WHO].Text, LANG_X_HELP_WHO},
    {&MessageExtraTable[LANG_X_COMMANDS_ROLLBACK].Text, LANG_X_HELP_ROLLBACK},
    {&MessageExtraTable[LANG_X_COMMANDS_WHERE].Text, LANG_X_HELP_WHERE},
    {&MessageExtraTable[LANG_X_COMMANDS_RAISE].Text, LANG_X_HELP_RAISE},
    {&MessageExtraTable[LANG_X_COMMANDS_LOWER].Text, LANG_X_HELP_LOWER},
    {&MessageExtraTable[LANG_X_COMMANDS_FLATTEN].Text, LANG_X_HELP_FLATTEN},
    {&MessageExtraTable[LANG_X_COMMANDS_SMOOTH].Text, LANG_X_HELP_SMOOTH},
    {nullptr, LANG_X_HELP_HELP},
};

// Compares the whole name, ignoring case: "KidZone" matches "kidzone", "kidzone2" does not.
bool InfoWorldIs(const char *name) { return StrCompareNoCase(vw_string(VW_WORLD_NAME), name) == 0; }

// An empty address is not configured: nothing is opened.
void InfoUrlSend(int session, const char *url) {
  if (url[0] != '\0') vw_url_send(session, url, kUrlTarget);
}

// The cast comes before the division, since 1 / 3 in integers would give 0 instead of 33.33.
// Without the test for zero, no enabled sessions would mean 0.0 / 0 and a share that is not a
// number.
double InfoShare(int count) {
  return EnabledSessionCount == 0 ? 0.0 : static_cast<double>(count) / EnabledSessionCount * 100.0;
}

// What sessions answers: every enabled session counted, the names of those the caller may see.
struct SESSIONS_LIST {
  int Citizens = 0;
  int Tourists = 0;
  int Bots = 0;
  int Listed = 0;
  std::string Names;  // appended to, so the list costs its length however many are named
};

// Walks the table's slots from Low up to but not including High, passing over empty ones. Every
// enabled session is counted whether or not the caller may see its name, so the totals are the
// same for all callers.
void SessionsGather(const STRUCT_AVATAR_SESSION *record, bool seeAll, SESSIONS_LIST *list) {
  for (int i = mSessionTable.Low; i < mSessionTable.High; ++i) {
    const STRUCT_AVATAR_SESSION *other = mSessionTable.Get(i);
    if (other == nullptr || !other->TerrainEnabled) continue;
    // Bot is tested before tourist, so a session with both flags counts once, as a bot.
    if (other->IsBot) {
      ++list->Bots;
    } else if (other->IsTourist) {
      ++list->Tourists;
    } else {
      ++list->Citizens;
    }
    // Without the right, two kinds of session are named: those running under the caller's citizen
    // number and those of that citizen itself. For caller 12, a session of citizen 40 with
    // privilege 12 is listed, and so is citizen 12 with privilege 40.
    if (seeAll || other->Privilege == record->Citizen || other->Citizen == record->Citizen) {
      // The old value decides the separator: the first name sees 0 and gets no comma, later ones
      // get one in front.
      if (list->Listed++ > 0) list->Names += ", ";
      list->Names += other->Name;
    }
  }
}

void SessionsNamesReply(const STRUCT_AVATAR_SESSION *record, bool seeAll, const SESSIONS_LIST &list) {
  if (list.Listed > 0) {
    if (seeAll) {
      TerrainCacheConsoleMessage(record->Session, "The following users have active terrain sessions.");
    } else {
      TerrainCacheConsoleMessage(
          record->Session,
          "The following users have active terrain sessions under your privileges (Cit#%d)",
          record->Citizen);
    }
    // The names go in as an argument, never as the format, so a percent sign in a name is printed
    // as it is.
    TerrainCacheConsoleMessage(record->Session, "%s", list.Names.c_str());
  } else if (seeAll) {
    TerrainCacheConsoleMessage(record->Session, "There are no users with active terrain sessions.");
  } else {
    TerrainCacheConsoleMessage(
        record->Session,
        "There are no users with active terrain sessions under your privileges (Cit#%d)",
        record->Citizen);
  }
}

}  // namespace

void TerrainCommandBegin(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS * /*args*/) {
  // The world is tested first, so begins elsewhere leave the count alone. With the count at 19,
  // the next begin makes it 20, resets it and returns before the enablement: that user gets the
  // joke and editing is not switched on, so the command has to be said again.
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

void TerrainCommandEnd(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS * /*args*/) {
  if (TerrainAvatarEnable(record, false)) {
    TerrainCacheConsoleMessage(record->Session, "%s", LanguageText(LANG_MESSAGES_DISABLE_MESSAGE));
  }
}

void TerrainCommandSessions(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS * /*args*/) {
  if (record->IsTourist) {
    TerrainCacheConsoleMessage(record->Session, "Permission denied.");
    return;
  }
  // The right is asked for the privilege citizen, while the names are matched on the caller's own
  // citizen number. Any result other than 1 counts as not having it.
  const bool seeAll = vw_has_world_right(record->Privilege, VW_RIGHT_ALL_SESSIONS) == 1;
  SESSIONS_LIST list;
  SessionsGather(record, seeAll, &list);
  // The three counts come from the walk, the total from the shared EnabledSessionCount, which also
  // divides the shares. They add up to 100% only while that counter agrees with the table.
  TerrainCacheConsoleMessage(
      record->Session, "Citizens: %d (%.2f%%)    Tourists: %d (%.2f%%)    Bots: %d (%.2f%%)    Total: %d",
      list.Citizens, InfoShare(list.Citizens), list.Tourists, InfoShare(list.Tourists), list.Bots,
      InfoShare(list.Bots), EnabledSessionCount);
  SessionsNamesReply(record, seeAll, list);
}

void TerrainCommandHelp(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args) {
  if (args->Word == nullptr || args->Word[0] == '\0') {
    TerrainCacheConsoleMessage(record->Session, "%s", LanguageText(LANG_HELP_MESSAGE));
    InfoUrlSend(record->Session, mSettings.HelpUrl);
    return;
  }
  for (const HELP_ROW *row = kHelpRows; row->Word != nullptr; ++row) {
    if (StrCompareNoCase(*row->Word, args->Word) != 0) continue;
    TerrainCacheConsoleMessage(record->Session, "%s", LanguageText(row->Text));
    return;
  }
  static const char *const names[] = {"word"};
  const std::string values[] = {args->Word};
  // The filled text is a temporary that lives until the whole call ends, so its c_str() may be
  // passed here but not kept. The 1 is the length of both arrays, which pair up by position.
  TerrainCacheConsoleMessage(
      record->Session, "%s",
      TerrainProgressTextFill(LanguageText(LANG_X_HELP_UNKNOWN_MESSAGE), names, values, 1).c_str());
}

void TerrainCommandVersion(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS * /*args*/) {
  TerrainCacheConsoleMessage(record->Session, "%s %d.%d.%d %s %d",
                             LanguageText(LANG_MESSAGES_VERSION_MESSAGE), kVersionMajor,
                             kVersionMinor, kVersionPatch,
                             LanguageText(LANG_MESSAGES_VERSION_SDK_MESSAGE), kVersionSdkBuild);
}

void TerrainCommandStapler(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS * /*args*/) {
  for (const char *world : kStaplerSoundWorlds) {
    if (!InfoWorldIs(world)) continue;
    // The remainder keeps the random value's sign; a negative one picks the last sound too.
    const int r = vw_random() % SETTINGS_SOUND_COUNT;
    // Keeps the index within the array: if the count were 4, remainders 0 to 2 would pick their
    // own sound, and 3 or anything negative would pick index 3.
    const char *sound = mSettings.SoundUrl[r >= 0 && r < SETTINGS_SOUND_COUNT - 1
                                               ? r
                                               : SETTINGS_SOUND_COUNT - 1];
    if (sound[0] != '\0') {
      vw_string_set(VW_SOUND_NAME, sound);
      vw_noise(record->Session);
    }
    // Returns even when the chosen sound is empty, so in these worlds the command is neither
    // logged nor answered with the joke text.
    return;
  }
  ActionLogWrite(ACTIONLOG_COMMAND, "Looking for the stapler", record->Privilege, record->Name);
  TerrainCacheConsoleMessage(record->Session, "%s", mSettings.JokeText);
  InfoUrlSend(record->Session, mSettings.JokeUrl);
}

void TerrainCommandMoo(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS * /*args*/) {
  TerrainCacheConsoleMessage(record->Session, "Moo2u2 ^_^");
}
