/*
 * undo.h - the edit history's commands: undo and redo of the user's own steps, and who changed
 * the corner nearest the user.
 *
 * Owns no state. undo [N] takes back the user's last N steps (default 1; a step is one marker
 * action or one whole job), redo [N] brings back what undo took, until the user's next new change.
 * Both plan corner by corner from the history: a corner whose newest changes are not those of the
 * steps (someone changed it since) is skipped and counted; the rest become one restore command
 * each, paced like any bulk job, which acts only while the corner still holds what the step left.
 * The steps are marked undone (or done again) at once. who tells the corner's last changes.
 */
#ifndef TOLVANE_COMMANDS_UNDO_H
#define TOLVANE_COMMANDS_UNDO_H

#include "commands/arguments.h"
#include "session/session_table.h"

// Most steps one undo or redo takes.
enum { TERRAIN_UNDO_MAX_STEPS = 100 };

void TerrainCommandUndo(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args);
void TerrainCommandRedo(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args);
void TerrainCommandWho(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args);

// Refuses undo, redo and who while the history is off or failing.
bool UndoCheckHistory(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args);

#endif
