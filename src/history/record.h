/*
 * record.h - the plain records of the edit history and the codes its functions answer.
 *
 * A change is one thing done at one corner: who, when, what kind, and the marker state before and
 * after. A step is what one t:undo takes back: one marker action, or one whole job (every change
 * of the job carries its step). A job is a bulk command that must survive a restart: its kind,
 * its arguments (enough to make its commands again), who asked, its progress and whether it has
 * finished. Undo and redo changes carry the step they take back or bring again; a rollback is a
 * step of the moderator's own. Owns no table; the records are values of their users.
 */
#ifndef TOLVANE_HISTORY_RECORD_H
#define TOLVANE_HISTORY_RECORD_H

#include <cstdint>

// What every history function answers. Nothing throws.
enum HISTORY_RESULT {
  HISTORY_OK = 0,
  HISTORY_OFF = 1,         // HistoryFile is empty: nothing is recorded and there is nothing to ask
  HISTORY_UNAVAILABLE = 2, // the file cannot be used now; what was added is kept and retried
  HISTORY_NOT_FOUND = 3,   // no such step or job
  HISTORY_LOST = 4         // unavailable for so long that the memory bound is reached: not kept
};

// What a change did. A job's kind is the kind of its changes.
enum HISTORY_KIND {
  HISTORY_BUILD = 1,      // a user built a marker
  HISTORY_MOVE = 2,       // a user moved (or otherwise changed) a marker
  HISTORY_DELETE = 3,     // a user deleted a marker
  HISTORY_CORRECT = 4,    // the bot put a misplaced or turned marker onto its corner
  HISTORY_REPLACE = 5,    // the newest marker on a corner replaced the older one
  HISTORY_HIDE = 6,       // an object of a hide job
  HISTORY_SHOW = 7,       // an object of a show job
  HISTORY_JOB_DELETE = 8, // an object of a delete job
  HISTORY_DETACH = 9,     // an object of a detach job
  HISTORY_TEXTURE = 10,   // an object of a texture job
  HISTORY_SEED = 11,      // an object of a seed job
  HISTORY_CLICK = 12,     // an object changed by a click mode
  HISTORY_UNDO = 13,      // a change taken back by undo
  HISTORY_REDO = 14,      // a change brought back by redo
  HISTORY_ROLLBACK = 15   // a change reverted by a moderator's rollback
};

// A step's state. Undone steps are what redo may bring back, until the citizen's next new step
// drops them.
enum HISTORY_STEP_STATE { HISTORY_STEP_DONE = 0, HISTORY_STEP_UNDONE = 1, HISTORY_STEP_DROPPED = 2 };

enum HISTORY_JOB_STATE { HISTORY_JOB_RUNNING = 0, HISTORY_JOB_FINISHED = 1 };

// Longest citizen name kept, with its terminator.
enum { HISTORY_NAME_SIZE = 64 };

// The state of a corner on one side of a change. Height and TextureWord are the corner's, with or
// without a marker; the rest is the marker object's and is zero when Present is false.
struct HISTORY_MARKER {
  bool Present;
  int32_t ObjectId;       // object number
  uint32_t GlobalId;      // global number
  int32_t Owner;
  int32_t X, Y, Z;        // position, cm
  bool Visible;
  char Description[256];
  int32_t Height;         // the corner's height, cm
  int32_t TextureWord;    // the corner's packed texture
};

struct HISTORY_CHANGE {
  int64_t Id;             // given when written; 0 for a change not yet in the file
  int64_t Time;           // seconds since 1970, ClockNow when added
  int32_t Citizen;        // who: a session's privilege citizen, or the bot's own
  char Name[HISTORY_NAME_SIZE]; // that citizen's latest name (read back; the file keeps one a citizen)
  int32_t X, Z;           // the corner, in cells
  HISTORY_KIND Kind;
  int64_t Step;
  int64_t Job;            // 0 for none
  HISTORY_MARKER Before, After;
};

struct HISTORY_STEP {
  int64_t Id;
  int32_t Citizen;
  int64_t Time;           // when it was opened
  int64_t Job;            // 0 for one marker action
  HISTORY_STEP_STATE State;
};

// What a job needs to make its commands again. Fields a kind does not use stay zero.
struct HISTORY_JOB_ARGS {
  int32_t X0, Z0, X1, Z1; // the selection's rectangle of corners, inclusive
  bool Whole;             // the whole world instead of the rectangle
  int32_t Owner;          // the owner filter; 0 for none
  int32_t Texture;
  int32_t Target;         // the citizen a rollback reverts
  int64_t Since;          // start of a rollback's window, seconds since 1970
  int32_t Count;          // steps an undo or redo takes
  char Text[256];         // anything else the kind needs, e.g. the steps an undo works on
};

struct HISTORY_JOB {
  int64_t Id;
  int32_t Citizen;
  char Name[HISTORY_NAME_SIZE];
  HISTORY_KIND Kind;
  HISTORY_JOB_ARGS Args;
  int64_t Step;           // the job's own step; 0 for undo and redo, which work on others' steps
  HISTORY_JOB_STATE State;
  int64_t Done, Total;    // progress: changes made of those planned
  int64_t Started, Finished; // seconds since 1970; Finished 0 while running
};

// A corner of a rollback: the citizen's changes there in the window.
struct HISTORY_ROLLBACK_CORNER {
  int32_t X, Z;
  int32_t Changes;           // the citizen's changes at the corner in the window
  int64_t FirstChange;       // the id of the first of them
  int64_t FirstTime, LastTime;
  HISTORY_MARKER Before;     // the corner before the first of them: what a rollback restores
  bool OthersSince;          // someone else changed the corner after the first of them
};

#endif
