// The terrain cache's services: life, online state, marker selections and statistics.
#include "terrain/cache.h"

#include <cstdio>
#include <cstdlib>

#include "config/language.h"
#include "config/settings.h"
#include "log/log.h"
#include "log/message_queue.h"
#include "session/session_table.h"
#include "terrain/cache_store.h"
#include "terrain/requests/command_queue.h"
#include "terrain/requests/jobs.h"
#include "terrain/requests/query_queue.h"
#include "terrain/requests/records.h"
#include "terrain/requests/registry.h"
#include "terrain/selection.h"
#include "util/str.h"
#include "vw_sdk.h"

bool mOnline = false;

namespace {

// The square of radius around (x, z): 2 * radius rows from z - radius, 2 * radius + 1 columns.
// A radius of the whole world selects all of it, its edge row and column included: they hold
// markers like any other.
TERRAIN_SELECTION CacheSelectionSquare(int x, int z, int radius, int citizen, bool anyOwner) {
  if (radius >= WorldSize) {
    return TerrainSelectionMake(-WorldSize, WorldSize + 1, -WorldSize, WorldSize, citizen,
                                anyOwner);
  }
  return TerrainSelectionMake(z - radius, z + radius, x - radius, x + radius, citizen, anyOwner);
}

// The sector box of the sector holding (x, z): ten rows and eleven columns around its origin.
TERRAIN_SELECTION CacheSelectionSectorBox(int x, int z, int citizen, bool anyOwner) {
  const int zb = (z / 8) * 8;
  const int xb = (x / 8) * 8;
  return TerrainSelectionMake(zb - 5, zb + 5, xb - 5, xb + 5, citizen, anyOwner);
}

// The selection of the show, hide, delete and detach commands. The whole world is the whole
// world with the sector box too.
TERRAIN_SELECTION CacheSelectionForShow(int x, int z, int radius, int citizen, bool anyOwner) {
  return mSettings.UseSectorBox && radius < WorldSize
             ? CacheSelectionSectorBox(x, z, citizen, anyOwner)
             : CacheSelectionSquare(x, z, radius, citizen, anyOwner);
}

// "12N 5W" for a corner given in cells, into buffer.
void CacheCornerText(char *buffer, size_t size, int x, int z) {
  char *text = TerrainLocationText(x * 1000, z * 1000);
  StrCopy(buffer, text != nullptr ? text : "", size);
  std::free(text);
}

char mStatsText[256];

}  // namespace

void TerrainCacheInitialize(int32_t worldSize) {
  DebugLogWrite(DEBUG_CACHE, "%s", "TerrainCacheInitialize");
  TerrainCacheInitStore(worldSize);
  TerrainCacheSetActiveState(true, false);
  // A new bot knows nothing of the world, and what its predecessor left half done (a crash in a
  // pile-up) nobody will report: it reads every cell in the background, once.
  TerrainQueueLearnStart();
}

void TerrainCacheTerm(void) {
  DebugLogWrite(DEBUG_CACHE, "%s", "TerrainCacheTerm");
  TerrainCacheSetActiveState(false, true);
  TerrainCacheFreeStore();
  // Nothing is sent again on the way out: the registrations are only released.
  TerrainCallbackRelease();
  TerrainRequestsClear();
}

void TerrainCacheSetActiveState(bool online, bool announce) {
  DebugLogWrite(DEBUG_CACHE, "%s %d %d", "TerrainCacheSetActiveState", online ? 1 : 0,
                announce ? 1 : 0);
  if (online == mOnline) return;
  mOnline = online;
  if (!announce) return;
  TerrainCacheStateMessageAll();
  ActionLogWrite(ACTIONLOG_MESSAGE,
                 online ? "Terrain Manager is ONLINE" : "Terrain Manager is OFFLINE", -1, nullptr);
}

int TerrainCacheStateMessageAll(void) {
  DebugLogWrite(DEBUG_CACHE, "%s", "TerrainCacheStateMessageAll");
  int recipients = 0;
  for (int i = mSessionTable.Low; i < mSessionTable.High; ++i) {
    STRUCT_AVATAR_SESSION *record = mSessionTable.Get(i);
    if (record == nullptr || !SessionHasTerrainRights(record)) continue;
    TerrainCacheStateMessage(record->Session);
    ++recipients;
  }
  return recipients;
}

