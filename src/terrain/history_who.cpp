// Who changed a corner, told from the edit history.
#include "terrain/history_who.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "config/language.h"
#include "history/lookup.h"
#include "log/message_queue.h"
#include "util/str.h"

namespace {

// The word of a kind of change: the kind's place in the comma-separated list of the language
// file's change_kinds.
void WhoKindWord(HISTORY_KIND kind, char *word, size_t size) {
  // Kinds count from 1: for the list "a,b,c", kind 3 steps past two commas and stops at "c". Kinds
  // 0 and 1 skip the loop and both give the first word.
  const char *at = LanguageText(LANG_X_PHRASES_CHANGE_KINDS);
  for (int n = 1; n < static_cast<int>(kind) && at != nullptr; ++n) {
    at = std::strchr(at, ',');
    if (at != nullptr) ++at;
  }
  // A kind beyond the end of the list gives an empty word.
  if (at == nullptr) at = "";
  const char *end = std::strchr(at, ',');
  const size_t length = end == nullptr ? std::strlen(at) : static_cast<size_t>(end - at);
  // The limit is the word's length plus one, capped at the buffer's size, so the copy ends at the
  // comma and does not run on into the later words.
  StrCopy(word, at, length + 1 < size ? length + 1 : size);
}

}  // namespace

void TerrainHistoryWhoTell(int session, int x, int z) {
  std::vector<HISTORY_CHANGE> changes;
  if (HistoryCornerChanges(x, z, TERRAIN_WHO_CHANGES, &changes) != HISTORY_OK) {
    TerrainCacheConsoleMessage(session, "%s",
                               LanguageText(LANG_X_ERRORS_HISTORY_UNAVAILABLE_ERROR));
    return;
  }
  char *location = TerrainLocationText(x * 1000, z * 1000);
  TerrainCacheConsoleMessage(session, "%s %s",
                             LanguageText(changes.empty() ? LANG_X_MESSAGES_WHO_NONE_MESSAGE
                                                          : LANG_X_MESSAGES_WHO_MESSAGE),
                             location);
  std::free(location);
  for (const HISTORY_CHANGE &change : changes) {
    // Stays empty when gmtime_r fails, so the line is still told, without its time.
    char when[32] = "";
    const time_t time = static_cast<time_t>(change.Time);
    struct tm parts {};
    if (gmtime_r(&time, &parts) != nullptr) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", &parts);
    char word[64];
    WhoKindWord(change.Kind, word, sizeof word);
    // A deletion leaves no marker after it, so the one it took away is described.
    const HISTORY_MARKER &shown = change.After.Present ? change.After : change.Before;
    TerrainCacheConsoleMessage(session, "%s UTC %s (%d) %s %s", when,
                               change.Name[0] != '\0' ? change.Name : "Tolvane", change.Citizen,
                               word, shown.Present ? shown.Description : "");
  }
}
