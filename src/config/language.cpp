/*
 * Holds every text the bot says and every command word it knows, in fixed buffers filled from an
 * XML language file. Two tables tie each buffer to a section and key: the main rows have no text
 * of their own to fall back on, while the extra rows carry an English default. LanguageFileLoad
 * reads the file into a local store, has LanguageStoreFault judge it, and only then copies into
 * the buffers, so a refused file changes nothing. Extra rows that took their default are listed
 * for LanguageFallbackKeys. Until a first good load the texts are empty.
 */
#include "config/language.h"

#include <cstdio>

#include "config/xml_config_file.h"
#include "util/str.h"

// The usage and help defaults below spell "t:" out in their text, as a language file may too, so
// changing the prefix here does not change what they tell the user to type.
const char *const kChatCommandPrefix = "t:";

// Text storage of the rows, in row order.
static char mMessageTexts[LANG_TEXT_COUNT][LANGUAGE_TEXT_SIZE];

// Each row names its buffer by the text's id and gives the section and key to read it from. The
// command words are rows like any other: the click mode command, for one, compares what the user
// typed with the loaded text, so a translated file changes what has to be typed. The last row's
// null Text ends the loading loop, which is why the array has one element more than there are ids.
// A new text needs its id and its row together; an id without a row keeps an empty buffer.
MESSAGE_TABLE_ROW MessageTable[LANG_TEXT_COUNT + 1] = {
    {mMessageTexts[LANG_HELP_MESSAGE], "help", "message"},
    {mMessageTexts[LANG_ERRORS_OBJECT_RESULT_ERROR], "errors", "object_result_error"},
    {mMessageTexts[LANG_ERRORS_CONFUSED_CHAT_MESSAGE], "errors", "confused_chat_message"},
    {mMessageTexts[LANG_ERRORS_SPECIFY_PREFIX_ERROR], "errors", "specify_prefix_error"},
    {mMessageTexts[LANG_ERRORS_SPECIFY_PREFIX_ERROR_2], "errors", "specify_prefix_error_2"},
    {mMessageTexts[LANG_ERRORS_MESSAGE_TOO_LONG_ERROR], "errors", "message_too_long_error"},
    {mMessageTexts[LANG_ERRORS_INVALID_CITNAME_MESSAGE], "errors", "invalid_citname_message"},
    {mMessageTexts[LANG_ERRORS_SEED_BUILDING_ERROR], "errors", "seed_building_error"},
    {mMessageTexts[LANG_ERRORS_SEED_ENCROACHMENT_ERROR], "errors", "seed_encroachment_error"},
    {mMessageTexts[LANG_ERRORS_AWAITING_QUERY_ERROR], "errors", "awaiting_query_error"},
    {mMessageTexts[LANG_ERRORS_INVALID_COMMAND_ERROR], "errors", "invalid_command_error"},
    {mMessageTexts[LANG_ERRORS_BOT_ERROR], "errors", "bot_error"},
    {mMessageTexts[LANG_ERRORS_TOURIST_ERROR], "errors", "tourist_error"},
    {mMessageTexts[LANG_ERRORS_INVALID_CLICKMODE], "errors", "invalid_clickmode"},
    {mMessageTexts[LANG_ERRORS_TEXTURE_ERROR], "errors", "texture_error"},
    {mMessageTexts[LANG_MESSAGES_ENABLE_MESSAGE], "messages", "enable_message"},
    {mMessageTexts[LANG_MESSAGES_DISABLE_MESSAGE], "messages", "disable_message"},
    {mMessageTexts[LANG_MESSAGES_DISABLE_WARN_MESSAGE], "messages", "disable_warn_message"},
    {mMessageTexts[LANG_MESSAGES_NOT_ENABLED_MESSAGE], "messages", "not_enabled_message"},
    {mMessageTexts[LANG_MESSAGES_NO_ED_MESSAGE], "messages", "no_ed_message"},
    {mMessageTexts[LANG_MESSAGES_CLICK_NO_ED_MESSAGE], "messages", "click_no_ed_message"},
    {mMessageTexts[LANG_MESSAGES_ALWAYS_ENABLED_MESSAGE], "messages", "always_enabled_message"},
    {mMessageTexts[LANG_MESSAGES_SHOW_HIDE_FINISHED_MESSAGE], "messages", "show_hide_finished_message"},
    {mMessageTexts[LANG_MESSAGES_DELETE_FINISHED_MESSAGE], "messages", "delete_finished_message"},
    {mMessageTexts[LANG_MESSAGES_DETACH_FINISHED_MESSAGE], "messages", "detach_finished_message"},
    {mMessageTexts[LANG_MESSAGES_TEXTURE_FINISHED_MESSAGE], "messages", "texture_finished_message"},
    {mMessageTexts[LANG_MESSAGES_CLICK_HIDE_MESSAGE], "messages", "click_hide_message"},
    {mMessageTexts[LANG_MESSAGES_CLICK_SHOW_MESSAGE], "messages", "click_show_message"},
    {mMessageTexts[LANG_MESSAGES_CLICK_DELETE_MESSAGE], "messages", "click_delete_message"},
    {mMessageTexts[LANG_MESSAGES_CLICK_DETACH_MESSAGE], "messages", "click_detach_message"},
    {mMessageTexts[LANG_MESSAGES_CELLS_PROCESSED_MESSAGE], "messages", "cells_processed_message"},
    {mMessageTexts[LANG_MESSAGES_NO_CELLS_MESSAGE], "messages", "no_cells_message"},
    {mMessageTexts[LANG_MESSAGES_WAIT_FOR_OBJECTS_MESSAGE], "messages", "wait_for_objects_message"},
    {mMessageTexts[LANG_MESSAGES_SECTOR_PROCESSED_MESSAGE], "messages", "sector_processed_message"},
    {mMessageTexts[LANG_MESSAGES_OFFLINE_MESSAGE], "messages", "offline_message"},
    {mMessageTexts[LANG_MESSAGES_ONLINE_ENABLED_MESSAGE], "messages", "online_enabled_message"},
    {mMessageTexts[LANG_MESSAGES_FEATURES_ARE_MESSAGE], "messages", "features_are_message"},
    {mMessageTexts[LANG_MESSAGES_ONLINE_SAY_MESSAGE], "messages", "online_say_message"},
    {mMessageTexts[LANG_MESSAGES_EDIT_MESSAGE], "messages", "edit_message"},
    {mMessageTexts[LANG_MESSAGES_VERSION_MESSAGE], "messages", "version_message"},
    {mMessageTexts[LANG_MESSAGES_VERSION_SDK_MESSAGE], "messages", "version_sdk_message"},
    {mMessageTexts[LANG_MESSAGES_NEW_MARKER_SEED_MESSAGE], "messages", "new_marker_seed_message"},
    {mMessageTexts[LANG_MESSAGES_NEW_MARKER_SEED_AS_MESSAGE], "messages", "new_marker_seed_as_message"},
    {mMessageTexts[LANG_MESSAGES_CLICKMODE_MESSAGE], "messages", "clickmode_message"},
    {mMessageTexts[LANG_SAFEGUARDS_FLOOD_MESSAGE], "safeguards", "flood_message"},
    {mMessageTexts[LANG_SAFEGUARDS_ALL_MESSAGE], "safeguards", "all_message"},
    {mMessageTexts[LANG_SAFEGUARDS_NO_ALL_MESSAGE], "safeguards", "no_all_message"},
    {mMessageTexts[LANG_SAFEGUARDS_ALL_LIMIT_MESSAGE], "safeguards", "all_limit_message"},
    {mMessageTexts[LANG_PHRASES_MARKERS], "phrases", "markers"},
    {mMessageTexts[LANG_PHRASES_CELLS], "phrases", "cells"},
    {mMessageTexts[LANG_PHRASES_EXTENTS], "phrases", "extents"},
    {mMessageTexts[LANG_PHRASES_EXTENTS_TO], "phrases", "extents_to"},
    {mMessageTexts[LANG_PHRASES_PERCENT_QUERIED], "phrases", "percent_queried"},
    {mMessageTexts[LANG_PHRASES_OFFLINE], "phrases", "offline"},
    {mMessageTexts[LANG_PHRASES_CITIZEN], "phrases", "citizen"},
    {mMessageTexts[LANG_PHRASES_USERS], "phrases", "users"},
    {mMessageTexts[LANG_COMMANDS_BEGIN], "commands", "begin"},
    {mMessageTexts[LANG_COMMANDS_END], "commands", "end"},
    {mMessageTexts[LANG_COMMANDS_SHOW], "commands", "show"},
    {mMessageTexts[LANG_COMMANDS_HIDE], "commands", "hide"},
    {mMessageTexts[LANG_COMMANDS_DELETE], "commands", "delete"},
    {mMessageTexts[LANG_COMMANDS_DETACH], "commands", "detach"},
    {mMessageTexts[LANG_COMMANDS_SEED], "commands", "seed"},
    {mMessageTexts[LANG_COMMANDS_TEXTURE], "commands", "texture"},
    {mMessageTexts[LANG_COMMANDS_CLICKMODE], "commands", "clickmode"},
    {mMessageTexts[LANG_COMMANDS_STATS], "commands", "stats"},
    {mMessageTexts[LANG_COMMANDS_VERSION], "commands", "version"},
    {mMessageTexts[LANG_COMMANDS_SESSIONS], "commands", "sessions"},
    {mMessageTexts[LANG_COMMANDS_HELP], "commands", "help"},
    {mMessageTexts[LANG_COMMANDS_ALL], "commands", "all"},
    {mMessageTexts[LANG_COMMANDS_ED], "commands", "ed"},
    {nullptr, nullptr, nullptr},
};

