/*
 * rollback.h - t:rollback CITIZEN [TIME] [all]: a moderator takes back what one citizen changed
 * in the last TIME (default an hour) in the square of show and hide around the moderator, or in
 * the whole world with "all".
 *
 * Each corner the citizen changed in the window goes back to its state before the citizen's first
 * change there; a corner someone else changed after that is left alone and counted. The first
 * line only answers a preview (changes, corners, time span) and waits ROLLBACK_CONFIRM_SECONDS
 * for the same line again from the same place; the second runs the rollback as a paced job of the
 * moderator's, one step of the moderator's history (so undo takes it back), with an action-log
 * Command entry. Needs world right 51 and a working history; a bad citizen or time is answered
 * and changes nothing. Owns the previews waiting for their confirmation, one per session.
 */
#ifndef TOLVANE_COMMANDS_ROLLBACK_H
#define TOLVANE_COMMANDS_ROLLBACK_H

#include "commands/arguments.h"
#include "session/session_table.h"

enum { ROLLBACK_CONFIRM_SECONDS = 60 };

// The checks, in the order the command table lists them: world right 51, a citizen given and
// known, a time understood, the history working.
bool RollbackCheckRight(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args);
bool RollbackCheckCitizen(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args);
bool RollbackCheckTime(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args);
bool RollbackCheckHistory(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args);

// The preview, or with a preview of the same line waiting, the rollback.
void TerrainCommandRollback(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args);

// Forgets every preview waiting (the state at process start).
void RollbackPreviewsClear(void);

#endif
