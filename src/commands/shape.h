/*
 * shape.h - the shaping tools: raise and lower (every selected marker's height up or down by a
 * number of centimetres), flatten (every one to a height, the user's own by default) and smooth
 * (each to the mean of the markers around it, pass after pass).
 *
 * Owns no state. They take the selection of show and hide (the user's markers around the user, a
 * citizen's, every owner's with "ed", the whole world with "all", under the same checks), change
 * each marker object's height through the command queue as one paced job with its finished
 * message, and keep to the world's range of heights (shape_selection.h). Each job is a step of the
 * user's history.
 */
#ifndef TOLVANE_COMMANDS_SHAPE_H
#define TOLVANE_COMMANDS_SHAPE_H

#include "commands/arguments.h"
#include "session/session_table.h"

// The kinds of the four rows: each queues COMMAND_HEIGHT, but a whole-world line waiting for the
// world to be read finds its row again by its kind, so each has one of its own, past the queue's.
enum { SHAPE_ROW_RAISE = 64, SHAPE_ROW_LOWER, SHAPE_ROW_FLATTEN, SHAPE_ROW_SMOOTH };

void TerrainCommandRaise(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args);
void TerrainCommandLower(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args);
void TerrainCommandFlatten(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args);
void TerrainCommandSmooth(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args);

// Refuses raise or lower without a number of centimetres, or with a negative one.
bool ShapeCheckDifference(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args);
// Refuses smooth with a number of passes outside 1 .. TERRAIN_SMOOTH_PASSES_MAX.
bool ShapeCheckPasses(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args);

#endif
