// Terrain editing per session: enablement, the inactivity timers, flood control and the rights
// test of a user's command or click.
#include "session/terrain_session.h"

#include "config/language.h"
#include "config/settings.h"
#include "log/log.h"
#include "log/message_queue.h"
#include "util/clock.h"
#include "vw_sdk.h"

LinkedList<SESSION_FLOOD_EJECTION> mFloodEjections;
int32_t mFloodClearTime = 0;

namespace {

// A bot or tourist the settings keep from terrain editing is told so; the Safeguard entry lets
// the operators see who tried.
bool SessionTerrainRefused(const STRUCT_AVATAR_SESSION *record) {
  if (!mSettings.BotUse && record->IsBot) {
    ActionLogWrite(ACTIONLOG_SAFEGUARD, "Bot detected attempting to enable terrain building",
                   record->Privilege, record->Name);
    TerrainCacheConsoleMessage(record->Session, "%s", LanguageText(LANG_ERRORS_BOT_ERROR));
    return true;
  }
  if (!mSettings.TouristUse && record->IsTourist) {
    ActionLogWrite(ACTIONLOG_SAFEGUARD, "Tourist detected attempting to enable terrain building",
                   record->Privilege, record->Name);
    TerrainCacheConsoleMessage(record->Session, "%s", LanguageText(LANG_ERRORS_TOURIST_ERROR));
    return true;
  }
  return false;
}

bool SessionFloodEjectionRecorded(int session) {
  for (const SESSION_FLOOD_EJECTION *e = mFloodEjections.Head; e != nullptr; e = e->next) {
    if (e->Session == session) return true;
  }
  return false;
}

// The flood message, like anything else told to the user, must go out before the ejection.
bool SessionMessagesQueued(int session) {
  for (const MessageInfo *m = mMessageQueue.Head; m != nullptr; m = m->next) {
    if (m->Session == session) return true;
  }
  return false;
}

// One attempt; true when the world took it.
bool SessionFloodEject(const STRUCT_AVATAR_SESSION *record, SESSION_FLOOD_EJECTION *ejection) {
  vw_int_set(VW_EJECT_SESSION, record->Session);
  vw_int_set(VW_EJECT_DURATION, mSettings.FloodEjectDuration);
  const int rc = vw_world_eject();
  DebugLogWrite(DEBUG_SESSIONTABLE, "%s: vw_world_eject: %d", "SessionFloodEjectProcess", rc);
  // The first attempt is logged with its refusal, a retry only once it succeeds: a world that
  // keeps refusing does not fill the log.
  if (ejection->Refusals == 0 || rc == 0)
    ActionLogWrite(ACTIONLOG_SAFEGUARD, "Ejected for flooding", record->Privilege, record->Name);
  if (rc == 0) return true;
  if (ejection->Refusals == 0)
    ActionLogWrite(ACTIONLOG_ERROR, "Ejection failed!", record->Privilege, record->Name);
  // 1, 2, 4, ... seconds: a world that refuses for good costs a request a minute per flooder.
  const int32_t wait = ejection->Refusals < 6 ? 1 << ejection->Refusals : SESSION_EJECT_RETRY_MOST;
  ++ejection->Refusals;
  ejection->RetryTime = TimeNow() + wait;
  return false;
}

}  // namespace

bool SessionTableEnableTerrain(STRUCT_AVATAR_SESSION *record, bool enable) {
  DebugLogWrite(DEBUG_SESSIONTABLE, "%s %d '%c'", "SessionTableEnableTerrain",
                record != nullptr ? record->Session : 0, enable ? 'Y' : 'N');
  if (record == nullptr) {
    ActionLogWrite(ACTIONLOG_ERROR, "Unknown session attempting to enable terrain", -1, nullptr);
    return false;
  }
  // Refused both ways: a bot or tourist is never let near the switch.
  if (SessionTerrainRefused(record)) return false;
  if (record->TerrainEnabled == enable) return false;

  SessionTableTerrainEnabledSet(record, enable);
  record->Warned = false;
  record->AllWarned = false;
  // With editing always on, switching is routine and not worth an entry.
  if (!mSettings.AlwaysEnableTerrain) {
    ActionLogWrite(ACTIONLOG_COMMAND, enable ? "Enables terrain" : "Disables terrain",
                   record->Privilege, record->Name);
  }
  return true;
}

void SessionTableSetTimer(STRUCT_AVATAR_SESSION *record, int timer) {
  DebugLogWrite(DEBUG_SESSIONTABLE, "%s %d %d", "SessionTableSetTimer",
                record != nullptr ? record->Session : 0, timer);
  if (record == nullptr || timer != SESSION_TIMER_INACTIVITY) return;
  record->TimerStart = TimeNow();
  record->Warned = false;
}

