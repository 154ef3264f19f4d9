// Objects in cells, cell queries and terrain corners.
#include "worldsim/core/world_internal.h"

#include <climits>

namespace {

// The world of an acting session, with the codes for a session that is not in one.
WORLD_RECORD *ActorWorld(WORLD_UNIVERSE *u, int session, int *rc) {
  // On failure *rc tells a session that is in no world from one that does not exist. On success
  // *rc is left alone, so callers start it at VW_RC_SUCCESS.
  WORLD_RECORD *w = WorldOfSession(u, session);
  if (!w) *rc = WorldSessionFind(u, session) ? VW_RC_NOT_IN_WORLD : VW_RC_NO_SUCH_SESSION;
  return w;
}

// The citizen number whose rights the session uses. at() throws for an unknown session, so call
// this only after ActorWorld has given a world.
int Privilege(WORLD_UNIVERSE *u, int session) { return u->Sessions.at(session).Avatar.Privilege; }

int Seconds(WORLD_UNIVERSE *u) { return static_cast<int>(WorldClockNow(u) / 1000); }

// The cell comes from the record passed in, so an event made from an object's old record names the
// cell it used to stand in.
WORLD_EVENT ObjectEvent(int kind, int session, const WORLD_OBJECT &o) {
  WORLD_EVENT e;
  e.Kind = kind;
  e.Session = session;
  e.CellX = WorldCellOf(o.X);
  e.CellZ = WorldCellOf(o.Z);
  e.Object = o;
  return e;
}

int Validate(const WORLD_RECORD &w, const WORLD_OBJECT &o) {
  if (o.Model.empty()) return VW_RC_INVALID_ARGUMENT;
  if (!WorldCellInside(w, WorldCellOf(o.X), WorldCellOf(o.Z))) return VW_RC_INVALID_ARGUMENT;
  return VW_RC_SUCCESS;
}

// Pass the stored object, not the one in the request: the request's Owner is only what the client
// claims.
bool MayAlter(WORLD_UNIVERSE *u, const WORLD_RECORD &w, int session, const WORLD_OBJECT &o) {
  int privilege = Privilege(u, session);
  return privilege == o.Owner || WorldCaretakerOf(w, privilege);
}

bool IsMarker(const WORLD_OBJECT &o) { return WorldLower(o.Model) == "terrain.rwx"; }

// Files the object under its cell with the number given; the cell and marker counts follow
// what the cells hold, so the statistics never walk the world.
void CellFile(WORLD_RECORD &w, WORLD_CELL &cell, const WORLD_OBJECT &o) {
  // Tested before the number goes in; afterwards the cell would never look empty and FilledCells
  // would miss it.
  if (cell.Objects.empty()) w.FilledCells++;
  if (IsMarker(o)) w.Markers++;
  cell.Objects[o.Number] = o.Id;
  // Keeps NextNumber above every number filed. With NextNumber 3, filing number 7 raises it to 8,
  // while filing number 2 leaves it at 3.
  if (cell.NextNumber <= o.Number) cell.NextNumber = o.Number + 1;
}

// Files the object under its cell with a new number there.
void CellInsert(WORLD_RECORD &w, WORLD_OBJECT &o) {
  // A cell used for the first time is made here with NextNumber 1, so its first object gets number
  // 1.
  WORLD_CELL &cell = w.Cells[WorldCellKey(WorldCellOf(o.X), WorldCellOf(o.Z))];
  o.Number = cell.NextNumber;
  CellFile(w, cell, o);
}

// Needs the record as it was filed: position and number find the entry, and the model decides the
// marker count. If nothing was filed there, the counts stay as they are. An emptied cell keeps its
// record, and with it NextNumber.
void CellRemove(WORLD_RECORD &w, const WORLD_OBJECT &o) {
  auto cell = w.Cells.find(WorldCellKey(WorldCellOf(o.X), WorldCellOf(o.Z)));
  if (cell == w.Cells.end() || !cell->second.Objects.erase(o.Number)) return;
  if (cell->second.Objects.empty()) w.FilledCells--;
  if (IsMarker(o)) w.Markers--;
}

// The hook is optional. Callers change the model first and pass either an object or a corner, with
// null for the other.
void ChangeNotify(WORLD_UNIVERSE *u, const WORLD_RECORD &w, int kind, const WORLD_OBJECT *o,
                  const WORLD_CORNER_AT *corner) {
  if (u->Change) u->Change(w.Name, kind, o, corner);
}

// Changes nothing in the world and asks for no rights. Everyone in the world but the acting
// session is told.
int ObjectNotice(WORLD_UNIVERSE *u, int kind, int session, int id) {
  int rc = VW_RC_SUCCESS;
  WORLD_RECORD *w = ActorWorld(u, session, &rc);
  if (!w) return rc;
  auto it = w->Objects.find(id);
  if (it == w->Objects.end()) return VW_RC_NO_SUCH_OBJECT;
  WORLD_EVENT e = ObjectEvent(kind, session, it->second);
  e.Message.SenderName = u->Sessions.at(session).Avatar.Name; /* the clicking avatar (207) */
  WorldBroadcast(u, *w, e, session);
  return VW_RC_SUCCESS;
}

}  // namespace

