// server_state.cpp - SQLite persistence of objects, terrain and each world's highest global number.
#include "worldsim/server/server_state.h"

#include <sqlite3.h>

#include <algorithm>
#include <map>

#include "worldsim/core/world_fields.h"

namespace {

// The objects table has a column per object field (world_fields.h), in its order: ColumnList
// gives "id, number, x, ..." and ColumnTypes "id INTEGER NOT NULL, ...", which is how the table
// has always been made, so files written before stay readable.
std::string ColumnList(const char *prefix) {
  std::string list = prefix;
  for (const WORLD_FIELD<WORLD_OBJECT> &f : kWorldObjectFields) list += std::string(", ") + f.Name;
  return list;
}

// Each entry starts with a space and ends with a comma, because Schema places the list between the
// world column and the PRIMARY KEY clause. An integer field "id" used for numbering becomes " id
// INTEGER NOT NULL,".
std::string ColumnTypes() {
  static const char *const kTypes[] = {"INTEGER", "TEXT", "BLOB"};  // by WORLD_FIELD_KIND
  std::string list;
  for (const WORLD_FIELD<WORLD_OBJECT> &f : kWorldObjectFields) {
    list += std::string(" ") + f.Name + " " + kTypes[f.Kind];
    list += f.Uses & WORLD_FIELD_NUMBERING ? " NOT NULL," : ",";
  }
  return list;
}

// Gives numbered SQL parameters counted from 1: Parameters(3) is "?1, ?2, ?3".
std::string Parameters(int count) {
  std::string list;
  for (int i = 1; i <= count; i++) list += (i > 1 ? ", ?" : "?") + std::to_string(i);
  return list;
}

// The insert takes one parameter more than this, since the world's name comes before the fields.
constexpr int kObjectColumns = sizeof kWorldObjectFields / sizeof kWorldObjectFields[0];

// The file is held locked for the server's whole life: a second server on the same file would keep
// its own world in memory and overwrite the first one's objects under the same numbers.
std::string Schema() {
  // Runs at every open. The tables are made only where they are missing, so the rows of an
  // existing file stay.
  return "PRAGMA locking_mode=EXCLUSIVE;"
         "PRAGMA journal_mode=WAL;"
         "PRAGMA synchronous=NORMAL;"
         "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
         "CREATE TABLE IF NOT EXISTS worlds(name TEXT PRIMARY KEY, max_id INTEGER NOT NULL);"
         "CREATE TABLE IF NOT EXISTS objects(world TEXT NOT NULL," +
         ColumnTypes() +
         " PRIMARY KEY(world, id));"
         "CREATE TABLE IF NOT EXISTS terrain(world TEXT NOT NULL, x INTEGER NOT NULL,"
         " z INTEGER NOT NULL, height INTEGER, texture INTEGER, PRIMARY KEY(world, x, z));"
         "BEGIN IMMEDIATE; COMMIT;";  // takes the lock now, even when the tables were there
}

// Each value is an index into both the SQL texts in Statement and the prepared statements in
// SERVER_STATE::St. A new statement needs its value and its text at the same position, before
// ST_COUNT, which sizes both arrays.
enum STATEMENT {
  ST_BEGIN,
  ST_COMMIT,
  ST_OBJECT_PUT,
  ST_OBJECT_REMOVE,
  ST_CORNER_PUT,
  ST_MAX_ID_RAISE,
  ST_META_GET,
  ST_META_PUT,
  ST_OBJECTS_ALL,
  ST_TERRAIN_ALL,
  ST_MAX_IDS,
  ST_COUNT
};

const std::string &Statement(STATEMENT which) {
  // Built on the first call and kept, so the references handed out stay valid. The object
  // statements take their columns from ColumnList, which ties them to the field order used in
  // ObjectPut and ServerStateLoad.
  static const std::string kStatements[ST_COUNT] = {
      "BEGIN",
      "COMMIT",
      "INSERT OR REPLACE INTO objects(" + ColumnList("world") + ") VALUES(" +
          Parameters(1 + kObjectColumns) + ")",
      "DELETE FROM objects WHERE world = ?1 AND id = ?2",
      "INSERT OR REPLACE INTO terrain(world, x, z, height, texture) VALUES(?1, ?2, ?3, ?4, ?5)",
      "INSERT INTO worlds(name, max_id) VALUES(?1, ?2)"
      " ON CONFLICT(name) DO UPDATE SET max_id = max(max_id, excluded.max_id)",
      "SELECT value FROM meta WHERE key = ?1",
      "INSERT OR REPLACE INTO meta(key, value) VALUES(?1, ?2)",
      "SELECT " + ColumnList("world") + " FROM objects ORDER BY world, id",
      "SELECT world, x, z, height, texture FROM terrain",
      "SELECT name, max_id FROM worlds",
  };
  return kStatements[which];
}

// A NULL column reads as an empty string. The length comes from SQLite, not from a terminating
// zero, so text with zero bytes inside comes back whole; it is asked for after the text, once any
// conversion is done.
std::string Column(sqlite3_stmt *st, int i) {
  const unsigned char *text = sqlite3_column_text(st, i);
  return text == nullptr ? std::string() : std::string(reinterpret_cast<const char *>(text),
                                                       sqlite3_column_bytes(st, i));
}

}  // namespace

