/*
 * settings_check.h - the check of the settings and language files: what an operator runs before a
 * start or a reload (tolvane --check), and what start-up and every reload run first.
 *
 * Reads "tolvane.xml" in the working directory (with its imports) and the language file it names
 * into stores of its own and changes nothing of the bot's state. Reports every problem with its
 * file and, where the file gives it, its line. Errors are what the bot cannot run with: XML that
 * cannot be read, a missing file, a value of the wrong type, an integer outside what the bot can
 * use (the ranges are a table keyed by section and key in settings_check.cpp; a key without a
 * row takes any value), an inverted texture range, a WarnTime at or past DisableTime, an empty
 * login. Warnings are what the bot ignores: unknown sections and keys, each named with the
 * nearest known one. The known keys are those SettingsKeysVisit gives, so a row added to the
 * settings table is known here at once. Main thread only.
 */
#ifndef TOLVANE_CONFIG_SETTINGS_CHECK_H
#define TOLVANE_CONFIG_SETTINGS_CHECK_H

#include <string>
#include <vector>

enum SETTINGS_FINDING_LEVEL { SETTINGS_FINDING_WARNING, SETTINGS_FINDING_ERROR };

// One problem, in words that name the file and line: "Settings file tolvane.xml line 12: ...".
// It never quotes a text value, so it cannot carry the privilege password.
struct SETTINGS_FINDING {
  SETTINGS_FINDING_LEVEL Level;
  std::string Text;
  // About the "Login" section alone, which a running bot never reads again (its connection
  // keeps what start-up read): it stops a start, not a reload.
  bool Login;
};

// Every problem of the two files, in the order met: the settings file's, then the language
// file's. Empty when there is none.
std::vector<SETTINGS_FINDING> SettingsCheck(void);

// Whether the bot can run with files that gave these findings: none is an error (for a running
// bot, none but a login error).
bool SettingsCheckPasses(const std::vector<SETTINGS_FINDING> &findings, bool running);

#endif
