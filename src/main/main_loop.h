/*
 * main_loop.h - the main loop and the shutdown that follows it.
 *
 * Owns the login record. Each turn tests the stop flag, then the reload flag (a reload takes a turn
 * of its own), else ticks: waits 50 ms in the SDK, where every event handler runs, and only while
 * the bot is in its world (WorldState, terrain/world_events.h) does the periodic work. Main thread
 * only.
 */
#ifndef TOLVANE_MAIN_MAIN_LOOP_H
#define TOLVANE_MAIN_MAIN_LOOP_H

#include "config/settings.h"

// Filled at start-up and again by every settings reload; the connection keeps what start-up read.
// Its privilege password is wiped as soon as it has been handed to the SDK, and after every
// reload, since nothing reads it again.
extern LoginSettings mLoginSettings;

// Wipes the privilege password in mLoginSettings.
void LoginPasswordClear(void);

// Checks the settings and language files (SettingsCheck), writes every finding to the action log
// (an error as an Error, a warning as a Message; a running bot's skip the login, which it never
// reads again) and, when console is set, one line each to standard error;
// then SettingsLoad into login, unless a running bot's check found an error (SETTINGS_REFUSED:
// nothing changed). At start-up the file is loaded all the same, so that its Logging section
// names the action log of the findings, but an error still gives SETTINGS_REFUSED. A language
// file the load refuses after a clean check is fatal (FatalError "Invalid language file": the
// SDK is shut down, and the caller decides whether the process ends).
SETTINGS_VERDICT MainSettingsLoad(LoginSettings &login, bool console);

// One tick: vw_wait(50), then, if connected, the periodic work (stale requests sent again, the
// query queue, the command queue) and up to 100 outgoing messages.
void MainLoopTick(void);

// One turn of the loop. False when a stop was requested (nothing else is done then); otherwise
// reloads the settings if that was requested (logging "Settings reloaded", or an Error saying
// the settings in force stay), or ticks, and returns true. A language-file error
// during the reload ends the process with status 1: the SDK has been shut down by then.
bool MainLoopStep(void);

// Turns until a stop is requested.
void MainLoopRun(void);

// Takes the terrain cache offline (announced, drained), empties the session table, drains the
// outgoing queue in 1000 ms waits (at least one; none begun 6 s or more after the stop began,
// what is left then is dropped) and shuts the SDK down. Returns the exit status, 0.
int MainShutdown(void);

#endif
