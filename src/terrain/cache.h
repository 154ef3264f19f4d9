/*
 * cache.h - the terrain cache's services to the rest of the bot: its start-up and shutdown, the
 * terrain manager's online flag and the message telling a user its state, the selection of the
 * markers around a cell for the bulk commands, and the statistics line.
 *
 * Owns mOnline. The marker selections count their markers at once and hand the selection to the
 * command queue, which makes their object commands at the back of the session's line as it
 * drains; they never touch a row outside the world.
 */
#ifndef TOLVANE_TERRAIN_CACHE_H
#define TOLVANE_TERRAIN_CACHE_H

#include <cstdint>

extern bool mOnline;

// Start-up, once the world's size is known: the empty store for worldSize, online without
// announcement, and the learning of the whole world started (TerrainQueueLearnStart).
void TerrainCacheInitialize(int32_t worldSize);

// Shutdown: offline with announcement, the store and the registry freed. The announcement is
// queued; the shutdown's own drain sends it, within the stop's time limit.
void TerrainCacheTerm(void);

// Changes the online flag; with announce, tells every user with terrain rights and logs it.
void TerrainCacheSetActiveState(bool online, bool announce);

// Queues the message telling the session whether the terrain manager is online.
void TerrainCacheStateMessage(int session);

// Sends the state message to every user with terrain rights, bots and tourists included;
// returns the number of users it is meant for.
int TerrainCacheStateMessageAll(void);

// Queues a command of kind (COMMAND_HIDE, _SHOW, _DELETE or _DETACH) for every marker of
// citizen (any owner with anyOwner) around cell (x, z): the square of radius, or the sector box
// when UseSectorBox is set. A radius of WorldSize or more is the whole world, wherever the centre:
// rows and columns -WorldSize..WorldSize, the edge row and column included. Returns the number
// queued; ...ShowCount counts without queuing.
int TerrainCacheMarkersShow(int x, int z, int citizen, int kind, int radius, int session,
                            bool anyOwner);
int TerrainCacheMarkersShowCount(int x, int z, int citizen, int kind, int radius, int session,
                                 bool anyOwner);

// Queues a COMMAND_TEXTURE for every marker of citizen in the square of radius around (x, z)
// (the whole world for a radius of WorldSize or more).
int TerrainCacheMarkersSetTexture(int x, int z, int citizen, int radius, int session, bool hole,
                                  int texture, int rotation);

// The statistics line (markers, cells, extents, percent queried) from the counts the store keeps
// (no walk), in a buffer shared by every call and valid until the next one.
const char *TerrainCacheGetStats(void);

#endif
