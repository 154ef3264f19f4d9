// server_fault.h - fault injection of the world server: the spec, the seeded draws, fail-next.
//
// Contract: a SERVER_FAULTS record owns the current fault settings, one random generator and the
// table of requests to fail next. Its results are decisions only (drop, duplicate, delay, refuse,
// fail with a code, disconnect now); the server carries them out. Draws happen in the order of the
// calls, and only for faults that are switched on, so one seed and one sequence of calls always
// give the same decisions, on every machine (the generator is our own, not the library's).
#ifndef WORLDSIM_SERVER_SERVER_FAULT_H
#define WORLDSIM_SERVER_SERVER_FAULT_H

#include <cstdint>
#include <map>
#include <string>

#include "worldsim/protocol/protocol.h"

struct SERVER_FAULT_SPEC {
  double DropEvents = 0;       // probability
  double DuplicateEvents = 0;  // probability
  int DelayEventsMs = 0;
  double Refuse = 0;           // probability, for the requests ServerFaultRefusable names
  int DisconnectEverySeconds = 0;
};

struct SERVER_FAIL_NEXT {
  int Count = 0;
  int Rc = 0;
};

struct SERVER_FAULTS {
  SERVER_FAULT_SPEC Spec;
  uint64_t State = 0;                          // generator state
  std::map<PROTO_OP, SERVER_FAIL_NEXT> FailNext;
  long long NextDisconnectMs = 0;              // 0: not planned
};

// Parses "key=value,key=value" (docs/protocol.md); "" is no faults. False with a reason naming
// the item on a bad spec, leaving *spec unchanged.
bool ServerFaultParse(const std::string &text, SERVER_FAULT_SPEC *spec, std::string *error);

void ServerFaultSeed(SERVER_FAULTS *faults, uint64_t seed);
// Installs a new spec; plans the next disconnection from nowMs.
void ServerFaultSpecSet(SERVER_FAULTS *faults, const SERVER_FAULT_SPEC &spec, long long nowMs);

// A uniform draw in [0, 1).
double ServerFaultDraw(SERVER_FAULTS *faults);

// Per event copy to one client: how many copies to send (0, 1 or 2). The world's attributes are
// never left out: they are the world's answer to entering, which a client waits on to go on.
int ServerFaultEventCopies(SERVER_FAULTS *faults, PROTO_OP op);
// Whether the spec's refuse applies to this request.
bool ServerFaultRefusable(PROTO_OP op);
// The code a request must fail with (fail-next first, then refuse), or 0 to carry it out.
int ServerFaultRequestRc(SERVER_FAULTS *faults, PROTO_OP op);
// True when a planned disconnection is due at nowMs; plans the next one.
bool ServerFaultDisconnectDue(SERVER_FAULTS *faults, long long nowMs);

#endif  // WORLDSIM_SERVER_SERVER_FAULT_H