void SessionTableCheckTimers(void) {
  if (EnabledSessionCount == 0) return;
  const int32_t now = TimeNow();
  for (int i = mSessionTable.Low; i < mSessionTable.High; ++i) {
    STRUCT_AVATAR_SESSION *record = mSessionTable.Get(i);
    if (record == nullptr || !record->TerrainEnabled) continue;
    const int32_t elapsed = now - record->TimerStart;
    if (elapsed < mSettings.WarnTime) continue;
    if (elapsed >= mSettings.DisableTime) {
      // A time-out is not the user's doing: "Timed out", not "Disables terrain".
      SessionTableTerrainEnabledSet(record, false);
      TerrainCacheConsoleMessage(record->Session, "%s",
                                 LanguageText(LANG_MESSAGES_DISABLE_MESSAGE));
      ActionLogWrite(ACTIONLOG_ACTION, "Timed out", record->Privilege, record->Name);
    } else if (!record->Warned) {
      record->Warned = true;
      TerrainCacheConsoleMessage(record->Session, "%s in %ds",
                                 LanguageText(LANG_MESSAGES_DISABLE_WARN_MESSAGE),
                                 mSettings.DisableTime - mSettings.WarnTime);
    }
  }
}

void SessionAddToFloodCount(int session) {
  DebugLogWrite(DEBUG_SESSIONTABLE, "%s %d", "SessionAddToFloodCount", session);
  STRUCT_AVATAR_SESSION *record = SessionTableGetSession(session);
  // A flooder's count stays where it is: its lines are dropped until it leaves.
  if (record != nullptr && record->FloodCount >= 0) ++record->FloodCount;
}

void SessionCheckFlooding(int session) {
  DebugLogWrite(DEBUG_SESSIONTABLE, "%s %d", "SessionCheckFlooding", session);
  STRUCT_AVATAR_SESSION *record = SessionTableGetSession(session);
  if (record == nullptr || record->FloodCount <= mSettings.FloodCommands) return;
  TerrainCacheConsoleMessage(session, "%s", LanguageText(LANG_SAFEGUARDS_FLOOD_MESSAGE));
  // The ejection waits for the message; the lines that follow are dropped from now on.
  if (!SessionFloodEjectionRecorded(session)) {
    SESSION_FLOOD_EJECTION *ejection = new SESSION_FLOOD_EJECTION();
    ejection->Session = session;
    mFloodEjections.AddTail(ejection);
  }
  record->FloodCount = SESSION_FLOOD_EJECTED;
}

bool SessionIgnoreFlooding(int session) {
  DebugLogWrite(DEBUG_SESSIONTABLE, "%s %d", "SessionIgnoreFlooding", session);
  const STRUCT_AVATAR_SESSION *record = SessionTableGetSession(session);
  return record != nullptr && record->FloodCount < 0;
}

void SessionFloodClear(void) {
  DebugLogWrite(DEBUG_SESSIONTABLE, "%s", "SessionFloodClear");
  for (int i = mSessionTable.Low; i < mSessionTable.High; ++i) {
    STRUCT_AVATAR_SESSION *record = mSessionTable.Get(i);
    if (record == nullptr) continue;
    if (record->FloodCount > 0) record->FloodCount = 0;
    record->RightsTold = false;
  }
}

void SessionFloodPeriodCheck(void) {
  if (mSettings.FloodPeriod == 0) return;
  const int32_t now = TimeNow();
  if (now - mFloodClearTime < mSettings.FloodPeriod) return;
  mFloodClearTime = now;
  SessionFloodClear();
}

void SessionFloodEjectProcess(void) {
  if (mFloodEjections.Count == 0) return;
  DebugLogWrite(DEBUG_SESSIONTABLE, "%s", "SessionFloodEjectProcess");
  const int32_t now = TimeNow();
  SESSION_FLOOD_EJECTION *next = nullptr;
  for (SESSION_FLOOD_EJECTION *ejection = mFloodEjections.Head; ejection != nullptr;
       ejection = next) {
    next = ejection->next;
    const STRUCT_AVATAR_SESSION *record = SessionTableGetSession(ejection->Session);
    if (record != nullptr) {
      if (SessionMessagesQueued(ejection->Session) || now < ejection->RetryTime) continue;
      if (!SessionFloodEject(record, ejection)) continue;
    }
    mFloodEjections.Remove(ejection);
  }
}

bool SessionTerrainRightsAdmit(STRUCT_AVATAR_SESSION *record) {
  if (SessionHasTerrainRights(record)) return true;
  // One answer a period: a user without rights cannot make the bot queue a reply per line.
  if (!mSettings.RightsNotify || record->RightsTold) return false;
  record->RightsTold = true;
  const char *world = vw_string(VW_WORLD_NAME);
  if (record->Citizen == record->Privilege) {
    TerrainCacheConsoleMessage(record->Session, "You do not have terrain rights in %s.", world);
  } else {
    TerrainCacheConsoleMessage(
        record->Session,
        "You are using the privileges of cit#%d, who does not have terrain rights in %s.",
        record->Privilege, world);
  }
  return false;
}
