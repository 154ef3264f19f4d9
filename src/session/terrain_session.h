/*
 * terrain_session.h - terrain editing per session: enablement, the inactivity timers, flood
 * control and the terrain-rights test of a user's command or click.
 *
 * Works on the records of the session table (session_table.h), switching editing through
 * SessionTableTerrainEnabledSet. Owns the flood ejections waiting for their message to go out and the time of the last flood clear. The
 * timer is restarted by activity: a command that ran, a marker built or deleted. A user who floods
 * is told so, and ejected only once the outgoing queue holds no message for that session any more,
 * so the flood message reaches the user first; the count drops to -1000 at once and stays there, no
 * flood clear lifting it, so every line the user sends is dropped until the user leaves. A refused
 * ejection is tried again on later ticks, at growing intervals. Main thread only.
 */
#ifndef TOLVANE_SESSION_TERRAIN_SESSION_H
#define TOLVANE_SESSION_TERRAIN_SESSION_H

#include <cstdint>

#include "session/session_table.h"
#include "util/linked_list.h"

// Timer selector of the inactivity timer, the only one there is.
enum { SESSION_TIMER_INACTIVITY = 0 };

// The flood count of a user found flooding, kept until the record goes: its lines are dropped.
enum { SESSION_FLOOD_EJECTED = -1000 };

// A flood ejection waiting for the flood message to go out, or for its next attempt after a
// refusal; an element of mFloodEjections.
struct SESSION_FLOOD_EJECTION {
  SESSION_FLOOD_EJECTION *next;
  SESSION_FLOOD_EJECTION *prev;
  int32_t Session;
  int32_t Refusals;   // attempts the world refused
  int32_t RetryTime;  // TimeNow before which no further attempt is made
};

// Recorded ejections, oldest first, each session at most once.
extern LinkedList<SESSION_FLOOD_EJECTION> mFloodEjections;
// TimeNow of the last periodic flood clear; 0 before the first.
extern int32_t mFloodClearTime;

// Switches terrain editing on or off for the record; true when its state changed. Bots and
// tourists are refused (both ways) while BotUse or TouristUse forbids them, and told so; no
// record is refused with an Error entry. The timer is not touched, and no cell is queried
// (TerrainAvatarEnable does both switch and query).
bool SessionTableEnableTerrain(STRUCT_AVATAR_SESSION *record, bool enable);

// Restarts the record's inactivity timer (TimerStart now, not warned) for selector 0; any other
// selector, or no record, changes nothing.
void SessionTableSetTimer(STRUCT_AVATAR_SESSION *record, int timer);

// The tick's sweep: warns once after WarnTime without activity and disables after DisableTime.
// Costs one test while no one edits.
void SessionTableCheckTimers(void);

// Flood control of one command line, called in this order for the speaker's session number
// before anything else is done with the line: count it, eject the user when the count exceeds
// FloodCommands, and drop the line while the count is negative (true). A negative count is not
// counted on.
void SessionAddToFloodCount(int session);
void SessionCheckFlooding(int session);
bool SessionIgnoreFlooding(int session);

// Every record's flood count back to 0 (a flooder's stays), and every user may be told once more
// of lacking rights.
void SessionFloodClear(void);

// The tick's flood period: SessionFloodClear every FloodPeriod seconds; 0 never clears.
void SessionFloodPeriodCheck(void);

// The tick's ejections, after MessageQueueProcess: ejects every recorded flooder for
// FloodEjectDuration seconds whose messages have all gone out. One that left meanwhile is
// forgotten; one the world refuses stays recorded and is tried again 1, 2, 4, ... seconds later
// (at most SESSION_EJECT_RETRY_MOST seconds apart). Costs one test while none is recorded.
enum { SESSION_EJECT_RETRY_MOST = 60 };
void SessionFloodEjectProcess(void);

// True when the user may edit terrain (session_table.h's SessionHasTerrainRights). Otherwise,
// with RightsNotify on, tells the user why, at most once between two flood clears: under the
// user's own citizen, or under another's privileges.
bool SessionTerrainRightsAdmit(STRUCT_AVATAR_SESSION *record);

#endif
