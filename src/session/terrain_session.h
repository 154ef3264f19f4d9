/*
 * terrain_session.h - terrain editing per session: the inactivity timer of a user who edits.
 *
 * Works on the records of the session table (session_table.h) and owns no state of its own. The
 * timer is restarted by activity: a command that ran, a marker built or deleted. May call the
 * clock and the debug log. Main thread only.
 */
#ifndef TOLVANE_SESSION_TERRAIN_SESSION_H
#define TOLVANE_SESSION_TERRAIN_SESSION_H

#include "session/session_table.h"

// Timer selector of the inactivity timer, the only one there is.
enum { SESSION_TIMER_INACTIVITY = 0 };

// Restarts the record's inactivity timer (TimerStart now, not warned) for selector 0; any other
// selector, or no record, changes nothing.
void SessionTableSetTimer(STRUCT_AVATAR_SESSION *record, int timer);

#endif
