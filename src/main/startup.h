/*
 * startup.h - the daemon's start-up: from the process title to the installed signal handlers.
 *
 * Runs the start-up steps in their fixed order: title, SIGXFSZ ignored, the PID file's lock, fresh
 * debug log, SDK, settings, the check of the log files, then the way into the world (session table,
 * instance, login, terrain handlers, world, cell store), then detaching and signals. A failing SDK
 * step ends the process (FatalSdkError) with the SDK's reason code as status; the console texts are
 * printed before detaching, each reason code with its words.
 */
#ifndef TOLVANE_MAIN_STARTUP_H
#define TOLVANE_MAIN_STARTUP_H

// Starts the bot; returns 0 in the detached child (under a service manager, in the process
// itself), ready for the main loop, once the action log has the line "Terrain Manager is ONLINE
// (Tolvane VERSION, world WORLD)". A start that stops before it connects returns its exit
// status, after its lines on standard error (standard output for vw_init):
// FATAL_EXIT_ALREADY_RUNNING, FATAL_EXIT_PID_FILE, FATAL_EXIT_SETTINGS (each finding of the
// settings check, one line each), or vw_init's reason code; its PID file is removed by then, if
// it made one.
int MainStartUp(int argc, char **argv, char **envp);

// From the session table to the empty cell store: creates the instance for the universe in
// mLoginSettings, logs in, installs the terrain handlers, enters the world and reads its size.
// The record's privilege password is wiped once the SDK has it. Needs vw_init. Returns only when
// every step succeeded.
void MainWorldEnter(void);

#endif
