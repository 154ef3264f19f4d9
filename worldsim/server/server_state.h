// server_state.h - the world server's saved state: objects, terrain and issued numbers in SQLite.
//
// Contract: a SERVER_STATE owns one open SQLite database, locked against every other process. ServerStateChange records each change
// the world model reports (through its change hook) inside an open transaction that
// ServerStateFlush commits; the server flushes once per loop turn and at close, so a crash loses
// at most the last turn. Every statement is prepared once with bound values; no outside text is
// ever part of SQL. ServerStateLoad puts the saved objects and terrain back into the model without
// events, and makes sure the global numbers handed out before (even of objects deleted since) are
// never handed out again. Results: true on success, else false with an error text.
#ifndef WORLDSIM_SERVER_SERVER_STATE_H
#define WORLDSIM_SERVER_SERVER_STATE_H

#include <string>
#include <vector>

#include "worldsim/core/world.h"
#include "worldsim/server/universe_file.h"

struct SERVER_STATE;

SERVER_STATE *ServerStateOpen(const std::string &path, std::string *error);
void ServerStateClose(SERVER_STATE *state);  // flushes first; null is allowed

// True until content has been saved once: a new file takes the universe file's starting content.
bool ServerStateIsNew(SERVER_STATE *state);
// Saves starting content (already restored into the model) and marks the file as used.
bool ServerStateContentSave(SERVER_STATE *state, const UNIVERSE_CONTENT &content,
                            std::string *error);
// Restores saved objects and terrain of the universe's worlds. Rows of worlds the universe no
// longer has are left in the file and counted in *skipped.
bool ServerStateLoad(SERVER_STATE *state, WORLD_UNIVERSE *u, int *skipped, std::string *error);

void ServerStateChange(SERVER_STATE *state, const std::string &world, int kind,
                       const WORLD_OBJECT *object, const WORLD_CORNER_AT *corner);
// Commits the open transaction, if any. False (with the reason) when SQLite refused.
bool ServerStateFlush(SERVER_STATE *state, std::string *error);

#endif  // WORLDSIM_SERVER_SERVER_STATE_H
