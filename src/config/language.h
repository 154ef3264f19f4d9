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
 *
 * The texts added since (undo, redo, who, rollback, and what comes after them) are a second
 * table, MessageExtraTable, with English defaults compiled in: a language file made for the 71
 * rows above still works, each missing extra key reads as its default, and LanguageFallbackKeys names those keys so the caller
 * can log them once.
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
  LANG_TEXT_COUNT // 71; the table's closing row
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

// Rows of MessageExtraTable, in table order.
enum LANGUAGE_EXTRA_TEXT {
  LANG_X_COMMANDS_UNDO,
  LANG_X_COMMANDS_REDO,
  LANG_X_COMMANDS_WHO,
  LANG_X_MESSAGES_UNDO_MESSAGE,
  LANG_X_MESSAGES_REDO_MESSAGE,
  LANG_X_MESSAGES_UNDO_FINISHED_MESSAGE,
  LANG_X_MESSAGES_REDO_FINISHED_MESSAGE,
  LANG_X_MESSAGES_NOTHING_TO_UNDO_MESSAGE,
  LANG_X_MESSAGES_NOTHING_TO_REDO_MESSAGE,
  LANG_X_MESSAGES_WHO_MESSAGE,
  LANG_X_MESSAGES_WHO_NONE_MESSAGE,
  LANG_X_ERRORS_HISTORY_UNAVAILABLE_ERROR,
  LANG_X_PHRASES_SKIPPED,
  LANG_X_PHRASES_CHANGE_KINDS,
  LANG_X_COMMANDS_ROLLBACK,
  LANG_X_ROLLBACK_USAGE_ERROR,
  LANG_X_ROLLBACK_TIME_ERROR,
  LANG_X_ROLLBACK_UNAVAILABLE_MESSAGE,
  LANG_X_ROLLBACK_NOTHING_MESSAGE,
  LANG_X_ROLLBACK_PREVIEW_MESSAGE,
  LANG_X_ROLLBACK_CHANGES,
  LANG_X_ROLLBACK_CORNERS,
  LANG_X_ROLLBACK_TO,
  LANG_X_ROLLBACK_SKIPPED,
  LANG_X_ROLLBACK_CONFIRM_MESSAGE,
  LANG_X_ROLLBACK_STARTED_MESSAGE,
  LANG_X_ROLLBACK_RESUMED_MESSAGE,
  LANG_X_ROLLBACK_FINISHED_MESSAGE,
  LANG_X_COMMANDS_RAISE,
  LANG_X_COMMANDS_LOWER,
  LANG_X_COMMANDS_FLATTEN,
  LANG_X_COMMANDS_SMOOTH,
  LANG_X_SHAPE_USAGE_ERROR,
  LANG_X_SHAPE_FINISHED_MESSAGE,
  // Builders' tools: progress, the whole world read first, help per command, where.
  LANG_X_MESSAGES_PROGRESS_MESSAGE,
  LANG_X_MESSAGES_LEARN_FIRST_MESSAGE,
  LANG_X_COMMANDS_WHERE,
  LANG_X_WHERE_UNKNOWN_MESSAGE,
  LANG_X_WHERE_MARKER_MESSAGE,
  LANG_X_WHERE_EMPTY_MESSAGE,
  LANG_X_WHERE_TEXTURE,
  LANG_X_WHERE_HOLE,
  LANG_X_WHERE_VISIBLE,
  LANG_X_WHERE_HIDDEN,
  LANG_X_HELP_UNKNOWN_MESSAGE,
  LANG_X_HELP_BEGIN,
  LANG_X_HELP_END,
  LANG_X_HELP_SHOW,
  LANG_X_HELP_HIDE,
  LANG_X_HELP_DELETE,
  LANG_X_HELP_DETACH,
  LANG_X_HELP_SEED,
  LANG_X_HELP_TEXTURE,
  LANG_X_HELP_CLICKMODE,
  LANG_X_HELP_STATS,
  LANG_X_HELP_VERSION,
  LANG_X_HELP_SESSIONS,
  LANG_X_HELP_HELP,
  LANG_X_HELP_UNDO,
  LANG_X_HELP_REDO,
  LANG_X_HELP_WHO,
  LANG_X_HELP_ROLLBACK,
  LANG_X_HELP_WHERE,
  LANG_X_HELP_RAISE,
  LANG_X_HELP_LOWER,
  LANG_X_HELP_FLATTEN,
  LANG_X_HELP_SMOOTH,
  LANG_EXTRA_COUNT  // the table's closing row
};

// One extra row: a row as above and the English text it reads as when the file lacks its key.
struct MESSAGE_EXTRA_ROW {
  char *Text;
  const char *Section;
  const char *Key;
  const char *Default;
};

extern MESSAGE_EXTRA_ROW MessageExtraTable[LANG_EXTRA_COUNT + 1];

inline const char *LanguageText(LANGUAGE_EXTRA_TEXT row) { return MessageExtraTable[row].Text; }

// The extra keys the last accepted load took from their defaults, as "section/key" separated by
// blanks; empty when the file had them all.
const char *LanguageFallbackKeys(void);

// Reads the language file filename into MessageTable (see above); false when the file was
// refused and the table left unchanged.
bool LanguageFileLoad(const char *filename);

class XmlConfigFile;

// Why a loaded language store cannot be used ("no version 3 in section tolvane", "no commands
// section"), or none when it can: the one test of LanguageFileLoad and the settings check.
const char *LanguageStoreFault(const XmlConfigFile &store);

#endif
