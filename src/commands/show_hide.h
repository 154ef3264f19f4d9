/*
 * show_hide.h - the show, hide, delete and detach commands, one handler for the four: the markers
 * of one citizen (or of every owner, with "ed") around the user or in the whole world ("all",
 * confirmed once per begin) get one object command each, of the row's kind, and the user is told
 * how many.
 *
 * Owns no state. The checks refuse "all" the first time after each begin or end, "ed" or another
 * citizen without world right 51, and a quoted name no citizen has.
 */
#ifndef TOLVANE_COMMANDS_SHOW_HIDE_H
#define TOLVANE_COMMANDS_SHOW_HIDE_H

#include "commands/arguments.h"
#include "session/session_table.h"

// The bulk commands' square around the user: this many cells each way from the user's cell.
enum { TERRAIN_COMMAND_RADIUS = 2 };

// The cell the user stands in: the position truncated to whole cells.
void TerrainCommandUserCell(const STRUCT_AVATAR_SESSION *record, int *cellX, int *cellZ);

void TerrainCommandShowHide(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args);

// The checks of the selection, in the order the command table lists them.
bool ShowHideCheckAllConfirmed(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args);
bool ShowHideCheckEdRight(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args);
bool ShowHideCheckCitizenKnown(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args);
bool ShowHideCheckCitizenRight(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args);

#endif