void TerrainCacheStateMessage(int session) {
  DebugLogWrite(DEBUG_CACHE, "%s %d", "TerrainCacheStateMessage", session);
  if (mSettings.AlwaysEnableTerrain) {
    TerrainCacheConsoleMessage(session, "%s",
                               LanguageText(mOnline ? LANG_MESSAGES_ONLINE_ENABLED_MESSAGE
                                                    : LANG_MESSAGES_OFFLINE_MESSAGE));
  } else if (mOnline) {
    TerrainCacheConsoleMessage(session, "%s %s%s%s%s",
                               LanguageText(LANG_MESSAGES_FEATURES_ARE_MESSAGE),
                               LanguageText(LANG_MESSAGES_ONLINE_SAY_MESSAGE), kChatCommandPrefix,
                               LanguageText(LANG_COMMANDS_BEGIN),
                               LanguageText(LANG_MESSAGES_EDIT_MESSAGE));
  } else {
    TerrainCacheConsoleMessage(session, "%s %s", LanguageText(LANG_MESSAGES_FEATURES_ARE_MESSAGE),
                               LanguageText(LANG_PHRASES_OFFLINE));
  }
}

int TerrainCacheMarkersShow(int x, int z, int citizen, int kind, int radius, int session,
                            bool anyOwner) {
  static const char *const name = "TerrainCacheMarkersShow";
  DebugLogWrite(DEBUG_CACHE, "%s %d %d %d %d %d %d %d", name, x, z, citizen, kind, radius, session,
                anyOwner ? 1 : 0);
  const int count = TerrainQueueSelection(CacheSelectionForShow(x, z, radius, citizen, anyOwner),
                                          kind, session, false, 0, 0);
  TerrainJobWatch(session, count);
  DebugLogWrite(DEBUG_CACHE, "%s: return %d", name, count);
  return count;
}

int TerrainCacheMarkersShowCount(int x, int z, int citizen, int kind, int radius, int session,
                                 bool anyOwner) {
  DebugLogWrite(DEBUG_CACHE, "%s %d %d %d %d %d %d %d", "TerrainCacheMarkersShowCount", x, z,
                citizen, kind, radius, session, anyOwner ? 1 : 0);
  return TerrainSelectionCount(CacheSelectionForShow(x, z, radius, citizen, anyOwner));
}

int TerrainCacheMarkersSetTexture(int x, int z, int citizen, int radius, int session, bool hole,
                                  int texture, int rotation) {
  static const char *const name = "TerrainCacheMarkersSetTexture";
  DebugLogWrite(DEBUG_CACHE, "%s %d %d %d %d %d %d %d %d", name, x, z, citizen, radius, session,
                hole ? 1 : 0, texture, rotation);
  // Only the user's own markers: retexturing has no any-owner form and ignores the sector box.
  const int count = TerrainQueueSelection(CacheSelectionSquare(x, z, radius, citizen, false),
                                          COMMAND_TEXTURE, session, hole, texture, rotation);
  TerrainJobWatch(session, count);
  DebugLogWrite(DEBUG_CACHE, "%s: return %d", name, count);
  return count;
}

const char *TerrainCacheGetStats(void) {
  DebugLogWrite(DEBUG_CACHE, "%s", "TerrainCacheGetStats");
  const int n = WorldSize;
  // The figures describe the world: a cell past its edge (never a marker's) is left out.
  const TERRAIN_CACHE_FIGURES figures = TerrainCacheFigures();
  char from[64], to[64], percent[64];
  CacheCornerText(from, sizeof from, figures.MinX, figures.MinZ);
  CacheCornerText(to, sizeof to, figures.MaxX, figures.MaxZ);
  const double side = 2.0 * n + 1.0;
  std::snprintf(percent, sizeof percent, "%.3f%%", mCellTotal * 100.0 / (side * side));
  std::snprintf(mStatsText, sizeof mStatsText, "%s: %d, %s: %d, %s: %s %s %s, %s: %s",
                LanguageText(LANG_PHRASES_MARKERS), mMarkerCount, LanguageText(LANG_PHRASES_CELLS),
                figures.Cells, LanguageText(LANG_PHRASES_EXTENTS), from,
                LanguageText(LANG_PHRASES_EXTENTS_TO), to,
                LanguageText(LANG_PHRASES_PERCENT_QUERIED), percent);
  return mStatsText;
}
