/*
 * world_internal.h - the records behind WORLD_UNIVERSE, shared by the model's own files only.
 *
 * A world keeps its objects in a table by global number and, for each cell, a table from number in
 * the cell to global number, so every request touches one or two cells. A cell record stays once
 * made, so that numbers in a cell are never handed out twice. Sessions are kept by number.
 */
#ifndef WORLDSIM_CORE_WORLD_INTERNAL_H
#define WORLDSIM_CORE_WORLD_INTERNAL_H

#include <map>
#include <memory>
#include <set>
#include <unordered_map>

#include "worldsim/core/world.h"

struct WORLD_CELL {
  int NextNumber = 1;
  std::map<int, int> Objects; /* number in the cell -> global number */
};

struct WORLD_RECORD {
  std::string Name;
  int Size = 0;
  std::set<int> Caretakers;
  std::unordered_map<int, std::set<int>> Rights; /* citizen -> rights */
  std::set<int> Sessions;                         /* avatars present, by session number */
  std::unordered_map<int, WORLD_OBJECT> Objects;  /* by global number */
  std::unordered_map<long long, WORLD_CELL> Cells;
  std::unordered_map<long long, WORLD_CORNER> Terrain;
  std::unordered_map<std::string, long long> Bars; /* ejected avatar key -> end, Unix ms */
  int NextId = 1;
  int FilledCells = 0; /* cells holding at least one object */
  int Markers = 0;     /* objects filed in a cell whose model is "terrain.rwx", in any case */
};

struct WORLD_SESSION_RECORD {
  WORLD_AVATAR Avatar;
  std::vector<WORLD_EVENT> Received;
  long long ReceivedTotal = 0; /* all ever recorded, those trimmed from Received included */
};

struct WORLD_UNIVERSE {
  WORLD_CLOCK Clock;
  WORLD_DELIVER Deliver;
  WORLD_CHANGE_HOOK Change;
  std::map<int, WORLD_CITIZEN> Citizens;
  std::unordered_map<std::string, int> CitizenNames; /* lower-case name -> number */
  std::vector<std::unique_ptr<WORLD_RECORD>> Worlds;
  std::unordered_map<std::string, WORLD_RECORD *> WorldNames; /* lower-case name -> world */
  std::unordered_map<int, WORLD_SESSION_RECORD> Sessions;
  int NextSession = 1;
};

std::string WorldLower(const std::string &text);
long long WorldCellKey(int x, int z);
WORLD_RECORD *WorldFind(WORLD_UNIVERSE *u, const std::string &name);
WORLD_SESSION_RECORD *WorldSessionFind(WORLD_UNIVERSE *u, int session);
/* The world a session is in, or null. */
WORLD_RECORD *WorldOfSession(WORLD_UNIVERSE *u, int session);
bool WorldCellInside(const WORLD_RECORD &w, int cellX, int cellZ);
bool WorldCaretakerOf(const WORLD_RECORD &w, int citizen);
/* Hands one event to one session: its received log (for messages) and the delivery hook. */
void WorldDeliver(WORLD_UNIVERSE *u, int session, const WORLD_EVENT &event);
/* To every session in the world, but the one given (0 excludes nobody). */
void WorldBroadcast(WORLD_UNIVERSE *u, const WORLD_RECORD &w, const WORLD_EVENT &event,
                    int except);

#endif
