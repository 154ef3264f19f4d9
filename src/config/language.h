/*
 * language.h - the language file and the message table.
 *
 * Owns MessageTable: every text the bot sends to users and every command word users type, 71
 * rows addressed by section and key, read directly by the sending modules through the LANG_*
 * row numbers (LanguageText). LanguageFileLoad fills it from the file the settings name
 * (LanguageFilename); it runs inside SettingsLoad, so at start-up and on every SIGHUP.
 * A file without version 3 under "tolvane" or without a "commands" section (or one that cannot
 * be read) is refused: the result says so, the table stays as it was, and the caller decides
 * what the refusal costs. A missing entry, or one of
 * another type than string, reads as "|"; texts are cut to 255 characters. The texts are never
 * used as formats: senders pass them as "%s" arguments.
 */
#ifndef TOLVANE_CONFIG_LANGUAGE_H
#define TOLVANE_CONFIG_LANGUAGE_H

// Row numbers of MessageTable, in table order.
enum LANGUAGE_TEXT {
  // "help"
  LANG_HELP_MESSAGE,
  // "errors"
  LANG_ERRORS_OBJECT_RESULT_ERROR,
  LANG_ERRORS_CONFUSED_CHAT_MESSAGE,
  LANG_ERRORS_SPECIFY_PREFIX_ERROR,
  LANG_ERRORS_SPECIFY_PREFIX_ERROR_2,
  LANG_ERRORS_MESSAGE_TOO_LONG_ERROR,
  LANG_ERRORS_INVALID_CITNAME_MESSAGE,
  LANG_ERRORS_SEED_BUILDING_ERROR,
  LANG_ERRORS_SEED_ENCROACHMENT_ERROR,
  LANG_ERRORS_AWAITING_QUERY_ERROR,
  LANG_ERRORS_INVALID_COMMAND_ERROR,
  LANG_ERRORS_BOT_ERROR,
  LANG_ERRORS_TOURIST_ERROR,
  LANG_ERRORS_INVALID_CLICKMODE,
  LANG_ERRORS_TEXTURE_ERROR,
  // "messages"
  LANG_MESSAGES_ENABLE_MESSAGE,
  LANG_MESSAGES_DISABLE_MESSAGE,
  LANG_MESSAGES_DISABLE_WARN_MESSAGE,
  LANG_MESSAGES_NOT_ENABLED_MESSAGE,
  LANG_MESSAGES_NO_ED_MESSAGE,
  LANG_MESSAGES_CLICK_NO_ED_MESSAGE,
  LANG_MESSAGES_ALWAYS_ENABLED_MESSAGE,
  LANG_MESSAGES_SHOW_HIDE_FINISHED_MESSAGE,
  LANG_MESSAGES_DELETE_FINISHED_MESSAGE,
  LANG_MESSAGES_DETACH_FINISHED_MESSAGE,
  LANG_MESSAGES_TEXTURE_FINISHED_MESSAGE,
  LANG_MESSAGES_CLICK_HIDE_MESSAGE,
  LANG_MESSAGES_CLICK_SHOW_MESSAGE,
  LANG_MESSAGES_CLICK_DELETE_MESSAGE,
  LANG_MESSAGES_CLICK_DETACH_MESSAGE,
  LANG_MESSAGES_CELLS_PROCESSED_MESSAGE,
  LANG_MESSAGES_NO_CELLS_MESSAGE,
  LANG_MESSAGES_WAIT_FOR_OBJECTS_MESSAGE,
  LANG_MESSAGES_SECTOR_PROCESSED_MESSAGE,
  LANG_MESSAGES_OFFLINE_MESSAGE,
  LANG_MESSAGES_ONLINE_ENABLED_MESSAGE,
  LANG_MESSAGES_FEATURES_ARE_MESSAGE,
  LANG_MESSAGES_ONLINE_SAY_MESSAGE,
  LANG_MESSAGES_EDIT_MESSAGE,
  LANG_MESSAGES_VERSION_MESSAGE,
  LANG_MESSAGES_VERSION_SDK_MESSAGE,
  LANG_MESSAGES_NEW_MARKER_SEED_MESSAGE,
  LANG_MESSAGES_NEW_MARKER_SEED_AS_MESSAGE,
  LANG_MESSAGES_CLICKMODE_MESSAGE,
  // "safeguards"
  LANG_SAFEGUARDS_FLOOD_MESSAGE,
  LANG_SAFEGUARDS_ALL_MESSAGE,
  LANG_SAFEGUARDS_NO_ALL_MESSAGE,
  LANG_SAFEGUARDS_ALL_LIMIT_MESSAGE,
  // "phrases"
  LANG_PHRASES_MARKERS,
  LANG_PHRASES_CELLS,
  LANG_PHRASES_EXTENTS,
  LANG_PHRASES_EXTENTS_TO,
  LANG_PHRASES_PERCENT_QUERIED,
  LANG_PHRASES_OFFLINE,
  LANG_PHRASES_CITIZEN,
  LANG_PHRASES_USERS,
  // "commands"
  LANG_COMMANDS_BEGIN,
  LANG_COMMANDS_END,
  LANG_COMMANDS_SHOW,
  LANG_COMMANDS_HIDE,
  LANG_COMMANDS_DELETE,
  LANG_COMMANDS_DETACH,
  LANG_COMMANDS_SEED,
  LANG_COMMANDS_TEXTURE,
  LANG_COMMANDS_CLICKMODE,
  LANG_COMMANDS_STATS,
  LANG_COMMANDS_VERSION,
  LANG_COMMANDS_SESSIONS,
  LANG_COMMANDS_HELP,
  LANG_COMMANDS_ALL,
  LANG_COMMANDS_ED,
  // Rollback and the jobs resumed after a restart: "commands", then "rollback"
  LANG_COMMANDS_ROLLBACK,
  LANG_ROLLBACK_USAGE_ERROR,
  LANG_ROLLBACK_TIME_ERROR,
  LANG_ROLLBACK_UNAVAILABLE_MESSAGE,
  LANG_ROLLBACK_NOTHING_MESSAGE,
  LANG_ROLLBACK_PREVIEW_MESSAGE,
  LANG_ROLLBACK_CHANGES,
  LANG_ROLLBACK_CORNERS,
  LANG_ROLLBACK_TO,
  LANG_ROLLBACK_SKIPPED,
  LANG_ROLLBACK_CONFIRM_MESSAGE,
  LANG_ROLLBACK_STARTED_MESSAGE,
  LANG_ROLLBACK_RESUMED_MESSAGE,
  LANG_TEXT_COUNT // 84; the table's closing row
};

// One row: its text buffer (256 bytes, at most 255 characters, empty until the first load) and
// where it stands in the language file. The closing row has no buffer.
struct MESSAGE_TABLE_ROW {
  char *Text;
  const char *Section;
  const char *Key;
};

extern MESSAGE_TABLE_ROW MessageTable[LANG_TEXT_COUNT + 1];

// The prefix every command line starts with ("t:"); fixed, not a text of the language file, though
// the state message names it to users.
extern const char *const kChatCommandPrefix;

// Size of every row's text buffer.
enum { LANGUAGE_TEXT_SIZE = 256 };

// The text of a row.
inline const char *LanguageText(LANGUAGE_TEXT row) { return MessageTable[row].Text; }

// Reads the language file filename into MessageTable (see above); false when the file was
// refused and the table left unchanged.
bool LanguageFileLoad(const char *filename);

class XmlConfigFile;

// Why a loaded language store cannot be used ("no version 3 in section tolvane", "no commands
// section"), or none when it can: the one test of LanguageFileLoad and the settings check.
const char *LanguageStoreFault(const XmlConfigFile &store);

#endif
