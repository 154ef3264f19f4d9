// The universe: citizens, worlds, rights, delivery, inspection and restore.
#include <algorithm>
#include <cctype>
#include <cstdint>

#include "worldsim/core/world_internal.h"

namespace {

// Sessions keep a bounded log of what they received; trimming in blocks keeps the cost constant.
const size_t kReceivedKeep = 1000;

// Picks the event kinds WorldDeliver writes to a session's received log. Object, avatar and cell
// events go to the delivery hook alone.
bool ReceivedKind(int kind) {
  switch (kind) {
    case WORLD_EVENT_CHAT:
    case WORLD_EVENT_WHISPER:
    case WORLD_EVENT_CONSOLE:
    case WORLD_EVENT_URL:
    case WORLD_EVENT_NOISE:
    case WORLD_EVENT_EJECT:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Folds names to the form used as keys in WorldNames and CitizenNames; stores and look-ups must
// both use it, or names would stop matching. The cast to unsigned char is needed because tolower
// is undefined for negative char values.
std::string WorldLower(const std::string &text) {
  std::string out = text;
  for (char &c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Packs a pair into one key, with x in the upper 32 bits and z in the lower. Both pass through
// uint32_t first, because a negative z would otherwise be sign-extended over x. For example, (1,
// -1) gives 8589934591. Cells and terrain corners share this form.
long long WorldCellKey(int x, int z) {
  return static_cast<long long>((static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) |
                                static_cast<uint32_t>(z));
}

// Plain division rounds towards zero and would put -1 in cell 0, so negatives are rounded away
// from it: -1 and -1000 give cell -1, -1001 gives -2, and 999 gives 0. The wider type lets the
// smallest int be negated without overflow.
int WorldCellOf(int centimetres) {
  long long cm = centimetres;
  return static_cast<int>(cm >= 0 ? cm / 1000 : -((-cm + 999) / 1000));
}

WORLD_RECORD *WorldFind(WORLD_UNIVERSE *u, const std::string &name) {
  auto it = u->WorldNames.find(WorldLower(name));
  return it == u->WorldNames.end() ? nullptr : it->second;
}

WORLD_SESSION_RECORD *WorldSessionFind(WORLD_UNIVERSE *u, int session) {
  auto it = u->Sessions.find(session);
  return it == u->Sessions.end() ? nullptr : &it->second;
}

// Null covers both an unknown session and one that is logged in but not in a world.
WORLD_RECORD *WorldOfSession(WORLD_UNIVERSE *u, int session) {
  WORLD_SESSION_RECORD *s = WorldSessionFind(u, session);
  if (!s || s->Avatar.World.empty()) return nullptr;
  return WorldFind(u, s->Avatar.World);
}

// Both edges belong to the world: size 2 spans cells -2 to 2, five on each axis, and size 0 is a
// single cell.
bool WorldCellInside(const WORLD_RECORD &w, int cellX, int cellZ) {
  return cellX >= -w.Size && cellX <= w.Size && cellZ >= -w.Size && cellZ <= w.Size;
}

// The test for a positive number keeps tourists, who have citizen number 0, from ever counting as
// caretakers.
bool WorldCaretakerOf(const WORLD_RECORD &w, int citizen) {
  return citizen > 0 && w.Caretakers.count(citizen) > 0;
}

// Logs the event first and calls the hook last, so the log holds it whatever the hook does, and
// the session pointer is not used after a hook that may change the sessions.
void WorldDeliver(WORLD_UNIVERSE *u, int session, const WORLD_EVENT &event) {
  if (ReceivedKind(event.Kind)) {
    WORLD_SESSION_RECORD *s = WorldSessionFind(u, session);
    if (s) {
      s->Received.push_back(event);
      s->ReceivedTotal++;
      // On reaching 2000 entries the oldest 1000 are dropped, so after that the log's length moves
      // between 1000 and 1999. ReceivedTotal is not reduced.
      if (s->Received.size() >= 2 * kReceivedKeep)
        s->Received.erase(s->Received.begin(), s->Received.end() - kReceivedKeep);
    }
  }
  if (u->Deliver) u->Deliver(session, event);
}

void WorldBroadcast(WORLD_UNIVERSE *u, const WORLD_RECORD &w, const WORLD_EVENT &event,
                    int except) {
  // A copy of the members: a delivery hook may act on the model and change them.
  std::vector<int> members(w.Sessions.begin(), w.Sessions.end());
  for (int s : members)
    if (s != except) WorldDeliver(u, s, event);
}

// The caller owns the result and gives it back to WorldUniverseDestroy.
WORLD_UNIVERSE *WorldUniverseCreate(WORLD_CLOCK clock) {
  WORLD_UNIVERSE *u = new WORLD_UNIVERSE;
  u->Clock = std::move(clock);
  return u;
}

void WorldUniverseDestroy(WORLD_UNIVERSE *u) { delete u; }

void WorldDeliverySet(WORLD_UNIVERSE *u, WORLD_DELIVER deliver) { u->Deliver = std::move(deliver); }

void WorldChangeHookSet(WORLD_UNIVERSE *u, WORLD_CHANGE_HOOK hook) { u->Change = std::move(hook); }

// Without a clock the time reads as 0.
long long WorldClockNow(WORLD_UNIVERSE *u) { return u->Clock ? u->Clock() : 0; }

int WorldCitizenAdd(WORLD_UNIVERSE *u, int number, const std::string &name,
                    const std::string &password) {
  if (number <= 0 || name.empty()) return VW_RC_INVALID_ARGUMENT;
  std::string key = WorldLower(name);
  // Both maps are checked before either is written, so a refused citizen cannot leave a number
  // without a name or a name without a number.
  if (u->Citizens.count(number) || u->CitizenNames.count(key)) return VW_RC_INVALID_ARGUMENT;
  u->Citizens[number] = WORLD_CITIZEN{number, name, password};
  u->CitizenNames[key] = number;
  return VW_RC_SUCCESS;
}

int WorldAdd(WORLD_UNIVERSE *u, const std::string &name, int size) {
  // Cell queries carry a cell in 16 bits per axis, so no world reaches further.
  if (name.empty() || size < 0 || size > 32767 || WorldFind(u, name)) return VW_RC_INVALID_ARGUMENT;
  auto w = std::make_unique<WORLD_RECORD>();
  w->Name = name;
  w->Size = size;
  // The raw pointer must be taken before the move below empties w. It stays good as Worlds grows,
  // because the vector moves the owning pointers and not the records.
  u->WorldNames[WorldLower(name)] = w.get();
  u->Worlds.push_back(std::move(w));
  return VW_RC_SUCCESS;
}

int WorldCaretakerAdd(WORLD_UNIVERSE *u, const std::string &world, int citizen) {
  WORLD_RECORD *w = WorldFind(u, world);
  if (!w) return VW_RC_NO_SUCH_WORLD;
  if (!u->Citizens.count(citizen)) return VW_RC_UNKNOWN_CITIZEN;
  w->Caretakers.insert(citizen);
  return VW_RC_SUCCESS;
}

// The first right granted to a citizen creates that citizen's entry.
int WorldRightGrant(WORLD_UNIVERSE *u, const std::string &world, int citizen, int right) {
  WORLD_RECORD *w = WorldFind(u, world);
  if (!w) return VW_RC_NO_SUCH_WORLD;
  if (!u->Citizens.count(citizen)) return VW_RC_UNKNOWN_CITIZEN;
  w->Rights[citizen].insert(right);
  return VW_RC_SUCCESS;
}

int WorldRightRevoke(WORLD_UNIVERSE *u, const std::string &world, int citizen, int right) {
  WORLD_RECORD *w = WorldFind(u, world);
  if (!w) return VW_RC_NO_SUCH_WORLD;
  auto it = w->Rights.find(citizen);
  // Revoking a right that is not held succeeds and changes nothing. Using find rather than []
  // avoids creating an empty entry for the citizen.
  if (it != w->Rights.end()) it->second.erase(right);
  return VW_RC_SUCCESS;
}

const WORLD_CITIZEN *WorldCitizenByNumber(WORLD_UNIVERSE *u, int number) {
  auto it = u->Citizens.find(number);
  return it == u->Citizens.end() ? nullptr : &it->second;
}

// Goes from name to number to record, so the citizen's data is held in one place and the name map
// carries just the number.
const WORLD_CITIZEN *WorldCitizenByName(WORLD_UNIVERSE *u, const std::string &name) {
  auto it = u->CitizenNames.find(WorldLower(name));
  return it == u->CitizenNames.end() ? nullptr : WorldCitizenByNumber(u, it->second);
}

std::vector<std::string> WorldNames(WORLD_UNIVERSE *u) {
  std::vector<std::string> names;
  for (auto &w : u->Worlds) names.push_back(w->Name);
  return names;
}

bool WorldExists(WORLD_UNIVERSE *u, const std::string &world) { return WorldFind(u, world); }

// Answers from explicit grants alone; being a caretaker does not count here, so callers who care
// must also ask WorldCaretakerIs.
int WorldRightHas(WORLD_UNIVERSE *u, const std::string &world, int citizen, int right) {
  WORLD_RECORD *w = WorldFind(u, world);
  if (!w) return 0;
  auto it = w->Rights.find(citizen);
  return it != w->Rights.end() && it->second.count(right) ? 1 : 0;
}

bool WorldCaretakerIs(WORLD_UNIVERSE *u, const std::string &world, int citizen) {
  WORLD_RECORD *w = WorldFind(u, world);
  return w && WorldCaretakerOf(*w, citizen);
}

// A corner that was never set reads as height 0 and texture 0, the same answer as for an unknown
// world.
WORLD_CORNER WorldTerrainGet(WORLD_UNIVERSE *u, const std::string &world, int x, int z) {
  WORLD_RECORD *w = WorldFind(u, world);
  if (!w) return WORLD_CORNER();
  auto it = w->Terrain.find(WorldCellKey(x, z));
  return it == w->Terrain.end() ? WORLD_CORNER() : it->second;
}

std::vector<WORLD_CORNER_AT> WorldTerrainAll(WORLD_UNIVERSE *u, const std::string &world) {
  std::vector<WORLD_CORNER_AT> all;
  WORLD_RECORD *w = WorldFind(u, world);
  if (!w) return all;
  for (auto &entry : w->Terrain) {
    WORLD_CORNER_AT at;
    // Undoes WorldCellKey. The shift is done unsigned and the narrowing to int brings negative
    // values back: 8589934591 gives X 1 and Z -1.
    at.X = static_cast<int>(static_cast<uint64_t>(entry.first) >> 32);
    at.Z = static_cast<int>(static_cast<uint32_t>(entry.first));
    at.Corner = entry.second;
    all.push_back(at);
  }
  // Orders corners row by row, by Z and then by X, so the result does not depend on how the map
  // orders its keys.
  std::sort(all.begin(), all.end(), [](const WORLD_CORNER_AT &a, const WORLD_CORNER_AT &b) {
    return a.Z != b.Z ? a.Z < b.Z : a.X < b.X;
  });
  return all;
}

std::vector<WORLD_OBJECT> WorldCellObjects(WORLD_UNIVERSE *u, const std::string &world, int cellX,
                                           int cellZ) {
  std::vector<WORLD_OBJECT> objects;
  WORLD_RECORD *w = WorldFind(u, world);
  if (!w) return objects;
  auto cell = w->Cells.find(WorldCellKey(cellX, cellZ));
  if (cell == w->Cells.end()) return objects;
  // The cell holds global numbers and the objects live in w->Objects. at() throws if a listed
  // number is missing there, so code that adds, moves or deletes objects must keep the two in
  // step.
  for (auto &entry : cell->second.Objects) objects.push_back(w->Objects.at(entry.second));
  return objects;
}

std::vector<WORLD_OBJECT> WorldObjectsAll(WORLD_UNIVERSE *u, const std::string &world) {
  std::vector<WORLD_OBJECT> objects;
  WORLD_RECORD *w = WorldFind(u, world);
  if (!w) return objects;
  for (auto &entry : w->Objects) objects.push_back(entry.second);
  // Sorting by Id gives callers a stable order whatever the container's own.
  std::sort(objects.begin(), objects.end(),
            [](const WORLD_OBJECT &a, const WORLD_OBJECT &b) { return a.Id < b.Id; });
  return objects;
}

// The pointer leads to the model's own record, not a copy, so it must not be kept past a request
// that may delete the object.
const WORLD_OBJECT *WorldObjectFind(WORLD_UNIVERSE *u, const std::string &world, int id) {
  WORLD_RECORD *w = WorldFind(u, world);
  if (!w) return nullptr;
  auto it = w->Objects.find(id);
  return it == w->Objects.end() ? nullptr : &it->second;
}

std::vector<WORLD_AVATAR> WorldAvatars(WORLD_UNIVERSE *u, const std::string &world) {
  std::vector<WORLD_AVATAR> avatars;
  WORLD_RECORD *w = WorldFind(u, world);
  if (!w) return avatars;
  // Relies on every member of the world being a known session; at() throws for one that was
  // forgotten without first leaving the world.
  for (int s : w->Sessions) avatars.push_back(u->Sessions.at(s).Avatar);
  return avatars;
}

WORLD_STATS WorldStatsGet(WORLD_UNIVERSE *u, const std::string &world) {
  WORLD_STATS stats;
  WORLD_RECORD *w = WorldFind(u, world);
  if (!w) return stats;
  stats.Avatars = static_cast<int>(w->Sessions.size());
  stats.Objects = static_cast<int>(w->Objects.size());
  // Markers and filled cells are running counts held in the world record, which saves a walk over
  // its objects. Code that changes objects has to keep them right.
  stats.Markers = w->Markers;
  stats.Cells = w->FilledCells;
  stats.Corners = static_cast<int>(w->Terrain.size());
  return stats;
}

// Returns the live log. A later delivery may append to it or trim it, so positions and iterators
// do not survive one.
const std::vector<WORLD_EVENT> *WorldSessionReceived(WORLD_UNIVERSE *u, int session) {
  WORLD_SESSION_RECORD *s = WorldSessionFind(u, session);
  return s ? &s->Received : nullptr;
}

// A reader that remembered 1990 and now sees 2005 has 15 new entries, the last 15 in the log, even
// though the log was trimmed at 2000. If the difference exceeds the log's length, the older ones
// are gone.
long long WorldSessionReceivedTotal(WORLD_UNIVERSE *u, int session) {
  WORLD_SESSION_RECORD *s = WorldSessionFind(u, session);
  return s ? s->ReceivedTotal : 0;
}

int WorldTerrainRestore(WORLD_UNIVERSE *u, const std::string &world, int x, int z,
                        const WORLD_CORNER &corner) {
  WORLD_RECORD *w = WorldFind(u, world);
  if (!w) return VW_RC_NO_SUCH_WORLD;
  // Replaces a corner already there. The change hook is not called, so loading saved terrain does
  // not report it as a new change.
  w->Terrain[WorldCellKey(x, z)] = corner;
  return VW_RC_SUCCESS;
}