// Kept apart from the main texts because these ids count from 0 on their own, in the numbering of
// LANG_EXTRA_COUNT.
static char mExtraTexts[LANG_EXTRA_COUNT][LANGUAGE_TEXT_SIZE];
// Room for the section/key names of all the extra rows at once. The longest, such as
// "messages/nothing_to_undo_message", has 32 characters, 33 with the space before it, so 64 for
// each row hold them all and the closing null. A much longer section or key name must keep within
// that average.
static char mFallbackKeys[LANG_EXTRA_COUNT * 64];

// The fourth column is the English text used when the file lacks the key. Names in braces, such as
// {corner} or {owner}, are placeholders that the code fills by name, so a default and its caller
// must agree on them; t:where passes corner, owner, height, texture and visible. Some defaults
// state limits in words, such as "1 to 10" passes for smooth, and must be changed along with the
// constants the checks use. The change_kinds row is a single text holding a comma-separated list,
// in which "deleted" stands third and eighth, so its words are told apart by place. A null Text
// ends the table.
MESSAGE_EXTRA_ROW MessageExtraTable[LANG_EXTRA_COUNT + 1] = {
    {mExtraTexts[LANG_X_COMMANDS_UNDO], "commands", "undo", "undo"},
    {mExtraTexts[LANG_X_COMMANDS_REDO], "commands", "redo", "redo"},
    {mExtraTexts[LANG_X_COMMANDS_WHO], "commands", "who", "who"},
    {mExtraTexts[LANG_X_MESSAGES_UNDO_MESSAGE], "messages", "undo_message",
     "changes will be undone."},
    {mExtraTexts[LANG_X_MESSAGES_REDO_MESSAGE], "messages", "redo_message",
     "changes will be redone."},
    {mExtraTexts[LANG_X_MESSAGES_UNDO_FINISHED_MESSAGE], "messages", "undo_finished_message",
     "Undo finished. Changes undone:"},
    {mExtraTexts[LANG_X_MESSAGES_REDO_FINISHED_MESSAGE], "messages", "redo_finished_message",
     "Redo finished. Changes redone:"},
    {mExtraTexts[LANG_X_MESSAGES_NOTHING_TO_UNDO_MESSAGE], "messages", "nothing_to_undo_message",
     "There is nothing of yours to undo."},
    {mExtraTexts[LANG_X_MESSAGES_NOTHING_TO_REDO_MESSAGE], "messages", "nothing_to_redo_message",
     "There is nothing of yours to redo."},
    {mExtraTexts[LANG_X_MESSAGES_WHO_MESSAGE], "messages", "who_message", "Last changes at"},
    {mExtraTexts[LANG_X_MESSAGES_WHO_NONE_MESSAGE], "messages", "who_none_message",
     "No changes are recorded at"},
    {mExtraTexts[LANG_X_ERRORS_HISTORY_UNAVAILABLE_ERROR], "errors", "history_unavailable_error",
     "The edit history is unavailable just now. Please try again later."},
    {mExtraTexts[LANG_X_PHRASES_SKIPPED], "phrases", "skipped",
     "skipped (changed by someone since):"},
    {mExtraTexts[LANG_X_PHRASES_CHANGE_KINDS], "phrases", "change_kinds",
     "built,moved,deleted,corrected,replaced,hid,showed,deleted,detached,textured,seeded,"
     "clicked,undid,redid,rolled back"},
    {mExtraTexts[LANG_X_COMMANDS_ROLLBACK], "commands", "rollback",
     "rollback"},
    {mExtraTexts[LANG_X_ROLLBACK_USAGE_ERROR], "rollback", "usage_error",
     "Say t:rollback CITIZEN [TIME] [all]: a citizen number or 'name', a time such as 30m, 2h or 3d (1 hour if none), and all for the whole world."},
    {mExtraTexts[LANG_X_ROLLBACK_TIME_ERROR], "rollback", "time_error",
     "is not a time: say minutes, hours or days, as 30m, 2h or 3d."},
    {mExtraTexts[LANG_X_ROLLBACK_UNAVAILABLE_MESSAGE], "rollback", "unavailable_message",
     "The edit history is unavailable now: nothing can be rolled back."},
    {mExtraTexts[LANG_X_ROLLBACK_NOTHING_MESSAGE], "rollback", "nothing_message",
     "That citizen changed nothing here in that time that can be rolled back."},
    {mExtraTexts[LANG_X_ROLLBACK_PREVIEW_MESSAGE], "rollback", "preview_message",
     "Rollback of citizen"},
    {mExtraTexts[LANG_X_ROLLBACK_CHANGES], "rollback", "changes",
     "changes at"},
    {mExtraTexts[LANG_X_ROLLBACK_CORNERS], "rollback", "corners",
     "corners, from"},
    {mExtraTexts[LANG_X_ROLLBACK_TO], "rollback", "to",
     "to"},
    {mExtraTexts[LANG_X_ROLLBACK_SKIPPED], "rollback", "skipped",
     "corners changed by someone else since are left as they are."},
    {mExtraTexts[LANG_X_ROLLBACK_CONFIRM_MESSAGE], "rollback", "confirm_message",
     "Say the same command again within 60 seconds to roll them back."},
    {mExtraTexts[LANG_X_ROLLBACK_STARTED_MESSAGE], "rollback", "started_message",
     "corners are being rolled back."},
    {mExtraTexts[LANG_X_ROLLBACK_RESUMED_MESSAGE], "rollback", "resumed_message",
     "markers are left of your job from before the bot's restart; it goes on now."},
    {mExtraTexts[LANG_X_ROLLBACK_FINISHED_MESSAGE], "rollback", "finished_message",
     "Rollback finished. Changes rolled back:"},
    {mExtraTexts[LANG_X_COMMANDS_RAISE], "commands", "raise", "raise"},
    {mExtraTexts[LANG_X_COMMANDS_LOWER], "commands", "lower", "lower"},
    {mExtraTexts[LANG_X_COMMANDS_FLATTEN], "commands", "flatten", "flatten"},
    {mExtraTexts[LANG_X_COMMANDS_SMOOTH], "commands", "smooth", "smooth"},
    {mExtraTexts[LANG_X_SHAPE_USAGE_ERROR], "shape", "usage_error",
     "Say t:raise CM or t:lower CM (centimetres, 0 or more), t:flatten [HEIGHT] (cm, your own "
     "height if none) or t:smooth [PASSES] (1 to 10), then ed, all or a citizen if you like."},
    {mExtraTexts[LANG_X_SHAPE_FINISHED_MESSAGE], "shape", "finished_message",
     "Finished: the markers and the land have their new heights."},
    // Builders' tools: progress, the whole world read first, help per command, where.
    {mExtraTexts[LANG_X_MESSAGES_PROGRESS_MESSAGE], "messages", "progress_message",
     "Still working: {done} of {total} done ({percent}%), about {left} seconds left."},
    {mExtraTexts[LANG_X_MESSAGES_LEARN_FIRST_MESSAGE], "messages", "learn_first_message",
     "The bot reads the {cells} cells of the world it does not know yet first; that should take about {seconds} seconds."},
    {mExtraTexts[LANG_X_COMMANDS_WHERE], "commands", "where",
     "where"},
    {mExtraTexts[LANG_X_WHERE_UNKNOWN_MESSAGE], "where", "unknown_message",
     "Corner {corner}: unknown. The bot has not read this cell yet; it asks the world now."},
    {mExtraTexts[LANG_X_WHERE_MARKER_MESSAGE], "where", "marker_message",
     "Corner {corner}: known. Marker of citizen {owner}, height {height} cm, {texture}, {visible}; the terrain there follows it."},
    {mExtraTexts[LANG_X_WHERE_EMPTY_MESSAGE], "where", "empty_message",
     "Corner {corner}: known. No marker; the terrain there is as the world has it."},
    {mExtraTexts[LANG_X_WHERE_TEXTURE], "where", "texture",
     "texture {texture} turned {rotation} degrees"},
    {mExtraTexts[LANG_X_WHERE_HOLE], "where", "hole",
     "a hole"},
    {mExtraTexts[LANG_X_WHERE_VISIBLE], "where", "visible",
     "visible"},
    {mExtraTexts[LANG_X_WHERE_HIDDEN], "where", "hidden",
     "hidden"},
    {mExtraTexts[LANG_X_HELP_UNKNOWN_MESSAGE], "help", "unknown_message",
     "There is no command {word}. Say t:help for the list."},
    {mExtraTexts[LANG_X_HELP_BEGIN], "help", "begin",
     "t:begin: starts terrain editing; then build, move or click markers. Example: t:begin"},
    {mExtraTexts[LANG_X_HELP_END], "help", "end",
     "t:end: stops terrain editing. Example: t:end"},
    {mExtraTexts[LANG_X_HELP_SHOW], "help", "show",
     "t:show [ed] [all] [CITIZEN]: shows your markers around you; ed for everyone's, all for the whole world (said twice). Example: t:show all"},
    {mExtraTexts[LANG_X_HELP_HIDE], "help", "hide",
     "t:hide [ed] [all] [CITIZEN]: hides your markers around you; ed for everyone's, all for the whole world (said twice). Example: t:hide all"},
    {mExtraTexts[LANG_X_HELP_DELETE], "help", "delete",
     "t:delete [ed] [all] [CITIZEN]: deletes your markers around you, the terrain goes back to its default height. Example: t:delete"},
    {mExtraTexts[LANG_X_HELP_DETACH], "help", "detach",
     "t:detach [ed] [all] [CITIZEN]: deletes your markers around you and keeps the terrain they shaped. Example: t:detach all"},
    {mExtraTexts[LANG_X_HELP_SEED], "help", "seed",
     "t:seed [as CITIZEN]: builds a marker on every corner around you that has none. Example: t:seed"},
    {mExtraTexts[LANG_X_HELP_TEXTURE], "help", "texture",
     "t:texture TEXTURE[,ROTATION] [all]: gives your markers around you a texture, turned 90, 180 or 270 degrees, or a hole (hole). Example: t:texture 12,90"},
    {mExtraTexts[LANG_X_HELP_CLICKMODE], "help", "clickmode",
     "t:clickmode [MODE]: what a click on a marker does: hide, show, delete, detach, texture or who. Example: t:clickmode hide"},
    {mExtraTexts[LANG_X_HELP_STATS], "help", "stats",
     "t:stats [mem]: the markers and cells the bot knows; mem adds its memory. Example: t:stats"},
    {mExtraTexts[LANG_X_HELP_VERSION], "help", "version",
     "t:version: the bot's version. Example: t:version"},
    {mExtraTexts[LANG_X_HELP_SESSIONS], "help", "sessions",
     "t:sessions: who is editing terrain now. Example: t:sessions"},
    {mExtraTexts[LANG_X_HELP_HELP], "help", "help",
     "t:help [COMMAND]: the list of commands, or how to say one. Example: t:help hide"},
    {mExtraTexts[LANG_X_HELP_UNDO], "help", "undo",
     "t:undo: takes back your last change or job. Example: t:undo"},
    {mExtraTexts[LANG_X_HELP_REDO], "help", "redo",
     "t:redo: does again what t:undo took back. Example: t:redo"},
    {mExtraTexts[LANG_X_HELP_WHO], "help", "who",
     "t:who: who last changed the corners around you. Example: t:who"},
    {mExtraTexts[LANG_X_HELP_ROLLBACK], "help", "rollback",
     "t:rollback CITIZEN [TIME] [all]: takes back a citizen's changes of the last TIME (30m, 2h, 3d); world right 51. Example: t:rollback 1234 2h"},
    {mExtraTexts[LANG_X_HELP_WHERE], "help", "where",
     "t:where: what the bot knows of the corner nearest you: its marker and terrain. Example: t:where"},
    {mExtraTexts[LANG_X_HELP_RAISE], "help", "raise",
     "t:raise CM [ed|all|CITIZEN]: raises the markers around you, and the land with them, by CM centimetres. Example: t:raise 50"},
    {mExtraTexts[LANG_X_HELP_LOWER], "help", "lower",
     "t:lower CM [ed|all|CITIZEN]: lowers the markers around you, and the land with them, by CM centimetres. Example: t:lower 50"},
    {mExtraTexts[LANG_X_HELP_FLATTEN], "help", "flatten",
     "t:flatten [HEIGHT] [ed|all|CITIZEN]: sets the markers around you to HEIGHT cm, your own height if none. Example: t:flatten 200"},
    {mExtraTexts[LANG_X_HELP_SMOOTH], "help", "smooth",
     "t:smooth [PASSES] [ed|all|CITIZEN]: each pass sets every marker to the mean of the 3 x 3 around it (1 to 10 passes). Example: t:smooth 2"},
    {nullptr, nullptr, nullptr, nullptr},
};

