// The daemon's command line and the settings check it runs.

#include "main/command_line.h"

#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "config/settings.h"
#include "config/settings_check.h"
#include "main/fatal.h"

// Reduces the arguments to one command and an optional folder, and holds the output and exit
// status of the commands that only print or check. Options are scanned first and what is left is
// judged after, so a stray argument turns even a well-formed option line into MAIN_COMMAND_BAD.
// The check works in the process's current directory, which is why the folder is entered before
// any settings are looked at.
MAIN_OPTIONS MainCommandLineParse(int argc, char **argv) {
  static const struct option kOptions[] = {
      {"check", no_argument, nullptr, 'c'},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  MAIN_OPTIONS options;
  // The process title is written over the arguments later: getopt must not reorder them.
  optind = 1;
  int option;
  // The "+" ends the scan at the first non-option: "--check dir --help" leaves two arguments, so
  // it is refused rather than showing help.
  while ((option = getopt_long(argc, argv, "+hV", kOptions, nullptr)) != -1) {
    switch (option) {
      // Scanning goes on after this one, so "--check --help" ends as help.
      case 'c': options.Command = MAIN_COMMAND_CHECK; break;
      case 'h': options.Command = MAIN_COMMAND_HELP; return options;
      case 'V': options.Command = MAIN_COMMAND_VERSION; return options;
      default: options.Command = MAIN_COMMAND_BAD; return options;
    }
  }
  const int rest = argc - optind;
  if (options.Command == MAIN_COMMAND_CHECK && rest <= 1) {
    options.Folder = rest == 1 ? argv[optind] : nullptr;
  } else if (rest > 0) {
    fprintf(stderr, "%s: unexpected argument '%s'\n", program_invocation_short_name, argv[optind]);
    options.Command = MAIN_COMMAND_BAD;
  }
  return options;
}

void MainUsagePrint(FILE *out) {
  fputs("usage: tolvane                    start the bot for the world set up in this folder\n"
        "       tolvane --check [FOLDER]   check the folder's tolvane.xml and language file\n"
        "       tolvane --help | --version\n"
        "The folder holds tolvane.xml (see tolvane.xml(5)); tolvane(8) tells how to set one up.\n"
        "--check exits 0 when the bot would run with the files, 78 when it would not.\n",
        out);
}

void MainVersionPrint(void) { printf("tolvane (Tolvane Terrain Manager) %s\n", TOLVANE_VERSION); }

int MainCheckRun(const char *folder) {
  // SettingsCheck takes no path, so this must come first; the directory is not restored
  // afterwards. Null checks the current one.
  if (folder != nullptr && chdir(folder) != 0) {
    fprintf(stderr, "tolvane --check: cannot enter %s: %s\n", folder, strerror(errno));
    return FATAL_EXIT_SETTINGS;
  }
  const std::vector<SETTINGS_FINDING> findings = SettingsCheck();
  int errors = 0;
  for (const SETTINGS_FINDING &finding : findings) {
    puts(finding.Text.c_str());
    if (finding.Level == SETTINGS_FINDING_ERROR) errors++;
  }
  const bool passes = SettingsCheckPasses(findings, false);
  // Every finding that is not an error counts as a warning: three findings with one error print "1
  // error, 2 warnings".
  const int warnings = static_cast<int>(findings.size()) - errors;
  printf("%s: %d error%s, %d warning%s: the bot %s\n", SETTINGS_FILE, errors, errors == 1 ? "" : "s",
         warnings, warnings == 1 ? "" : "s", passes ? "would run" : "would not run");
  return passes ? 0 : FATAL_EXIT_SETTINGS;
}
