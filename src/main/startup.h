/*
 * startup.h - the daemon's start-up: from the process title to the installed signal handlers.
 *
 * Runs the start-up steps in their fixed order: title, fresh debug log, SDK, settings, then the
 * way into the world (session table, instance, login, terrain handlers, world, cell store), then
 * detaching and signals. May call every module's start-up entry point and the SDK. A failing SDK
 * step ends the process (FatalSdkError) with the SDK's reason code as status; the console texts
 * are printed before detaching.
 */
#ifndef TOLVANE_MAIN_STARTUP_H
#define TOLVANE_MAIN_STARTUP_H

// Starts the bot; returns 0 in the detached child, ready for the main loop, or vw_init's reason
// code when the SDK could not be initialised (nothing else has been started then).
int MainStartUp(int argc, char **argv, char **envp);

// From the session table to the empty cell store: creates the instance for the universe in
// mLoginSettings, logs in, installs the terrain handlers, enters the world and reads its size.
// The record's privilege password is wiped once the SDK has it. Needs vw_init. Returns only when
// every step succeeded.
void MainWorldEnter(void);

#endif
