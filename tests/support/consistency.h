// Test support: does the bot's terrain cache agree with the world once the world is quiet?
// ConsistencyCheck compares a CONSISTENCY_VIEW, plain records that either the in-process world
// (ConsistencyViewLocal) or a real world server's inspection replies can fill, and returns the
// first difference as a text naming its corner, or "" when the two agree. A marker object is
// one of model "terrain.rwx" (any case) and type 0; after quiet each must stand exactly on a
// corner, unturned, with a description the bot accepts, alone on its corner, with the corner's
// terrain and the cache's cell holding its height, texture, owner, numbers and visibility. A
// corner the cache knows as empty holds no marker, every cached marker exists, and the marker
// count is the world's.
// WorldRunUntilQuiet runs the bot's main-loop turns until nothing is left to do anywhere (the
// learning of the world included); it
// skips virtual time while only stale requests remain, so they are sent again.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "log/message_queue.h"
#include "main/main_loop.h"
#include "sdk/local/local_world.h"
#include "terrain/cache_store.h"
#include "terrain/cell.h"
#include "terrain/requests/command_queue.h"
#include "terrain/requests/query_queue.h"
#include "terrain/requests/registry.h"
#include "terrain/world_events.h"
#include "util/str.h"
#include "vw_sdk.h"
#include "worldsim/core/world.h"

