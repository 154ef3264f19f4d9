/*
 * command_line.h - the daemon's command line: what to do, read before anything is touched.
 *
 * tolvane                    start the bot for the folder it runs in
 * tolvane --check [FOLDER]   check FOLDER's settings and language files (default: this folder)
 * tolvane --help | -h        the usage, on standard output
 * tolvane --version | -V     the version, on standard output
 * Anything else is a usage error. Parsing touches no file; only MainCheckRun reads any.
 */
#ifndef TOLVANE_MAIN_COMMAND_LINE_H
#define TOLVANE_MAIN_COMMAND_LINE_H

#include <cstdio>

enum MAIN_COMMAND { MAIN_COMMAND_RUN, MAIN_COMMAND_CHECK, MAIN_COMMAND_HELP, MAIN_COMMAND_VERSION,
                    MAIN_COMMAND_BAD };

struct MAIN_OPTIONS {
  MAIN_COMMAND Command = MAIN_COMMAND_RUN;
  const char *Folder = nullptr;  // --check's folder; none for the working directory
};

// Reads the arguments with getopt_long; a bad one gives MAIN_COMMAND_BAD after getopt's own line
// on standard error, or one of ours.
MAIN_OPTIONS MainCommandLineParse(int argc, char **argv);

// Prints the usage to out.
void MainUsagePrint(FILE *out);

// Prints the version line: "tolvane (Tolvane Terrain Manager) VERSION".
void MainVersionPrint(void);

// Runs --check: enters the folder, prints every finding and a closing line, and returns 0 when
// the bot would run with the files, else FATAL_EXIT_SETTINGS.
int MainCheckRun(const char *folder);

#endif