// Fills in the caller's object as well: on success it holds the owner, id, number and timestamp
// the world gave it.
int WorldObjectLoad(WORLD_UNIVERSE *u, int session, WORLD_OBJECT *object) {
  int rc = VW_RC_SUCCESS;
  WORLD_RECORD *w = ActorWorld(u, session, &rc);
  if (!w) return rc;
  rc = Validate(*w, *object);
  if (rc != VW_RC_SUCCESS) return rc;
  int privilege = Privilege(u, session);
  // Only a caretaker may build in another's name. A caretaker with privilege 5 who gives Owner 9
  // keeps 9; with Owner 0, or from anyone else, the builder's own privilege is used.
  if (!(WorldCaretakerOf(*w, privilege) && object->Owner > 0)) object->Owner = privilege;
  object->Id = w->NextId++;
  object->Timestamp = Seconds(u);
  // Must come before the object is stored, because it sets the Number that the stored copy and the
  // event carry.
  CellInsert(*w, *object);
  const WORLD_OBJECT &stored = w->Objects[object->Id] = *object;
  ChangeNotify(u, *w, WORLD_CHANGE_OBJECT_STORED, &stored, nullptr);
  WorldBroadcast(u, *w, ObjectEvent(WORLD_EVENT_OBJECT_ADD, session, *object), 0);
  return VW_RC_SUCCESS;
}

int WorldObjectChange(WORLD_UNIVERSE *u, int session, WORLD_OBJECT *object) {
  int rc = VW_RC_SUCCESS;
  WORLD_RECORD *w = ActorWorld(u, session, &rc);
  if (!w) return rc;
  auto it = w->Objects.find(object->Id);
  if (it == w->Objects.end()) return VW_RC_NO_SUCH_OBJECT;
  if (!MayAlter(u, *w, session, it->second)) return VW_RC_NOT_ALLOWED;
  rc = Validate(*w, *object);
  if (rc != VW_RC_SUCCESS) return rc;
  // Copied because the stored record is overwritten below, while unfiling and the delete event
  // still need the old position, number and model.
  WORLD_OBJECT old = it->second;
  if (!(WorldCaretakerOf(*w, Privilege(u, session)) && object->Owner > 0)) object->Owner = old.Owner;
  object->Timestamp = Seconds(u);
  // Only a change of cell gives a new number. With cells 1000 units wide, X from 900 to 950 stays
  // in cell 0 and keeps it; X from 900 to 1100 goes to cell 1 and takes the next number there.
  bool moved = WorldCellOf(old.X) != WorldCellOf(object->X) ||
               WorldCellOf(old.Z) != WorldCellOf(object->Z);
  CellRemove(*w, old);
  if (moved) {
    CellInsert(*w, *object);
  } else {
    // Filed again under its own number: the model may have become or stopped being a marker.
    object->Number = old.Number;
    // at() finds the cell even if the removal just emptied it, since cell records are not erased.
    CellFile(*w, w->Cells.at(WorldCellKey(WorldCellOf(old.X), WorldCellOf(old.Z))), *object);
  }
  it->second = *object;
  ChangeNotify(u, *w, WORLD_CHANGE_OBJECT_STORED, &it->second, nullptr);
  // A change goes out as a delete in the old cell followed by an add in the new one, to every
  // session in the world, the acting one included.
  WORLD_EVENT removed = ObjectEvent(WORLD_EVENT_OBJECT_DELETE, session, old);
  WORLD_EVENT added = ObjectEvent(WORLD_EVENT_OBJECT_ADD, session, *object);
  WorldBroadcast(u, *w, removed, 0);
  WorldBroadcast(u, *w, added, 0);
  return VW_RC_SUCCESS;
}

int WorldObjectDelete(WORLD_UNIVERSE *u, int session, int id) {
  int rc = VW_RC_SUCCESS;
  WORLD_RECORD *w = ActorWorld(u, session, &rc);
  if (!w) return rc;
  auto it = w->Objects.find(id);
  if (it == w->Objects.end()) return VW_RC_NO_SUCH_OBJECT;
  if (!MayAlter(u, *w, session, it->second)) return VW_RC_NOT_ALLOWED;
  // The copy outlives the erase below, so the hook and the event can still describe the object.
  WORLD_OBJECT old = it->second;
  CellRemove(*w, old);
  w->Objects.erase(it);
  ChangeNotify(u, *w, WORLD_CHANGE_OBJECT_REMOVED, &old, nullptr);
  WorldBroadcast(u, *w, ObjectEvent(WORLD_EVENT_OBJECT_DELETE, session, old), 0);
  return VW_RC_SUCCESS;
}

