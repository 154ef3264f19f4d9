#include "config/language.h"

#include "config/xml_config_file.h"
#include "util/str.h"

const char *const kChatCommandPrefix = "t:";

// Text storage of the rows, in row order.
static char mMessageTexts[LANG_TEXT_COUNT][LANGUAGE_TEXT_SIZE];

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
    {mMessageTexts[LANG_COMMANDS_ROLLBACK], "commands", "rollback"},
    {mMessageTexts[LANG_ROLLBACK_USAGE_ERROR], "rollback", "usage_error"},
    {mMessageTexts[LANG_ROLLBACK_TIME_ERROR], "rollback", "time_error"},
    {mMessageTexts[LANG_ROLLBACK_UNAVAILABLE_MESSAGE], "rollback", "unavailable_message"},
    {mMessageTexts[LANG_ROLLBACK_NOTHING_MESSAGE], "rollback", "nothing_message"},
    {mMessageTexts[LANG_ROLLBACK_PREVIEW_MESSAGE], "rollback", "preview_message"},
    {mMessageTexts[LANG_ROLLBACK_CHANGES], "rollback", "changes"},
    {mMessageTexts[LANG_ROLLBACK_CORNERS], "rollback", "corners"},
    {mMessageTexts[LANG_ROLLBACK_TO], "rollback", "to"},
    {mMessageTexts[LANG_ROLLBACK_SKIPPED], "rollback", "skipped"},
    {mMessageTexts[LANG_ROLLBACK_CONFIRM_MESSAGE], "rollback", "confirm_message"},
    {mMessageTexts[LANG_ROLLBACK_STARTED_MESSAGE], "rollback", "started_message"},
    {mMessageTexts[LANG_ROLLBACK_RESUMED_MESSAGE], "rollback", "resumed_message"},
    {nullptr, nullptr, nullptr},
};

const char *LanguageStoreFault(const XmlConfigFile &store) {
  if (store.GetInteger("tolvane", "version", 0) != 3) return "no integer version 3 in section tolvane";
  if (!store.HasSection("commands")) return "no commands section";
  return nullptr;
}

bool LanguageFileLoad(const char *filename) {
  XmlConfigFile store;
  store.Load(filename);
  // A refused file leaves the texts of the last good one.
  if (LanguageStoreFault(store) != nullptr) return false;
  for (MESSAGE_TABLE_ROW *row = MessageTable; row->Text; ++row)
    StrCopy(row->Text, store.GetString(row->Section, row->Key, "|"), LANGUAGE_TEXT_SIZE);
  return true;
}
