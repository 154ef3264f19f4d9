// server_fault.cpp - parsing fault specs and drawing fault decisions.
#include "worldsim/server/server_fault.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "vw_sdk.h"

namespace {

// Reads fault settings from text and answers, call by call, which fault strikes now.
// ServerFaultParse builds a spec from key=value items, checking each value's form and range, and
// ServerFaultSpecSet puts it in force. The decision functions then read that spec and move on the
// state they share in SERVER_FAULTS: the generator, the fail-next counts and the next
// disconnection time.
bool ParseProbability(const std::string &value, double *out) {
  // strtod would also skip leading blanks and line breaks, which then reach the log.
  if (value.empty() || !((value[0] >= '0' && value[0] <= '9') || value[0] == '.')) return false;
  char *end = nullptr;
  errno = 0;
  double v = std::strtod(value.c_str(), &end);
  // The whole text must be the number: "0.5x" stops strtod at the x and is refused. errno catches
  // values out of double's range, such as "1e999".
  if (errno != 0 || *end != '\0' || !std::isfinite(v) || v < 0 || v > 1) return false;
  *out = v;
  return true;
}

bool ParseCount(const std::string &value, int low, int high, int *out) {
  // At most ten digits always fit a long long, so stoll cannot throw; the digit check below also
  // rules out signs and blanks.
  if (value.empty() || value.size() > 10) return false;
  for (char ch : value) {
    if (ch < '0' || ch > '9') return false;
  }
  long long v = std::stoll(value);
  if (v < low || v > high) return false;
  *out = static_cast<int>(v);
  return true;
}

uint64_t SplitMix(uint64_t *state) {
  uint64_t z = (*state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

}  // namespace

// Parsing starts from a spec with no faults, so a key left out is switched off rather than kept
// from before. A repeated key takes its last value: "refuse=0.1,refuse=0.3" gives 0.3.
bool ServerFaultParse(const std::string &text, SERVER_FAULT_SPEC *spec, std::string *error) {
  SERVER_FAULT_SPEC parsed;
  std::stringstream items(text);
  std::string item;
  while (std::getline(items, item, ',')) {
    if (item.empty()) continue;
    size_t eq = item.find('=');
    if (eq == std::string::npos) {
      *error = "fault \"" + item + "\": expected key=value";
      return false;
    }
    std::string key = item.substr(0, eq), value = item.substr(eq + 1);
    bool ok;
    const char *want;
    if (key == "drop-events") {
      ok = ParseProbability(value, &parsed.DropEvents);
      want = "a probability from 0 to 1";
    } else if (key == "duplicate-events") {
      ok = ParseProbability(value, &parsed.DuplicateEvents);
      want = "a probability from 0 to 1";
    } else if (key == "refuse") {
      ok = ParseProbability(value, &parsed.Refuse);
      want = "a probability from 0 to 1";
    } else if (key == "delay-events") {
      ok = ParseCount(value, 0, 600000, &parsed.DelayEventsMs);
      want = "milliseconds from 0 to 600000";
    } else if (key == "disconnect-every") {
      ok = ParseCount(value, 0, 86400, &parsed.DisconnectEverySeconds);
      want = "seconds from 0 to 86400";
    } else {
      *error = "unknown fault \"" + key +
               "\" (known: drop-events, duplicate-events, delay-events, refuse, disconnect-every)";
      return false;
    }
    if (!ok) {
      *error = "fault \"" + key + "\": \"" + value + "\" is not " + want;
      return false;
    }
  }
  *spec = parsed;
  return true;
}

void ServerFaultSeed(SERVER_FAULTS *faults, uint64_t seed) { faults->State = seed; }

// The generator state and the fail-next table stay as they are. With a period of 30 seconds and
// nowMs 5000, the first disconnection is planned for 35000.
void ServerFaultSpecSet(SERVER_FAULTS *faults, const SERVER_FAULT_SPEC &spec, long long nowMs) {
  faults->Spec = spec;
  faults->NextDisconnectMs =
      spec.DisconnectEverySeconds > 0 ? nowMs + spec.DisconnectEverySeconds * 1000LL : 0;
}

double ServerFaultDraw(SERVER_FAULTS *faults) {
  // The shift keeps the top 53 bits, which a double holds exactly, and the factor divides by 2^53.
  // The result stays below 1, so a probability of 1 hits on every draw.
  return static_cast<double>(SplitMix(&faults->State) >> 11) * (1.0 / 9007199254740992.0);
}

// A dropped event takes no second draw. With both probabilities at 0.5, about half the events get
// 0 copies, a quarter 2 and a quarter 1.
int ServerFaultEventCopies(SERVER_FAULTS *faults, PROTO_OP op) {
  if (op != PROTO_EV_WORLD_ATTRIBUTES && faults->Spec.DropEvents > 0 &&
      ServerFaultDraw(faults) < faults->Spec.DropEvents) {
    return 0;
  }
  if (faults->Spec.DuplicateEvents > 0 && ServerFaultDraw(faults) < faults->Spec.DuplicateEvents) {
    return 2;
  }
  return 1;
}

bool ServerFaultRefusable(PROTO_OP op) {
  switch (op) {
    case PROTO_OP_OBJECT_LOAD:
    case PROTO_OP_OBJECT_CHANGE:
    case PROTO_OP_OBJECT_DELETE:
    case PROTO_OP_CELL_NEXT:
    case PROTO_OP_TERRAIN_SET: return true;
    default: return false;
  }
}

int ServerFaultRequestRc(SERVER_FAULTS *faults, PROTO_OP op) {
  auto it = faults->FailNext.find(op);
  if (it != faults->FailNext.end()) {
    // Read before the erase, which destroys the entry. A Count of 2 drops to 1 on the first call
    // and is erased on the second; neither call spends a draw.
    int rc = it->second.Rc;
    if (--it->second.Count <= 0) faults->FailNext.erase(it);
    return rc;
  }
  if (faults->Spec.Refuse > 0 && ServerFaultRefusable(op) &&
      ServerFaultDraw(faults) < faults->Spec.Refuse) {
    return VW_RC_REFUSED;
  }
  return 0;
}

// Missed periods give one disconnection, not several, and the rhythm is kept: with a period of 10
// seconds, a plan for 10000 and nowMs 35000, the next is 40000. A planned time needs a period
// above 0, or the loop would not end; ServerFaultSpecSet sets the two together.
bool ServerFaultDisconnectDue(SERVER_FAULTS *faults, long long nowMs) {
  if (faults->NextDisconnectMs == 0 || nowMs < faults->NextDisconnectMs) return false;
  long long period = faults->Spec.DisconnectEverySeconds * 1000LL;
  while (faults->NextDisconnectMs <= nowMs) faults->NextDisconnectMs += period;
  return true;
}