namespace tolvane_test {

// One cell the cache holds, with its row.
struct CONSISTENCY_CELL {
  int32_t CellZ;
  STRUCT_TERRAIN_CACHE_X Cell;
};

struct CONSISTENCY_VIEW {
  std::vector<WORLD_OBJECT> Objects;                // every object of the bot's world
  std::function<WORLD_CORNER(int x, int z)> Corner; // the world's terrain at a corner
  std::vector<CONSISTENCY_CELL> Cells;              // every cell of the bot's cache
  int MarkerCount = 0;                              // the bot's mMarkerCount
  // The store's kept count of the world's markers: any owner's, or one citizen's.
  std::function<int(bool anyOwner, int citizen)> KeptCount;
};

inline bool ConsistencyIsMarker(const WORLD_OBJECT &o) {
  return o.Type == 0 && StrCompareNoCase(o.Model.c_str(), "terrain.rwx") == 0;
}

inline std::string ConsistencyCornerText(int x, int z) {
  char text[64];
  std::snprintf(text, sizeof text, "corner (%d, %d)", x, z);
  return text;
}

// The first difference between world and cache, or "".
inline std::string ConsistencyCheck(const CONSISTENCY_VIEW &view) {
  typedef std::pair<int, int> Corner;
  std::map<Corner, std::vector<const WORLD_OBJECT *>> markers;
  std::map<int, int> ownerMarkers;
  int worldMarkers = 0;
  for (const WORLD_OBJECT &o : view.Objects) {
    if (!ConsistencyIsMarker(o)) continue;
    const int x = TerrainCoordToCell(o.X, false), z = TerrainCoordToCell(o.Z, false);
    const std::string where = ConsistencyCornerText(x, z) + ": marker [[" + std::to_string(o.Id) +
                              "]] ";
    if (o.X != x * 1000 || o.Z != z * 1000)
      return where + "left off the corner at " + std::to_string(o.X) + ", " + std::to_string(o.Z);
    if (o.Yaw != 0 || o.Tilt != 0 || o.Roll != 0) return where + "left turned";
    int texture, rotation;
    bool hole;
    if (!TerrainCacheExtractTexture(o.Description.c_str(), &texture, &rotation, &hole))
      return where + "left with the description \"" + o.Description + "\"";
    markers[Corner(x, z)].push_back(&o);
    ++ownerMarkers[o.Owner];
    ++worldMarkers;
  }

  std::map<Corner, const STRUCT_TERRAIN_CACHE_X *> cells;
  for (const CONSISTENCY_CELL &c : view.Cells) cells[Corner(c.Cell.CoordX, c.CellZ)] = &c.Cell;

  for (const auto &entry : markers) {
    const int x = entry.first.first, z = entry.first.second;
    const std::string where = ConsistencyCornerText(x, z) + ": ";
    if (entry.second.size() != 1) {
      std::string ids;
      for (const WORLD_OBJECT *o : entry.second) ids += " [[" + std::to_string(o->Id) + "]]";
      return where + std::to_string(entry.second.size()) + " markers:" + ids;
    }
    const WORLD_OBJECT &o = *entry.second[0];
    int texture, rotation;
    bool hole;
    TerrainCacheExtractTexture(o.Description.c_str(), &texture, &rotation, &hole);
    const int word = TerrainTextureWord(hole, texture, rotation);
    const bool visible = o.Action != "create visible no";
    const WORLD_CORNER terrain = view.Corner(x, z);
    if (terrain.Height != o.Y || terrain.Texture != word)
      return where + "terrain " + std::to_string(terrain.Height) + "/" +
             std::to_string(terrain.Texture) + ", marker [[" + std::to_string(o.Id) + "]] " +
             std::to_string(o.Y) + "/" + std::to_string(word);
    auto found = cells.find(entry.first);
    if (found == cells.end() || found->second->CellID == 0)
      return where + "marker [[" + std::to_string(o.Id) + "]] not in the cache";
    const STRUCT_TERRAIN_CACHE_X &c = *found->second;
    if (c.GlobalID != static_cast<uint32_t>(o.Id) || c.CellID != o.Number || c.Owner != o.Owner ||
        c.Height != o.Y || c.TextureWord != word || c.Visible != visible) {
      char text[256];
      std::snprintf(text, sizeof text,
                    "cache holds [[%u]] #%d owner %d %d/%d %s, world [[%d]] #%d owner %d %d/%d %s",
                    c.GlobalID, c.CellID, c.Owner, c.Height, c.TextureWord,
                    c.Visible ? "visible" : "hidden", o.Id, o.Number, o.Owner, o.Y, word,
                    visible ? "visible" : "hidden");
      return where + text;
    }
  }

  for (const auto &entry : cells) {
    if (entry.second->CellID == 0 || markers.count(entry.first) != 0) continue;
    return ConsistencyCornerText(entry.first.first, entry.first.second) + ": cache holds [[" +
           std::to_string(entry.second->GlobalID) + "]], the world no marker";
  }
  // A marker on a corner the cache knows as empty was reported above as not in the cache.
  if (view.MarkerCount != worldMarkers)
    return "marker count " + std::to_string(view.MarkerCount) + ", the world holds " +
           std::to_string(worldMarkers);
  if (view.KeptCount) {
    if (view.KeptCount(true, 0) != worldMarkers)
      return "kept count " + std::to_string(view.KeptCount(true, 0)) + ", the world holds " +
             std::to_string(worldMarkers);
    for (const auto &owner : ownerMarkers) {
      if (view.KeptCount(false, owner.first) != owner.second)
        return "kept count of citizen " + std::to_string(owner.first) + ": " +
               std::to_string(view.KeptCount(false, owner.first)) + ", the world holds " +
               std::to_string(owner.second);
    }
  }
  return "";
}

// The in-process world and the bot's cache as they stand.
inline CONSISTENCY_VIEW ConsistencyViewLocal() {
  CONSISTENCY_VIEW view;
  view.Objects = LocalObjectsAll();
  view.Corner = [](int x, int z) { return LocalTerrainGet(x, z); };
  for (int z = -WorldSize; z <= WorldSize + 1; ++z) {
    if (!TerrainCacheRowInStore(z)) continue;
    const int count = mTerrainCache.Get(z).cellCount;
    for (int i = 0; i < count; ++i) {
      const STRUCT_TERRAIN_CACHE_X *cell = TerrainCacheGetCell(i, z);
      if (cell != nullptr) view.Cells.push_back(CONSISTENCY_CELL{z, *cell});
    }
  }
  view.MarkerCount = mMarkerCount;
  view.KeptCount = [](bool anyOwner, int citizen) {
    return TerrainCacheWorldMarkerCount(anyOwner, citizen);
  };
  return view;
}

// Nothing on its way to the bot, no request awaiting confirmation, no cell or command queued, no
// message waiting to go out, nothing left to learn of the world, and the bot in its world.
inline bool WorldQuiet() {
  return WorldState == WORLD_STATE_CONNECTED && LocalQueuedCount() == 0 &&
         mTerrainCallbacks.Count == 0 && mTerrainCellQueue.Count == 0 &&
         mTerrainCommandQueue.Count == 0 && mMessageQueue.Count == 0 && !TerrainQueueLearning();
}

// Main-loop turns until WorldQuiet, at most maxTurns; returns the turns used, or -1. While
// nothing is on its way and only requests awaiting confirmation remain, a second of virtual time
// passes per turn, so the stale ones come up for sending again within a few turns.
inline int WorldRunUntilQuiet(int maxTurns) {
  for (int turn = 0; turn < maxTurns; ++turn) {
    if (WorldQuiet()) return turn;
    if (WorldState == WORLD_STATE_CONNECTED && LocalQueuedCount() == 0 &&
        mTerrainCallbacks.Count > 0)
      vw_wait(1000);
    MainLoopTick();
  }
  return WorldQuiet() ? maxTurns : -1;
}

}  // namespace tolvane_test

