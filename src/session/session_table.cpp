// The session table: one record per avatar, kept from the avatar add, change and delete events.
#include "session/session_table.h"

#include <cstring>

#include "config/settings.h"
#include "log/log.h"
#include "rights/rights_list.h"
#include "util/str.h"
#include "vw_sdk.h"

Array<STRUCT_AVATAR_SESSION *> mSessionTable;
int32_t EnabledSessionCount = 0;

namespace {

const int kSessionTableStep = 500;

// Sets the size of each growth; it is never reset, so a table emptied and grown again takes the
// next step up.
int mSessionTableGrowth = 1;

// Index of the first record of session number n, or -1.
int SessionTableFindIndex(int n) {
  for (int i = mSessionTable.Low; i < mSessionTable.High; ++i) {
    const STRUCT_AVATAR_SESSION *record = mSessionTable.Get(i);
    if (record != nullptr && record->Session == n) return i;
  }
  return -1;
}

// The bot's session numbers of its last connections, newest at mOwnSessionNext - 1. A delayed
// event of a session older than these is not expected: the world answers within milliseconds.
const int kOwnSessionsKept = 4;
int32_t mOwnSessions[kOwnSessionsKept] = {};
int mOwnSessionNext = 0;

// A new SDK instance starts the bot's numbers afresh.
void SessionOwnSessionsForget() {
  for (int32_t &own : mOwnSessions) own = 0;
  mOwnSessionNext = 0;
}

}  // namespace

void SessionTableOwnSessionNote(int session) {
  if (session == 0) return;
  for (const int32_t own : mOwnSessions) {
    if (own == session) return;
  }
  mOwnSessions[mOwnSessionNext] = session;
  mOwnSessionNext = (mOwnSessionNext + 1) % kOwnSessionsKept;
}

bool SessionTableIsOwnSession(int session) {
  if (session == vw_session()) return true;
  for (const int32_t own : mOwnSessions) {
    if (own != 0 && own == session) return true;
  }
  return false;
}

void SessionTableInit() {
  DebugLogWrite(DEBUG_SESSIONTABLE, "%s", "SessionTableInit");
  SessionOwnSessionsForget();
  SessionClearSessionTable();
}

void SessionTableTerm() {
  DebugLogWrite(DEBUG_SESSIONTABLE, "%s", "SessionTableTerm");
  SessionOwnSessionsForget();
  SessionClearSessionTable();
}

void SessionTableTerrainEnabledSet(STRUCT_AVATAR_SESSION *record, bool enabled) {
  if (record->TerrainEnabled == enabled) return;
  record->TerrainEnabled = enabled;
  EnabledSessionCount += enabled ? 1 : -1;
}

void SessionClearSessionTable() {
  DebugLogWrite(DEBUG_SESSIONTABLE, "%s", "SessionClearSessionTable");
  EnabledSessionCount = 0;
  if (mSessionTable.AllocatedBytes != 0) {
    for (int i = mSessionTable.Low; i < mSessionTable.High; ++i) {
      STRUCT_AVATAR_SESSION *record = mSessionTable.Get(i);
      if (record == nullptr) continue;
      delete record;
      mSessionTable.Get(i) = nullptr;
    }
    mSessionTable.Free();
  }
  mSessionTable.Resize(0, kSessionTableStep);
}

STRUCT_AVATAR_SESSION *SessionTableGetSession(int n) {
  DebugLogWrite(DEBUG_SESSIONTABLE, "%s %d", "SessionTableGetSession", n);
  const int index = SessionTableFindIndex(n);
  return index == -1 ? nullptr : mSessionTable.Get(index);
}

int SessionTableGetFreeIndex() {
  DebugLogWrite(DEBUG_SESSIONTABLE, "%s %d", "SessionTableGetFreeIndex", 0);
  for (;;) {
    for (int i = mSessionTable.Low; i < mSessionTable.High; ++i) {
      if (mSessionTable.Get(i) == nullptr) return i;
    }
    // Full: growing High keeps every record at its index.
    ++mSessionTableGrowth;
    mSessionTable.Resize(0, mSessionTableGrowth * kSessionTableStep);
  }
}

