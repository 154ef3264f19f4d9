/*
 * notify.h - telling systemd how the bot is: readiness, a status line, the watchdog, reloads.
 *
 * Active only when the service manager gave a notification socket (NOTIFY_SOCKET) at start-up: a
 * hand-started daemon sends nothing and pays one test per call. READY=1 goes out once, on the
 * first turn in the world; STATUS= is a one-line summary (users editing, markers, queues,
 * requests awaiting results), sent when it changed, at most once a second; WATCHDOG=1 at half the
 * interval the manager asks for (WATCHDOG_USEC), never more often. Owns that state. Main thread
 * only.
 */
#ifndef TOLVANE_MAIN_NOTIFY_H
#define TOLVANE_MAIN_NOTIFY_H

// Reads the manager's socket and watchdog interval from the environment. Start-up, once.
void NotifyInit(void);

// Whether a service manager listens: the daemon then stays its main process instead of forking.
bool NotifyActive(void);

// From every main-loop turn: READY=1 on the first turn in the world, the status line and the
// watchdog when they are due.
void NotifyTurn(void);

// Around a reload of the settings: RELOADING=1 (with the monotonic time the manager wants), then
// READY=1 and the status line again.
void NotifyReloading(void);
void NotifyReloaded(void);

// The stop has begun.
void NotifyStopping(void);

#endif
