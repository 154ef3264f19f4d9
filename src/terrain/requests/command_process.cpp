// Executing the object command queue: a few commands each turn, each request registered.
#include "terrain/requests/command_process.h"

#include <utility>
#include <vector>

#include "config/settings.h"
#include "log/log.h"
#include "terrain/cache_store.h"
#include "terrain/cell.h"
#include "terrain/history_record.h"
#include "terrain/marker.h"
#include "terrain/requests/command_queue.h"
#include "terrain/requests/jobs.h"
#include "terrain/requests/query_queue.h"
#include "terrain/requests/registry.h"
#include "terrain/shape_selection.h"
#include "vw_sdk.h"

namespace {

// What became of the head command this turn.
enum CommandOutcome {
  COMMAND_OUTCOME_SENT,   // a request went out and awaits its confirmation: it leaves the queue
  COMMAND_OUTCOME_IDLE,   // nothing to do: it leaves the queue
  COMMAND_OUTCOME_RETRY,  // refused in a way that may pass: it stays at the head
  COMMAND_OUTCOME_GONE    // its marker's object no longer exists: it leaves the queue
};

// A hide or show: the marker is loaded again only when it does not look as asked.
CommandOutcome CommandShowHide(const STRUCT_TERRAIN_COMMAND *command,
                               STRUCT_TERRAIN_MARKER *marker) {
  const bool visible = command->Kind == COMMAND_SHOW;
  if (marker->CellID == 0 || marker->Visible == visible) return COMMAND_OUTCOME_IDLE;
  marker->Visible = visible;
  TerrainMarkerLoad(marker);
  // Registered whatever the load gave: a refused load is sent again once it goes stale.
  TerrainCallbackSetRaw(command->Session, CALLBACK_SHOWHIDE, marker->CellX, marker->CellZ,
                        visible, false, 0, 0);
  return COMMAND_OUTCOME_SENT;
}

CommandOutcome CommandTexture(const STRUCT_TERRAIN_COMMAND *command,
                              STRUCT_TERRAIN_MARKER *marker) {
  if (marker->CellID == 0) return COMMAND_OUTCOME_IDLE;
  marker->Hole = command->Hole;
  marker->Texture = command->Texture;
  marker->Rotation = command->Rotation;
  TerrainMarkerLoad(marker);
  TerrainCallbackSetRaw(command->Session, CALLBACK_TEXTURE, marker->CellX, marker->CellZ, false,
                        command->Hole, command->Texture, command->Rotation);
  return COMMAND_OUTCOME_SENT;
}

// A marker reloaded at the height the command gives it, as it stands otherwise; one already there
// is left alone, unless the command is a request sent again. Registered as a texture request of its own texture that names the height, so
// it is sent again, confirmed and recorded as any reload is.
CommandOutcome CommandHeight(const STRUCT_TERRAIN_COMMAND *command,
                             STRUCT_TERRAIN_MARKER *marker) {
  int32_t target = 0;
  if (marker->CellID == 0 ||
      !TerrainShapeTarget(command->Session, command->CellX, command->CellZ, marker->PosY,
                          command->Rotation, command->Texture, &target) ||
      (target == marker->PosY && command->Rotation != SHAPE_AGAIN)) {
    return COMMAND_OUTCOME_IDLE;
  }
  marker->PosY = target;
  TerrainMarkerLoad(marker);
  TerrainCallbackSetRaw(command->Session, CALLBACK_TEXTURE, marker->CellX, marker->CellZ, false,
                        marker->Hole, target, TERRAIN_HEIGHT_REQUEST);
  return COMMAND_OUTCOME_SENT;
}

CommandOutcome CommandDelete(const STRUCT_TERRAIN_COMMAND *command,
                             const STRUCT_TERRAIN_MARKER *marker) {
  static const char *const name = "TerrainCommandQueueProcess";
  if (marker->CellID == 0) return COMMAND_OUTCOME_IDLE;
  const bool detach = command->Kind == COMMAND_DETACH;
  const int rc = TerrainMarkerDelete(marker, detach);
  if (rc == VW_RC_NO_SUCH_OBJECT) {
    // This refusal can never change; waiting on it would hold every later command for ever.
    DebugLogWrite(DEBUG_QUEUE, "%s: object [[%lu]] gone", name,
                  static_cast<unsigned long>(marker->GlobalID));
    return COMMAND_OUTCOME_GONE;
  }
  if (rc != 0) {
    DebugLogWrite(DEBUG_QUEUE, "%s: delete refused : rc %d", name, rc);
    return COMMAND_OUTCOME_RETRY;
  }
  TerrainCallbackSetRaw(command->Session, detach ? CALLBACK_DETACH : CALLBACK_DELETE,
                        marker->CellX, marker->CellZ, false, false, 0, 0);
  return COMMAND_OUTCOME_SENT;
}

// An undo or redo at a corner, only while the corner holds what the step left there: a marker of
// the state to restore is loaded (the corner's marker then loses to it, as to any newer one), or
// the corner's marker deleted. Anything else skips the corner, counted.
CommandOutcome CommandRestore(const STRUCT_TERRAIN_COMMAND *command,
                              const STRUCT_TERRAIN_MARKER *marker) {
  TERRAIN_HISTORY_JOB *job = TerrainHistoryJobFind(command->Session);
  if (job == nullptr) return COMMAND_OUTCOME_IDLE;
  const auto found = job->Restores.find(TerrainCornerKey(command->CellX, command->CellZ));
  if (found == job->Restores.end()) return COMMAND_OUTCOME_IDLE;
  const TERRAIN_HISTORY_RESTORE &restore = found->second;
  HISTORY_MARKER now{};
  TerrainHistoryCornerRead(command->CellX, command->CellZ, &now);
  if (!TerrainHistoryCornerSame(now, restore.Expected)) {
    ++job->Skipped;
    return COMMAND_OUTCOME_IDLE;
  }
  if (restore.Target.Present) {
    STRUCT_TERRAIN_MARKER target{};
    TerrainCacheMarkerDefine(&target, command->CellX * 1000, restore.Target.Height,
                             command->CellZ * 1000, 0, restore.Target.Description,
                             restore.Target.Visible ? "" : "create visible no",
                             restore.Target.Owner, 0, 0);
    TerrainMarkerLoad(&target);
    // Sent again when stale as a texture of the corner's marker: the nearest a reload comes.
    TerrainCallbackSetRaw(command->Session, CALLBACK_TEXTURE, command->CellX, command->CellZ,
                          false, target.Hole, target.Texture, target.Rotation);
    return COMMAND_OUTCOME_SENT;
  }
  if (marker->CellID == 0) {
    ++job->Done;
    return COMMAND_OUTCOME_IDLE;
  }
  STRUCT_TERRAIN_COMMAND asDelete = *command;
  asDelete.Kind = COMMAND_DELETE;
  return CommandDelete(&asDelete, marker);
}

// The registry type of a command's requests, or CALLBACK_BORKED for a kind the queue drops.
int CommandCallbackType(uint32_t kind) {
  switch (kind) {
    case COMMAND_HIDE:
    case COMMAND_SHOW:
      return CALLBACK_SHOWHIDE;
    case COMMAND_DELETE:
      return CALLBACK_DELETE;
    case COMMAND_DETACH:
      return CALLBACK_DETACH;
    case COMMAND_TEXTURE:
    case COMMAND_RESTORE:
    case COMMAND_HEIGHT:
      return CALLBACK_TEXTURE;
    default:
      return CALLBACK_BORKED;
  }
}

// The bulk jobs make their next commands. One whose markers all went meanwhile ends here: no
// command of it is left to end it.
void CommandQueueTopUp() {
  std::vector<std::pair<int, int>> ended;
  TerrainCommandQueueTopUp(&ended);
  for (const std::pair<int, int> &job : ended) {
    TerrainCallbackJobEnd(job.first, CommandCallbackType(static_cast<uint32_t>(job.second)));
  }
}

}  // namespace