struct SERVER_STATE {
  sqlite3 *Db = nullptr;
  sqlite3_stmt *St[ST_COUNT] = {};
  // Set by a successful BEGIN and cleared by ServerStateFlush.
  bool InTransaction = false;
  std::string LastError;  // a failed change, reported by the next flush
};

namespace {

// Must run before the database is closed, as the message is read from it. Db is null when SQLite
// could not even allocate the handle. Returns false so that callers can return its result
// directly.
bool Fail(SERVER_STATE *s, std::string *error, const std::string &what) {
  *error = what + ": " + (s->Db != nullptr ? sqlite3_errmsg(s->Db) : "out of memory");
  return false;
}

// Runs a prepared statement that returns no rows, then resets it.
bool Step(SERVER_STATE *s, STATEMENT which) {
  sqlite3_stmt *st = s->St[which];
  int rc = sqlite3_step(st);
  sqlite3_reset(st);
  // Bound values survive a reset. Clearing them keeps one call's values out of the next and lets
  // go of SQLite's copies.
  sqlite3_clear_bindings(st);
  if (rc != SQLITE_DONE) {
    // Kept here because the change functions return nothing. A later failure replaces an earlier
    // one, and the SQL is cut to 40 characters since the object insert names every column.
    s->LastError = Statement(which).substr(0, 40) + ": " + sqlite3_errmsg(s->Db);
    return false;
  }
  return true;
}

void BindText(sqlite3_stmt *st, int i, const std::string &text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so the text may be a temporary that is
  // gone before the statement runs.
  sqlite3_bind_text(st, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// SQLite refuses a BEGIN inside a transaction, so the flag lets every change call this while only
// the first after a flush opens one. If BEGIN fails the flag stays false and the next change tries
// again.
void Begin(SERVER_STATE *s) {
  if (!s->InTransaction && Step(s, ST_BEGIN)) s->InTransaction = true;
}

// The upsert keeps the larger number: with 12 stored, id 7 leaves 12 and id 13 makes it 13. A
// world's first object inserts its row.
void MaxIdRaise(SERVER_STATE *s, const std::string &world, int id) {
  sqlite3_stmt *st = s->St[ST_MAX_ID_RAISE];
  BindText(st, 1, world);
  sqlite3_bind_int(st, 2, id);
  Step(s, ST_MAX_ID_RAISE);
}

// Replaces any row with the same world and id. The world is parameter 1, so the fields start at 2
// and must be bound in table order, the order ColumnList wrote them in.
void ObjectPut(SERVER_STATE *s, const std::string &world, const WORLD_OBJECT &o) {
  sqlite3_stmt *st = s->St[ST_OBJECT_PUT];
  BindText(st, 1, world);
  int i = 2;
  for (const WORLD_FIELD<WORLD_OBJECT> &f : kWorldObjectFields) {
    const int at = i++;
    switch (f.Kind) {
      case WORLD_FIELD_INT: sqlite3_bind_int(st, at, o.*f.Int); break;
      case WORLD_FIELD_TEXT: BindText(st, at, o.*f.Text); break;
      case WORLD_FIELD_DATA: {
        const std::string &bytes = o.*f.Text;
        sqlite3_bind_blob(st, at, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        break;
      }
    }
  }
  Step(s, ST_OBJECT_PUT);
  // Recorded apart from the object's row, so the number stays known after that row is deleted.
  MaxIdRaise(s, world, o.Id);
}

void CornerPut(SERVER_STATE *s, const std::string &world, const WORLD_CORNER_AT &c) {
  sqlite3_stmt *st = s->St[ST_CORNER_PUT];
  BindText(st, 1, world);
  sqlite3_bind_int(st, 2, c.X);
  sqlite3_bind_int(st, 3, c.Z);
  sqlite3_bind_int(st, 4, c.Corner.Height);
  sqlite3_bind_int(st, 5, c.Corner.Texture);
  Step(s, ST_CORNER_PUT);
}

}  // namespace

SERVER_STATE *ServerStateOpen(const std::string &path, std::string *error) {
  SERVER_STATE *s = new SERVER_STATE;
  if (sqlite3_open_v2(path.c_str(), &s->Db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    Fail(s, error, path);
    // SQLite usually hands out a handle even when opening fails, and it still has to be closed.
    ServerStateClose(s);
    return nullptr;
  }
  // Only another process can hold the file; a server that is stopping gives it up at once.
  sqlite3_busy_timeout(s->Db, 250);
  char *message = nullptr;
  if (sqlite3_exec(s->Db, Schema().c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    *error = path + ": " + (message != nullptr ? message : "cannot create the tables");
    // The message belongs to SQLite and was copied into *error above; freeing null does nothing.
    sqlite3_free(message);
    ServerStateClose(s);
    return nullptr;
  }
  // Must follow the schema: preparing a statement fails when its table does not exist yet.
  for (int i = 0; i < ST_COUNT; i++) {
    if (sqlite3_prepare_v2(s->Db, Statement(static_cast<STATEMENT>(i)).c_str(), -1, &s->St[i],
                           nullptr) != SQLITE_OK) {
      Fail(s, error, path);
      ServerStateClose(s);
      return nullptr;
    }
  }
  return s;
}

void ServerStateClose(SERVER_STATE *s) {
  if (s == nullptr) return;
  std::string ignored;
  // St[ST_COMMIT] is null when opening failed before it was prepared; then no change can have been
  // made and there is nothing to flush.
  if (s->St[ST_COMMIT] != nullptr) ServerStateFlush(s, &ignored);
  // Statements go first, because sqlite3_close refuses to close a database that still has some.
  // Finalizing the null entries of a partly opened state does nothing.
  for (sqlite3_stmt *st : s->St) sqlite3_finalize(st);
  sqlite3_close(s->Db);
  delete s;
}

// Looks for the "initialized" row that ServerStateContentSave writes. Only its presence counts,
// not its value.
bool ServerStateIsNew(SERVER_STATE *s) {
  sqlite3_stmt *st = s->St[ST_META_GET];
  BindText(st, 1, "initialized");
  bool found = sqlite3_step(st) == SQLITE_ROW;
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  return !found;
}

// The marker row goes into the transaction that Begin opens for the content, so a crash before the
// commit leaves the file still counted as new and the content is saved again next time.
bool ServerStateContentSave(SERVER_STATE *s, const UNIVERSE_CONTENT &content,
                            std::string *error) {
  Begin(s);
  for (const UNIVERSE_OBJECT &entry : content.Objects) ObjectPut(s, entry.World, entry.Object);
  for (const UNIVERSE_CORNER &entry : content.Corners) CornerPut(s, entry.World, entry.Corner);
  sqlite3_stmt *st = s->St[ST_META_PUT];
  BindText(st, 1, "initialized");
  sqlite3_bind_int(st, 2, 1);
  Step(s, ST_META_PUT);
  return ServerStateFlush(s, error);
}

bool ServerStateLoad(SERVER_STATE *s, WORLD_UNIVERSE *u, int *skipped, std::string *error) {
  *skipped = 0;
  sqlite3_stmt *st = s->St[ST_OBJECTS_ALL];
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    // Column 0 is the world; the fields follow from column 1 in the order of kWorldObjectFields,
    // as ST_OBJECTS_ALL selects them.
    std::string world = Column(st, 0);
    WORLD_OBJECT o;
    int at = 1;
    for (const WORLD_FIELD<WORLD_OBJECT> &f : kWorldObjectFields) {
      const int i = at++;
      if (f.Kind == WORLD_FIELD_INT) {
        o.*f.Int = sqlite3_column_int(st, i);
      } else if (f.Kind == WORLD_FIELD_TEXT) {
        o.*f.Text = Column(st, i);
      } else {
        // SQLite returns null for an empty blob as well as for NULL, and both become an empty
        // string.
        const void *blob = sqlite3_column_blob(st, i);
        (o.*f.Text).assign(static_cast<const char *>(blob), blob ? sqlite3_column_bytes(st, i) : 0);
      }
    }
    if (WorldObjectRestore(u, world, o) != VW_RC_SUCCESS) ++*skipped;
  }
  sqlite3_reset(st);
  // The loop also ends when reading fails. Only SQLITE_DONE means that every row was seen.
  if (rc != SQLITE_DONE) return Fail(s, error, "reading objects");

  st = s->St[ST_TERRAIN_ALL];
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    WORLD_CORNER corner;
    corner.Height = sqlite3_column_int(st, 3);
    corner.Texture = sqlite3_column_int(st, 4);
    if (WorldTerrainRestore(u, Column(st, 0), sqlite3_column_int(st, 1),
                            sqlite3_column_int(st, 2), corner) != VW_RC_SUCCESS) {
      ++*skipped;
    }
  }
  sqlite3_reset(st);
  if (rc != SQLITE_DONE) return Fail(s, error, "reading terrain");

  std::map<std::string, int> maxIds;
  st = s->St[ST_MAX_IDS];
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) maxIds[Column(st, 0)] = sqlite3_column_int(st, 1);
  sqlite3_reset(st);
  if (rc != SQLITE_DONE) return Fail(s, error, "reading global numbers");
  // Comes after the objects, whose rows alone may not reach the highest number: if 1 to 5 were
  // issued and 5 was deleted, the rows end at 4 but max_id is still 5.
  for (const auto &entry : maxIds) {
    if (WorldExists(u, entry.first)) WorldObjectIdFloorSet(u, entry.first, entry.second);
  }
  return true;
}

// Returns no result: a failed statement is kept in LastError until the next flush. A kind without
// its matching pointer writes no row.
void ServerStateChange(SERVER_STATE *s, const std::string &world, int kind,
                       const WORLD_OBJECT *object, const WORLD_CORNER_AT *corner) {
  Begin(s);
  if (kind == WORLD_CHANGE_OBJECT_STORED && object != nullptr) {
    ObjectPut(s, world, *object);
  } else if (kind == WORLD_CHANGE_OBJECT_REMOVED && object != nullptr) {
    // The world's max_id is left alone, so the removed object's number stays on record.
    sqlite3_stmt *st = s->St[ST_OBJECT_REMOVE];
    BindText(st, 1, world);
    sqlite3_bind_int(st, 2, object->Id);
    Step(s, ST_OBJECT_REMOVE);
  } else if (kind == WORLD_CHANGE_CORNER_SET && corner != nullptr) {
    CornerPut(s, world, *corner);
  }
}

bool ServerStateFlush(SERVER_STATE *s, std::string *error) {
  bool ok = true;
  if (s->InTransaction) {
    s->InTransaction = false;
    ok = Step(s, ST_COMMIT);
  }
  // Holds a failed COMMIT as well as any change that failed since the last flush, so the result
  // can be false although the COMMIT itself went through. Clearing it reports each failure once.
  if (!s->LastError.empty()) {
    *error = s->LastError;
    s->LastError.clear();
    return false;
  }
  return ok;
}