int WorldObjectClick(WORLD_UNIVERSE *u, int session, int id) {
  return ObjectNotice(u, WORLD_EVENT_OBJECT_CLICK, session, id);
}

int WorldObjectSelect(WORLD_UNIVERSE *u, int session, int id) {
  return ObjectNotice(u, WORLD_EVENT_OBJECT_SELECT, session, id);
}

// Answers the asking session alone, with a begin event, one event for each object and an end
// event. An empty cell still gives begin and end.
int WorldCellQuery(WORLD_UNIVERSE *u, int session, int cellX, int cellZ) {
  int rc = VW_RC_SUCCESS;
  WORLD_RECORD *w = ActorWorld(u, session, &rc);
  if (!w) return rc;
  // Copied first: a delivery hook may change the cell while its answer goes out.
  std::vector<WORLD_OBJECT> objects = WorldCellObjects(u, w->Name, cellX, cellZ);
  WORLD_EVENT e;
  e.Kind = WORLD_EVENT_CELL_BEGIN;
  e.CellX = cellX;
  e.CellZ = cellZ;
  WorldDeliver(u, session, e);
  e.Kind = WORLD_EVENT_CELL_OBJECT;
  for (const WORLD_OBJECT &o : objects) {
    e.Object = o;
    WorldDeliver(u, session, e);
  }
  e.Kind = WORLD_EVENT_CELL_END;
  // The same event record is reused, so the last object is cleared from it before the end event
  // goes out.
  e.Object = WORLD_OBJECT();
  WorldDeliver(u, session, e);
  return VW_RC_SUCCESS;
}

int WorldTerrainSet(WORLD_UNIVERSE *u, int session, int x, int z, int count, int texture,
                    const int *heights) {
  int rc = VW_RC_SUCCESS;
  WORLD_RECORD *w = ActorWorld(u, session, &rc);
  if (!w) return rc;
  if (!WorldCaretakerOf(*w, Privilege(u, session))) return VW_RC_NOT_ALLOWED;
  // The row must fit in the world: this also keeps x + count from overflowing.
  if (count < 1 || count > 2 * w->Size + 1 || !heights) return VW_RC_INVALID_ARGUMENT;
  // The row runs along X at one Z, so its two ends are tested: x = -2 with count 3 tests -2 and 0.
  // Nothing is written unless both lie inside.
  if (!WorldCellInside(*w, x, z) || !WorldCellInside(*w, x + count - 1, z))
    return VW_RC_INVALID_ARGUMENT;
  for (int i = 0; i < count; i++) {
    WORLD_CORNER_AT at;
    at.X = x + i;
    at.Z = z;
    at.Corner.Height = heights[i];
    at.Corner.Texture = texture;
    w->Terrain[WorldCellKey(at.X, at.Z)] = at.Corner;
    // The change hook runs once for each corner; no event goes to the sessions.
    ChangeNotify(u, *w, WORLD_CHANGE_CORNER_SET, nullptr, &at);
  }
  return VW_RC_SUCCESS;
}

// Puts back an object with the id, number, owner and timestamp it already has. No session acts
// here, so there is no rights check, no change hook and no event.
int WorldObjectRestore(WORLD_UNIVERSE *u, const std::string &world, const WORLD_OBJECT &object) {
  WORLD_RECORD *w = WorldFind(u, world);
  if (!w) return VW_RC_NO_SUCH_WORLD;
  // The next numbers handed out lie above these, so the largest int has no successor to give.
  if (object.Id <= 0 || object.Number <= 0 || object.Id == INT_MAX || object.Number == INT_MAX)
    return VW_RC_INVALID_ARGUMENT;
  WORLD_CELL &cell = w->Cells[WorldCellKey(WorldCellOf(object.X), WorldCellOf(object.Z))];
  auto taken = cell.Objects.find(object.Number);
  // A number held by another object is refused; the same id may hold it, since that object is
  // being replaced.
  if (taken != cell.Objects.end() && taken->second != object.Id) return VW_RC_INVALID_ARGUMENT;
  auto old = w->Objects.find(object.Id);
  // Unfiled from its old place first, so restoring the same id twice does not count it twice. The
  // cell reference stays valid because CellRemove erases no cell record.
  if (old != w->Objects.end()) CellRemove(*w, old->second);
  CellFile(*w, cell, object);
  if (w->NextId <= object.Id) w->NextId = object.Id + 1;
  w->Objects[object.Id] = object;
  return VW_RC_SUCCESS;
}

// Later builds get ids above the one given: 41 makes the next id at least 42. The floor never
// lowers NextId.
int WorldObjectIdFloorSet(WORLD_UNIVERSE *u, const std::string &world, int id) {
  WORLD_RECORD *w = WorldFind(u, world);
  if (!w) return VW_RC_NO_SUCH_WORLD;
  if (id == INT_MAX) return VW_RC_INVALID_ARGUMENT;
  if (w->NextId <= id) w->NextId = id + 1;
  return VW_RC_SUCCESS;
}