void TerrainCommandQueueProcess(void) {
  if (mTerrainCommandQueue.Count == 0) return;
  DebugLogWrite(DEBUG_QUEUE, "%s [%d]", "TerrainCommandQueueProcess", mTerrainCommandQueue.Count);
  CommandQueueTopUp();
  // Commands handled this turn, a refused delete's every retry included.
  int handled = 0;
  while (TerrainCommandQueueNext() != nullptr) {
    if (handled >= mSettings.MaxCommands ||
        TerrainCallbackGetCountExcept(CALLBACK_QUERY) >= mSettings.MaxCommands) {
      return;
    }
    const STRUCT_TERRAIN_COMMAND *command = TerrainCommandQueueNext();
    STRUCT_TERRAIN_MARKER marker{};
    CommandOutcome outcome = COMMAND_OUTCOME_IDLE;
    if (TerrainCacheRowInStore(command->CellZ)) {
      TerrainCacheMarkerGet(&marker, command->CellX, command->CellZ, -1);
      switch (command->Kind) {
        case COMMAND_HIDE:
        case COMMAND_SHOW:
          outcome = CommandShowHide(command, &marker);
          break;
        case COMMAND_DELETE:
        case COMMAND_DETACH:
          outcome = CommandDelete(command, &marker);
          break;
        case COMMAND_TEXTURE:
          outcome = CommandTexture(command, &marker);
          break;
        case COMMAND_RESTORE:
          outcome = CommandRestore(command, &marker);
          break;
        case COMMAND_HEIGHT:
          outcome = CommandHeight(command, &marker);
          break;
        default:
          break;
      }
    }
    ++handled;
    if (outcome == COMMAND_OUTCOME_RETRY) continue;
    const int session = command->Session;
    const int type = CommandCallbackType(command->Kind);
    TerrainCommandQueueRemoveNext();
    // Out of the queue first, so that the job counts as ended when this was its last command. A
    // job whose last commands found nothing to do is finished all the same: no confirmation
    // will come to say so.
    if (outcome == COMMAND_OUTCOME_GONE) {
      TerrainCallbackObjectGone(session, type, marker.CellX, marker.CellZ);
    } else if (outcome == COMMAND_OUTCOME_IDLE && type != CALLBACK_BORKED) {
      TerrainCallbackJobEnd(session, type);
    }
  }
  // The last commands may have sent nothing: a sweep due starts now, not on a later turn.
  TerrainQueueSweep();
}