// Gives the section/key names of the extra rows that took their default in the last good load,
// parted by spaces. The text is empty when the file had them all, or before any load. The buffer
// belongs to this module and the next good load rewrites it in place, so a caller that wants to
// keep the list must copy it.
const char *LanguageFallbackKeys(void) { return mFallbackKeys; }

// The extra rows: the file's text, else the English default (and the key noted).
static void LanguageExtraLoad(const XmlConfigFile &store) {
  // Starts the list afresh, so that a reload does not carry over keys the earlier file lacked. If
  // the new file has every key, this alone leaves the list empty.
  mFallbackKeys[0] = '\0';
  // The length of the list so far, which is both the place where the next key is written and the
  // sign whether a space must come before it.
  size_t used = 0;
  // Walks to the row with the null Text rather than counting, so a row put in before it is loaded
  // with no change here.
  for (MESSAGE_EXTRA_ROW *row = MessageExtraTable; row->Text; ++row) {
    // Null is asked for as the default so that a missing key can be told from one that is there.
    // Passing the English text instead would fill the row just as well but hide that the file
    // lacks it.
    const char *text = store.GetString(row->Section, row->Key, nullptr);
    // Only null takes the default: a text that is present but empty is kept as the file has it.
    if (text == nullptr) {
      text = row->Default;
      // If commands/undo and commands/redo are both missing, the first call writes "commands/undo"
      // and used becomes 13; the second adds a space and "commands/redo" after it and used becomes
      // 27. The size passed shrinks by the same amount, so each call may write only into what is
      // left of the buffer.
      used += std::snprintf(mFallbackKeys + used, sizeof mFallbackKeys - used, "%s%s/%s",
                            used == 0 ? "" : " ", row->Section, row->Key);
    }
    // Copies into the row's own buffer, because the store is a local of LanguageFileLoad and is
    // gone once that returns. LANGUAGE_TEXT_SIZE is the size of every buffer in both tables, so
    // the same limit fits each row.
    StrCopy(row->Text, text, LANGUAGE_TEXT_SIZE);
  }
}