#include <sqlite3.h>

#include "history/store.h"

namespace tolvane_test {

// The history told true: replaying every recorded change of every corner, in order, leaves each
// corner as the world has it now (a marker with that texture word and visibility, or none). The
// first corner that disagrees, or "".
inline std::string HistoryReplayCheck(const std::vector<WORLD_OBJECT> &objects) {
  if (HistoryStoreState() == HISTORY_OFF) return "";  // nothing recorded, nothing to tell
  // Everything recorded so far written, and the writer idle while its connection is read.
  if (HistoryStoreFlush(HISTORY_SLOW_WAIT_MILLISECONDS) != HISTORY_OK) return "history unavailable";
  sqlite3 *db = HistoryStoreDatabase();
  if (db == nullptr) return "history unavailable";
  std::map<std::pair<int, int>, std::string> replayed;
  sqlite3_stmt *statement = nullptr;
  if (sqlite3_prepare_v2(db,
                         "SELECT x, z, flags, a_texture FROM changes ORDER BY id", -1,
                         &statement, nullptr) != SQLITE_OK)
    return "history unreadable";
  while (sqlite3_step(statement) == SQLITE_ROW) {
    const int flags = sqlite3_column_int(statement, 2);
    std::string &state = replayed[{sqlite3_column_int(statement, 0), sqlite3_column_int(statement, 1)}];
    state = (flags & 4) == 0 ? "none"
                             : std::to_string(sqlite3_column_int(statement, 3)) +
                                   ((flags & 8) != 0 ? "" : " hidden");
  }
  sqlite3_finalize(statement);
  std::map<std::pair<int, int>, std::string> world;
  for (const WORLD_OBJECT &o : objects) {
    if (!ConsistencyIsMarker(o) || o.X % 1000 != 0 || o.Z % 1000 != 0) continue;
    int texture = 0, rotation = 0;
    bool hole = false;
    TerrainCacheExtractTexture(o.Description.c_str(), &texture, &rotation, &hole);
    world[{o.X / 1000, o.Z / 1000}] = std::to_string(TerrainTextureWord(hole, texture, rotation)) +
                                      (o.Action == "create visible no" ? " hidden" : "");
  }
  for (const auto &corner : replayed) {
    const auto found = world.find(corner.first);
    const std::string now = found == world.end() ? "none" : found->second;
    if (now != corner.second) {
      return ConsistencyCornerText(corner.first.first, corner.first.second) + ": history says " +
             corner.second + ", the world has " + now;
    }
  }
  return "";
}

}  // namespace tolvane_test
