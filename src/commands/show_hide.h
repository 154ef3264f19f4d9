/*
 * show_hide.h - the show, hide, delete and detach commands, one handler for the four: the markers
 * of one citizen (or of every owner, with "ed") around the user or in the whole world ("all",
 * confirmed once per begin) get one object command each, and the user is told how many.
 *
 * Owns no state. Refuses "ed" or another citizen without world right 51, and a new job while the
 * user's earlier requests are still pending.
 */
#ifndef TOLVANE_COMMANDS_SHOW_HIDE_H
#define TOLVANE_COMMANDS_SHOW_HIDE_H

#include <cstdint>

#include "session/session_table.h"

// The bulk commands' square around the user: this many cells each way from the user's cell.
enum { TERRAIN_COMMAND_RADIUS = 2 };

// The cell the user stands in: the position truncated to whole cells.
void TerrainCommandUserCell(const STRUCT_AVATAR_SESSION *record, int *cellX, int *cellZ);

void TerrainCommandShowHide(STRUCT_AVATAR_SESSION *record, char **tokens, int count);

// A citizen argument: a quoted name ("'joe bloggs'") or a number. The citizen number (>= 0 for a
// found name, or the number as given), -1 for a quoted name no citizen has, -2 for anything else.
int32_t ParseCitNumFromString(const char *text);

#endif