bool SessionHasTerrainRights(STRUCT_AVATAR_SESSION *record) {
  if (record->RightsGeneration != mRightsListGeneration) {
    // The world is asked only when the list admits the citizen.
    record->HasRights = RightsListContains(record->Privilege, mTerrainRights) &&
                        vw_has_world_right(record->Privilege, VW_RIGHT_TERRAIN) != 0;
    record->RightsGeneration = mRightsListGeneration;
  }
  return record->HasRights;
}

bool SessionStateMessageDue(STRUCT_AVATAR_SESSION *record) {
  if (!mSettings.BotUse && record->IsBot) return false;
  if (!mSettings.TouristUse && record->IsTourist) return false;
  return SessionHasTerrainRights(record);
}

STRUCT_AVATAR_SESSION *SessionEventAvatarAdd() {
  DebugLogWrite(DEBUG_EVENT, "%s", "SessionEventAvatarAdd");
  const int session = vw_int(VW_AVATAR_SESSION);
  STRUCT_AVATAR_SESSION *record = SessionTableGetSession(session);
  if (record != nullptr) {
    // A second add for a live session number: the record is taken over by the new avatar and
    // keeps the earlier one's terrain state, timer and flood count.
    record->Ghost = true;
  } else {
    const int index = SessionTableGetFreeIndex();
    record = new STRUCT_AVATAR_SESSION();
    record->Citizen = vw_int(VW_AVATAR_CITIZEN);
    mSessionTable.Get(index) = record;
  }
  StrCopy(record->Name, vw_string(VW_AVATAR_NAME), sizeof(record->Name));
  record->Session = session;
  record->Privilege = vw_int(VW_AVATAR_PRIVILEGE);
  record->RightsGeneration = 0;  // a ghost's successor may use other privileges
  record->X = vw_int(VW_AVATAR_X);
  record->Y = vw_int(VW_AVATAR_Y);
  record->Z = vw_int(VW_AVATAR_Z);
  record->IsBot = StrMatchWildcard(record->Name, "[*]", true);
  record->IsTourist = StrMatchWildcard(record->Name, "\"*\"", true);
  record->ClickMode = 0;

  if (record->Ghost) {
    ActionLogWrite(ACTIONLOG_SAFEGUARD,
                   "Duplicate ghost session number replaced in database, ghost rejected",
                   record->Privilege, record->Name);
  } else {
    ActionLogWrite(ACTIONLOG_ACTION, "Enters world", record->Privilege, record->Name);
  }
  return record;
}

STRUCT_AVATAR_SESSION *SessionEventAvatarChange() {
  STRUCT_AVATAR_SESSION *record = SessionTableGetSession(vw_int(VW_AVATAR_SESSION));
  if (record == nullptr) return nullptr;
  const int privilege = vw_int(VW_AVATAR_PRIVILEGE);
  if (privilege != record->Privilege) {
    record->Privilege = privilege;
    record->RightsGeneration = 0;
  }
  return record;
}

bool SessionEventAvatarDelete() {
  DebugLogWrite(DEBUG_EVENT, "%s", "SessionEventAvatarDelete");
  const int session = vw_int(VW_AVATAR_SESSION);
  DebugLogWrite(DEBUG_SESSIONTABLE, "%s %d", "SessionTableGetSessionIndex", session);
  const int index = SessionTableFindIndex(session);
  if (index == -1) return false;
  STRUCT_AVATAR_SESSION *record = mSessionTable.Get(index);
  if (record->Ghost) {
    // The server times out the replaced avatar; the record belongs to the one that replaced it.
    record->Ghost = false;
    ActionLogWrite(ACTIONLOG_SAFEGUARD, "Duplicate ghost session number timed out on server",
                   record->Privilege, record->Name);
    return false;
  }
  ActionLogWrite(ACTIONLOG_ACTION, "Leaves world", record->Privilege, record->Name);
  if (record->TerrainEnabled) --EnabledSessionCount;
  std::memset(record, 0, sizeof(*record));
  delete record;
  mSessionTable.Get(index) = nullptr;
  return true;
}
