// The shaping tools: their checks, the selection, the job and the replies.
#include "commands/shape.h"

#include <cstdio>

#include "commands/show_hide.h"
#include "config/language.h"
#include "log/log.h"
#include "log/message_queue.h"
#include "terrain/history_record.h"
#include "terrain/requests/command_queue.h"
#include "terrain/shape_selection.h"

namespace {

// What one tool asks of the queue, and how the action log and the history name it.
struct SHAPE_TOOL {
  TERRAIN_SHAPE_MODE Mode;
  int32_t Amount;  // the height or difference; smooth: the passes
  const char *Verb;
  const char *Word;
};

bool ShapeRefuse(const STRUCT_AVATAR_SESSION *record) {
  TerrainCacheConsoleMessage(record->Session, "%s", LanguageText(LANG_X_SHAPE_USAGE_ERROR));
  return false;
}

// The job's history step: its square (or the whole world), the owner filter and the line's tool
// and number, so that the history tells what it was.
void ShapeHistoryStart(const STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args,
                       const SHAPE_TOOL &tool, int cellX, int cellZ, int citizen, int total) {
  if (total <= 0) return;
  HISTORY_JOB_ARGS history{};
  history.X0 = cellX - TERRAIN_COMMAND_RADIUS;
  history.Z0 = cellZ - TERRAIN_COMMAND_RADIUS;
  history.X1 = cellX + TERRAIN_COMMAND_RADIUS;
  history.Z1 = cellZ + TERRAIN_COMMAND_RADIUS;
  history.Whole = args->All;
  history.Owner = args->Ed ? 0 : citizen;
  std::snprintf(history.Text, sizeof history.Text, "%s %d", tool.Word,
                static_cast<int>(tool.Amount));
  // No kind of its own is resumed after a restart: a height job left open stays as it went.
  TerrainHistoryJobStart(record, HISTORY_CLICK, &history, true, total);
}

void ShapeRun(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args,
              const SHAPE_TOOL &tool) {
  DebugLogWrite(DEBUG_COMMAND, "%s %s %d", "TerrainCommandShape", tool.Word,
                static_cast<int>(tool.Amount));
  const int citizen = TerrainCommandArgsCitizen(record, args);
  int cellX = 0, cellZ = 0;
  TerrainCommandUserCell(record, &cellX, &cellZ);
  const TERRAIN_SELECTION selection = TerrainShapeSelection(
      cellX, cellZ, TERRAIN_COMMAND_RADIUS, args->All, citizen, args->Ed);
  int mode = tool.Mode, amount = tool.Amount;
  if (tool.Mode == SHAPE_TABLE) {
    TerrainShapeSmoothPrepare(record->Session, selection, tool.Amount);
    amount = 0;
  }
  const int processed =
      TerrainQueueSelection(selection, COMMAND_HEIGHT, record->Session, false, amount, mode);
  if (processed > 0) {
    TerrainShapeJobNote(record->Session);
  } else {
    TerrainShapeJobEnd(record->Session);
  }
  ShapeHistoryStart(record, args, tool, cellX, cellZ, citizen, processed);
  if (processed == 0) {
    TerrainCacheConsoleMessage(record->Session, "%s", LanguageText(LANG_MESSAGES_NO_CELLS_MESSAGE));
    return;
  }
  TerrainCacheConsoleMessage(record->Session, "%d %s", processed,
                             LanguageText(LANG_MESSAGES_CELLS_PROCESSED_MESSAGE));
  char entry[256];
  std::snprintf(entry, sizeof entry, "%s %d cell%s", tool.Verb, processed,
                processed == 1 ? "" : "s");
  ActionLogWrite(ACTIONLOG_COMMAND, entry, record->Privilege, record->Name);
}

}  // namespace

bool ShapeCheckDifference(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args) {
  return (args->AmountGiven && args->Amount >= 0) || ShapeRefuse(record);
}

bool ShapeCheckPasses(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args) {
  return !args->AmountGiven ||
         (args->Amount >= 1 && args->Amount <= TERRAIN_SMOOTH_PASSES_MAX) || ShapeRefuse(record);
}

void TerrainCommandRaise(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args) {
  ShapeRun(record, args, {SHAPE_BY, args->Amount, "Raises", "raise"});
}

void TerrainCommandLower(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args) {
  ShapeRun(record, args, {SHAPE_BY, -args->Amount, "Lowers", "lower"});
}

void TerrainCommandFlatten(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args) {
  ShapeRun(record, args,
           {SHAPE_TO, args->AmountGiven ? args->Amount : record->Y, "Flattens", "flatten"});
}

void TerrainCommandSmooth(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args) {
  ShapeRun(record, args, {SHAPE_TABLE, args->AmountGiven ? args->Amount : 1, "Smooths", "smooth"});
}