// Judges a loaded store and changes nothing. The result is null for a usable file, else a fixed
// English reason that the caller must not free. The version is tested first, so a file with both
// faults is reported by its version.
const char *LanguageStoreFault(const XmlConfigFile &store) {
  // The version must be exactly 3, so files marked 2 or 4 are both refused. The default of 0 makes
  // a missing version fail the same test.
  if (store.GetInteger("tolvane", "version", 0) != 3) return "no integer version 3 in section tolvane";
  // Only the section has to be there. Single words missing from it do not refuse the file; their
  // rows are filled by the rules of their own table.
  if (!store.HasSection("commands")) return "no commands section";
  return nullptr;
}

// Returns true when the texts were replaced and false when the file was refused. A reload writes
// into the same buffers, so a pointer to a text stays valid across it but reads the new words
// afterwards; code that needs the old text must copy it before.
bool LanguageFileLoad(const char *filename) {
  XmlConfigFile store;
  // The outcome of reading is not looked at here; the check that follows decides by what the store
  // holds.
  store.Load(filename);
  // A refused file leaves the texts of the last good one.
  if (LanguageStoreFault(store) != nullptr) return false;
  // A main row whose key is missing gets "|" as its text. Such a row is not noted in the fallback
  // keys and does not make the load fail, so a lone "|" in the chat points to a key the file
  // lacks.
  for (MESSAGE_TABLE_ROW *row = MessageTable; row->Text; ++row)
    StrCopy(row->Text, store.GetString(row->Section, row->Key, "|"), LANGUAGE_TEXT_SIZE);
  // Comes after the check like the main rows, so the fallback list always belongs to the same file
  // as the texts now in use.
  LanguageExtraLoad(store);
  return true;
}
