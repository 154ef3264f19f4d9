// The history store on a file in a fresh folder: changes read back as written, steps for undo and
// redo, a corner's and a rollback's lookups, jobs across a restart, the migration of a first-version
// file, lookups that are index searches, retention in batches, and each failure of the file: the
// records kept and written once it works again, with one Error entry each way.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "config/settings.h"
#include "history/lookup.h"
#include "history/schema.h"
#include "history/statements.h"
#include "history/store.h"
#include "history/write.h"
#include "tests/support/bot_reset.h"
#include "tests/support/temp_folder.h"
#include "util/clock.h"

namespace {

using tolvane_test::FileLines;
using tolvane_test::FileText;
using tolvane_test::TempFolder;

// The tests start at this second; the corrupt-file test meets it again as 20071224-150509 in a
// file name.
const time_t kStart = 1198508709;  // 12/24/2007 15:05:09 UTC
// The time the store is given through TestClock. Tests pass hours or days by assigning it, so
// nothing sleeps.
time_t gNow;
time_t TestClock() { return gNow; }

// A marker on corner (x, z) as the bot would record it.
HISTORY_MARKER Marker(int x, int z, const char *description, int height) {
  // Building on x = 3, z = -4 gives ObjectId 1003 and GlobalId 3999999996: the negative z wraps
  // correctly in unsigned arithmetic. Ids this high lie above the signed 32-bit range, so a store
  // that narrowed them to an int would read them back negative. The factor 1000 for X and Z still
  // fits an int at corner 2000000, as 2000000000.
  HISTORY_MARKER marker{};
  marker.Present = true;
  marker.ObjectId = 1000 + x;
  marker.GlobalId = 4000000000u + z;
  marker.Owner = 201;
  marker.X = x * 1000;
  marker.Y = height;
  marker.Z = z * 1000;
  marker.Visible = true;
  snprintf(marker.Description, sizeof marker.Description, "%s", description);
  marker.Height = height;
  // atoi stops at the first character that is no digit: "12,90" gives 12, while "hole" and an
  // empty description give 0.
  marker.TextureWord = atoi(description);
  return marker;
}

// A corner without a marker.
HISTORY_MARKER Bare(int height) {
  // Present stays false from the zeroing, so the height alone tells one bare corner from another.
  HISTORY_MARKER marker{};
  marker.Height = height;
  return marker;
}

// Id, Time and Job stay 0. A Time of 0 asks the store to stamp the change with its clock; a caller
// who wants another time sets it afterwards.
HISTORY_CHANGE Change(int citizen, const char *name, int x, int z, HISTORY_KIND kind, int64_t step,
                      const HISTORY_MARKER &before, const HISTORY_MARKER &after) {
  HISTORY_CHANGE change{};
  change.Citizen = citizen;
  snprintf(change.Name, sizeof change.Name, "%s", name);
  change.X = x;
  change.Z = z;
  change.Kind = kind;
  change.Step = step;
  change.Before = before;
  change.After = after;
  return change;
}

// Folds a marker into one string, so a single comparison covers its fields and a failure prints
// both sides whole. A field added to HISTORY_MARKER is not compared until it is added here.
std::string MarkerText(const HISTORY_MARKER &m) {
  char text[512];
  snprintf(text, sizeof text, "%d %d %u %d %d,%d,%d %d '%s' %d %d", m.Present, m.ObjectId,
           m.GlobalId, m.Owner, m.X, m.Y, m.Z, m.Visible, m.Description, m.Height, m.TextureWord);
  return text;
}

// Id is left out of the text; the test that compares these strings checks the ids on its own.
std::string ChangeText(const HISTORY_CHANGE &c) {
  char text[256];
  snprintf(text, sizeof text, "%ld %d %s %d,%d k%d s%ld j%ld | ", static_cast<long>(c.Time),
           c.Citizen, c.Name, c.X, c.Z, c.Kind, static_cast<long>(c.Step),
           static_cast<long>(c.Job));
  return text + MarkerText(c.Before) + " -> " + MarkerText(c.After);
}

// Keeps the order of the steps, so a comparison with the result checks the sorting as well as the
// content.
std::vector<int64_t> StepIds(const std::vector<HISTORY_STEP> &steps) {
  std::vector<int64_t> ids;
  for (const HISTORY_STEP &step : steps) ids.push_back(step.Id);
  return ids;
}

// Prepares folder, clock and settings but does not open the store: the tests do that themselves,
// because some first put a file in place or change the file name.
class HistoryStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.Enter());
    // The reset runs before the clock and the settings are set, so it cannot undo them.
    tolvane_test::BotStateReset();
    // tzset makes the C library take up the new TZ. The name of a file moved aside is expected to
    // show 15:05:09, which is kStart read as UTC.
    setenv("TZ", "UTC", 1);
    tzset();
    gNow = kStart;
    ClockSetSource(TestClock);
    // A relative name, so it lands in the folder entered above.
    snprintf(mSettings.HistoryFile, sizeof mSettings.HistoryFile, "history.db");
    mSettings.HistoryDays = 30;
    mSettings.LoggingEnabled = true;
    snprintf(mSettings.LoggingFile, sizeof mSettings.LoggingFile, "log.txt");
  }
  // Closing can still write pending records. It happens here while folder_ exists, since gtest
  // destroys the fixture's members only after TearDown.
  void TearDown() override {
    HistoryStoreClose();
    tolvane_test::BotStateReset();
  }
  // A step of citizen with one change: a marker built on corner (x, z).
  int64_t Build(int citizen, int x, int z, const char *description = "5") {
    // Uses EXPECT rather than ASSERT because the ASSERT macros return without a value and so need
    // a void function. It does not commit: the step and its change stay in the turn's buffer until
    // a commit, a lookup or a close, which some tests rely on.
    int64_t step = 0;
    EXPECT_EQ(HistoryStepOpen(citizen, "Builder", 0, &step), HISTORY_OK);
    HISTORY_CHANGE change =
        Change(citizen, "Builder", x, z, HISTORY_BUILD, step, Bare(-10), Marker(x, z, description, 0));
    EXPECT_EQ(HistoryChangeAdd(&change), HISTORY_OK);
    return step;
  }
  // The action log's lines about the history file.
  std::vector<std::string> HistoryLogLines() {
    std::vector<std::string> found;
    for (const std::string &line : FileLines("log.txt"))
      if (line.find("History file") != std::string::npos) found.push_back(line);
    return found;
  }
  TempFolder folder_{"history"};
};

TEST_F(HistoryStoreTest, ChangesReadBackAsWritten) {
  ASSERT_EQ(HistoryStoreOpen(), HISTORY_OK);
  int64_t step = 0;
  ASSERT_EQ(HistoryStepOpen(201, "Alice", 0, &step), HISTORY_OK);
  // The samples cover values that a column or a conversion could spoil: a comma in the text, a
  // hidden marker, an empty description, owner 0, positions near the ends of the int range, and a
  // GlobalId of 0xFFFFFFFF, which would turn into -1 if read as a signed 32-bit number.
  HISTORY_MARKER hidden = Marker(3, -4, "12,90", 250);
  hidden.Visible = false;
  HISTORY_MARKER undescribed = Marker(3, -4, "", -30);
  undescribed.Owner = 0;
  HISTORY_MARKER far = Marker(-2000000, 2000000, "hole", 1 << 30);
  far.GlobalId = 0xFFFFFFFFu;
  std::vector<HISTORY_CHANGE> changes = {
      Change(201, "Alice", 3, -4, HISTORY_BUILD, step, Bare(-10), Marker(3, -4, "12", 0)),
      Change(201, "Alice", 3, -4, HISTORY_MOVE, step, Marker(3, -4, "12", 0), hidden),
      Change(201, "Alice", 3, -4, HISTORY_TEXTURE, step, hidden, undescribed),
      Change(201, "Alice", -2000000, 2000000, HISTORY_SEED, step, Bare(0), far),
      Change(201, "Alice", 3, -4, HISTORY_DELETE, step, undescribed, Bare(-10)),
  };
  // No job 77 was opened; the change has to carry the number through all the same.
  changes[2].Job = 77;
  changes[3].Time = 5;  // a time given is kept
  for (HISTORY_CHANGE &change : changes) ASSERT_EQ(HistoryChangeAdd(&change), HISTORY_OK);
  ASSERT_EQ(HistoryTurnCommit(), HISTORY_OK);

  std::vector<HISTORY_CHANGE> read;
  ASSERT_EQ(HistoryStepChanges(step, &read), HISTORY_OK);
  ASSERT_EQ(read.size(), changes.size());
  for (size_t i = 0; i < changes.size(); ++i) {
    // The clock stands still at kStart in this test, so that is the stamp expected wherever no
    // time was given. The fourth change keeps its 5.
    if (changes[i].Time == 0) changes[i].Time = kStart;
    // Ids must rise from one change to the next, so the answer is in the order of writing. Sorting
    // by time would put the fourth change, with time 5, in front and fail here.
    EXPECT_GT(read[i].Id, i == 0 ? 0 : read[i - 1].Id);
    EXPECT_EQ(ChangeText(read[i]), ChangeText(changes[i])) << i;
  }
}

TEST_F(HistoryStoreTest, UndoneStepsAreRedoneUntilTheNextNewStep) {
  ASSERT_EQ(HistoryStoreOpen(), HISTORY_OK);
  // The clock does not move between these steps, so they share one time and the order of the
  // lookups below has to come from their ids.
  const int64_t s1 = Build(7, 0, 0), s2 = Build(7, 1, 0), s3 = Build(7, 2, 0);
  const int64_t other = Build(8, 3, 0);
  std::vector<HISTORY_STEP> steps;
  // With a limit of 2 the oldest step, s1, is the one cut off.
  ASSERT_EQ(HistoryStepsFind(7, false, 2, &steps), HISTORY_OK);
  EXPECT_EQ(StepIds(steps), (std::vector<int64_t>{s3, s2}));
  EXPECT_EQ(steps[0].Citizen, 7);
  EXPECT_EQ(steps[0].Time, kStart);

  // Undo takes s3, then s2; redo brings back s2 first.
  HistoryStepStateSet(s3, HISTORY_STEP_UNDONE);
  HistoryStepStateSet(s2, HISTORY_STEP_UNDONE);
  HistoryStepStateSet(other, HISTORY_STEP_UNDONE);
  ASSERT_EQ(HistoryStepsFind(7, false, 9, &steps), HISTORY_OK);
  EXPECT_EQ(StepIds(steps), (std::vector<int64_t>{s1}));
  // Undone steps come lowest id first, the reverse of the done ones: s3 was made on top of s2, so
  // s2 has to be back before it.
  ASSERT_EQ(HistoryStepsFind(7, true, 9, &steps), HISTORY_OK);
  EXPECT_EQ(StepIds(steps), (std::vector<int64_t>{s2, s3}));
  HistoryStepStateSet(s2, HISTORY_STEP_DONE);
  ASSERT_EQ(HistoryStepsFind(7, true, 9, &steps), HISTORY_OK);
  EXPECT_EQ(StepIds(steps), (std::vector<int64_t>{s3}));

  // A new step of citizen 7 drops s3 for redo, in the same turn too; citizen 8's stays undone.
  HistoryStepStateSet(s2, HISTORY_STEP_UNDONE);
  const int64_t s4 = Build(7, 4, 0);
  ASSERT_EQ(HistoryStepsFind(7, true, 9, &steps), HISTORY_OK);
  EXPECT_TRUE(steps.empty());
  // s2 was undone again just before s4 was built, so it is dropped together with s3 and appears in
  // neither list.
  ASSERT_EQ(HistoryStepsFind(7, false, 9, &steps), HISTORY_OK);
  EXPECT_EQ(StepIds(steps), (std::vector<int64_t>{s4, s1}));
  HISTORY_STEP dropped{};
  ASSERT_EQ(HistoryStepGet(s3, &dropped), HISTORY_OK);
  EXPECT_EQ(dropped.State, HISTORY_STEP_DROPPED);
  ASSERT_EQ(HistoryStepsFind(8, true, 9, &steps), HISTORY_OK);
  EXPECT_EQ(StepIds(steps), (std::vector<int64_t>{other}));
  // An id that was never given out is reported as not found, unlike a list lookup without matches,
  // which returns HISTORY_OK and an empty list.
  EXPECT_EQ(HistoryStepGet(s4 + 100, &dropped), HISTORY_NOT_FOUND);
}

TEST_F(HistoryStoreTest, CornerChangesNewestFirstWithTheLatestName) {
  ASSERT_EQ(HistoryStoreOpen(), HISTORY_OK);
  std::vector<HISTORY_CHANGE> changes;
  EXPECT_EQ(HistoryCornerChanges(5, 5, 5, &changes), HISTORY_OK);
  EXPECT_TRUE(changes.empty());
  // Seven rounds one second apart: citizen 1 builds in rounds 0, 2, 4 and 6, citizen 2 in rounds
  // 1, 3 and 5. A limit of 5 leaves rounds 6 down to 2.
  for (int i = 0; i < 7; ++i) {
    gNow = kStart + i;
    Build(i % 2 == 0 ? 1 : 2, 5, 5);
    Build(3, 5, 6);  // the next corner: not in the answer
  }
  int64_t step = 0;
  // Opening a step is enough to record the new name; this one gets no change. The older changes
  // were added as "Builder" and must still come back as "Renamed".
  HistoryStepOpen(1, "Renamed", 0, &step);
  ASSERT_EQ(HistoryCornerChanges(5, 5, 5, &changes), HISTORY_OK);
  ASSERT_EQ(changes.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    // Result i stems from round 6 - i, which is even exactly when i is, so the even results belong
    // to citizen 1.
    EXPECT_EQ(changes[i].Time, kStart + 6 - i);
    EXPECT_EQ(changes[i].Citizen, i % 2 == 0 ? 1 : 2);
    EXPECT_STREQ(changes[i].Name, i % 2 == 0 ? "Renamed" : "Builder");
  }
}

TEST_F(HistoryStoreTest, RollbackFindsTheFirstStateOfEachCornerInTheWindow) {
  ASSERT_EQ(HistoryStoreOpen(), HISTORY_OK);
  const int vandal = 66, other = 5;
  int64_t step = 0;
  // The rows below share this one step, also those of citizen 5. The lookup therefore has to go by
  // the citizen in the change and not by the owner of the step.
  HistoryStepOpen(vandal, "Vandal", 0, &step);
  // Each row: when, who, the corner, the height it leaves.
  struct Row {
    int at, citizen, x, z, height;
  } rows[] = {
      {0, vandal, 1, 1, 10},     // before the window
      {100, vandal, 1, 1, 20},   // first in the window: (1,1) back to 10
      {110, vandal, 1, 1, 30},
      {120, vandal, 2, 1, 40},   // (2,1) back to 0, but someone changes it after
      {130, other, 2, 1, 50},
      {140, vandal, 2, 1, 60},
      {150, other, 9, 9, 70},    // someone else's corner
      {160, vandal, 50, 50, 80}, // outside the rectangle
      {170, other, 1, 1, 90}};
  // Holds the last height of each corner, so that a row's Before is what the previous row on that
  // corner left. The corners in rows index it directly and must stay within 0 to 99.
  int height[100][100] = {};
  for (const Row &row : rows) {
    gNow = kStart + row.at;
    HISTORY_CHANGE change = Change(row.citizen, "", row.x, row.z, HISTORY_MOVE, step,
                                   Bare(height[row.x][row.z]), Bare(row.height));
    height[row.x][row.z] = row.height;
    HistoryChangeAdd(&change);
  }

  std::vector<HISTORY_ROLLBACK_CORNER> corners;
  // The start of the window is inclusive: the change at exactly 100 counts. Corner (1,1) thus has
  // the changes at 100 and 110, and its Before is the 10 left by the row at 0. The change at 170
  // is another citizen's and comes later, which sets OthersSince.
  ASSERT_EQ(HistoryRollbackCorners(vandal, kStart + 100, false, 0, 0, 10, 10, &corners),
            HISTORY_OK);
  ASSERT_EQ(corners.size(), 2u);
  EXPECT_EQ(corners[0].X, 1);
  EXPECT_EQ(corners[0].Changes, 2);
  EXPECT_EQ(corners[0].Before.Height, 10);
  EXPECT_EQ(corners[0].FirstTime, kStart + 100);
  EXPECT_EQ(corners[0].LastTime, kStart + 110);
  EXPECT_TRUE(corners[0].OthersSince);
  EXPECT_EQ(corners[1].X, 2);
  EXPECT_EQ(corners[1].Changes, 2);
  EXPECT_EQ(corners[1].Before.Height, 0);
  // Here the other citizen's change at 130 lies between the vandal's at 120 and 140. It counts
  // although the vandal had the last word, so "since" runs from the first change in the window.
  EXPECT_TRUE(corners[1].OthersSince);

  // With true the rectangle is ignored: its coordinates are all 0, yet corner (50,50) is found.
  // Starting at 150 leaves the vandal's change at 160 as the one match.
  ASSERT_EQ(HistoryRollbackCorners(vandal, kStart + 150, true, 0, 0, 0, 0, &corners), HISTORY_OK);
  ASSERT_EQ(corners.size(), 1u);
  EXPECT_EQ(corners[0].X, 50);
  EXPECT_EQ(corners[0].Before.Height, 0);
  EXPECT_FALSE(corners[0].OthersSince);
}

TEST_F(HistoryStoreTest, JobsAndStepsOutliveARestart) {
  ASSERT_EQ(HistoryStoreOpen(), HISTORY_OK);
  HISTORY_JOB_ARGS args{};
  args.X0 = -3, args.Z0 = -4, args.X1 = 5, args.Z1 = 6;
  args.Owner = 201, args.Texture = 12;
  snprintf(args.Text, sizeof args.Text, "all");
  int64_t texture = 0, step = 0, finished = 0, finishedStep = 0, undo = 0, none = 0;
  // The true asks for a step to be opened along with the job. The undo job below passes false and
  // gets step number 0. A job without arguments may pass nullptr.
  ASSERT_EQ(HistoryJobOpen(201, "Alice", HISTORY_TEXTURE, &args, true, &texture, &step),
            HISTORY_OK);
  EXPECT_NE(step, 0);
  HistoryJobOpen(202, "Bob", HISTORY_HIDE, nullptr, true, &finished, &finishedStep);
  HistoryJobOpen(201, "Alice", HISTORY_UNDO, nullptr, false, &undo, &none);
  EXPECT_EQ(none, 0);
  HistoryJobProgressSet(texture, 40, 300);
  // Moves the clock so that the finishing time can be told from the starting time.
  gNow += 60;
  HistoryJobFinish(finished);
  const int64_t single = Build(201, 0, 0);
  HistoryStoreClose();  // the bot stops; its records are written on the way out

  ASSERT_EQ(HistoryStoreOpen(), HISTORY_OK);
  std::vector<HISTORY_JOB> jobs;
  // Unfinished jobs come in the order they were opened; Bob's finished one is missing from the
  // list but can still be fetched by its id.
  ASSERT_EQ(HistoryJobsUnfinished(&jobs), HISTORY_OK);
  ASSERT_EQ(jobs.size(), 2u);
  const HISTORY_JOB &job = jobs[0];
  EXPECT_EQ(job.Id, texture);
  EXPECT_EQ(job.Citizen, 201);
  EXPECT_STREQ(job.Name, "Alice");
  EXPECT_EQ(job.Kind, HISTORY_TEXTURE);
  EXPECT_EQ(job.Step, step);
  EXPECT_EQ(job.State, HISTORY_JOB_RUNNING);
  EXPECT_EQ(job.Done, 40);
  EXPECT_EQ(job.Total, 300);
  EXPECT_EQ(job.Started, kStart);
  // The four coordinates are folded into one number, -3344, whose place values differ, so swapping
  // two of them changes the sum.
  EXPECT_EQ(job.Args.X0 * 1000 + job.Args.Z0 * 100 + job.Args.X1 * 10 + job.Args.Z1,
            -3000 - 400 + 50 + 6);
  EXPECT_EQ(job.Args.Owner, 201);
  EXPECT_EQ(job.Args.Texture, 12);
  EXPECT_STREQ(job.Args.Text, "all");
  EXPECT_EQ(jobs[1].Id, undo);
  HISTORY_JOB done{};
  ASSERT_EQ(HistoryJobGet(finished, &done), HISTORY_OK);
  EXPECT_EQ(done.State, HISTORY_JOB_FINISHED);
  EXPECT_EQ(done.Finished, kStart + 60);

  // The steps are still there, and new numbers come after the old ones.
  std::vector<HISTORY_STEP> steps;
  ASSERT_EQ(HistoryStepsFind(201, false, 9, &steps), HISTORY_OK);
  // Two steps for Alice: the undo job opened none, and the step of Bob's job belongs to him.
  EXPECT_EQ(StepIds(steps), (std::vector<int64_t>{single, step}));
  int64_t job2 = 0, step2 = 0;
  HistoryJobOpen(201, "Alice", HISTORY_SHOW, nullptr, true, &job2, &step2);
  EXPECT_GT(job2, undo);
  EXPECT_GT(step2, single);
}

TEST_F(HistoryStoreTest, AFirstVersionFileIsMigrated) {
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open("history.db", &db), SQLITE_OK);
  // Stops the migration at version 1, which gives an old file without keeping a binary sample of
  // one. The INSERT below names no columns and so depends on the version 1 layout of the steps
  // table.
  ASSERT_EQ(HistorySchemaMigrate(db, 1), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "INSERT INTO steps VALUES(41, 7, 1, 0, 0)", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);

  ASSERT_EQ(HistoryStoreOpen(), HISTORY_OK);
  sqlite3_stmt *version = nullptr;
  // user_version is an integer SQLite keeps in the file header for the application's own use; the
  // schema version is stored there.
  sqlite3_prepare_v2(HistoryStoreDatabase(), "PRAGMA user_version", -1, &version, nullptr);
  ASSERT_EQ(sqlite3_step(version), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(version, 0), HistorySchemaVersion());
  // If the current version were 1, opening the file would migrate nothing and this test would
  // prove nothing.
  EXPECT_GT(HistorySchemaVersion(), 1);
  sqlite3_finalize(version);
  std::vector<HISTORY_STEP> steps;
  ASSERT_EQ(HistoryStepsFind(7, false, 9, &steps), HISTORY_OK);
  EXPECT_EQ(StepIds(steps), (std::vector<int64_t>{41}));
  // Numbering goes on from the highest step in the file, so the step after 41 is 42.
  EXPECT_EQ(Build(7, 0, 0), 42);
  std::vector<HISTORY_JOB> jobs;
  EXPECT_EQ(HistoryJobsUnfinished(&jobs), HISTORY_OK);
  HistoryStoreClose();

  // A file of a later version is not ours to write.
  ASSERT_EQ(sqlite3_open("history.db", &db), SQLITE_OK);
  sqlite3_exec(db, "PRAGMA user_version = 99", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  EXPECT_EQ(HistoryStoreOpen(), HISTORY_UNAVAILABLE);
}

TEST_F(HistoryStoreTest, LookupsAndUpdatesAreIndexSearches) {
  ASSERT_EQ(HistoryStoreOpen(), HISTORY_OK);
  // Statistics of a big file, so the planner chooses as it would there.
  ASSERT_EQ(sqlite3_exec(HistoryStoreDatabase(), "ANALYZE", nullptr, nullptr, nullptr), SQLITE_OK);
  // The updates are listed by name, while the loop takes in the statements from
  // HISTORY_SQL_LOOKUP_FIRST up to HISTORY_SQL_COUNT. A lookup added in that range is checked
  // without a change here; a new update has to be added to the list.
  std::vector<HISTORY_SQL> searched = {HISTORY_SQL_STEP_STATE, HISTORY_SQL_STEP_DROP,
                                       HISTORY_SQL_JOB_PROGRESS, HISTORY_SQL_JOB_FINISH};
  for (int which = HISTORY_SQL_LOOKUP_FIRST; which < HISTORY_SQL_COUNT; ++which)
    searched.push_back(static_cast<HISTORY_SQL>(which));
  for (HISTORY_SQL which : searched) {
    // EXPLAIN QUERY PLAN describes the statement without running it, so the updates change nothing
    // and no parameters need binding.
    const std::string sql = std::string("EXPLAIN QUERY PLAN ") + HistorySqlText(which);
    sqlite3_stmt *plan = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(HistoryStoreDatabase(), sql.c_str(), -1, &plan, nullptr),
              SQLITE_OK)
        << sql;
    int lines = 0;
    while (sqlite3_step(plan) == SQLITE_ROW) {
      const std::string detail = reinterpret_cast<const char *>(sqlite3_column_text(plan, 3));
      // Column 3 holds the description of a plan line. It starts with SCAN when SQLite walks a
      // whole table or index and with SEARCH when it goes to a subset of the rows. rfind with
      // position 0 can match at the very start only, so it is a prefix test.
      EXPECT_EQ(detail.rfind("SCAN", 0), std::string::npos) << HistorySqlText(which) << ": "
                                                             << detail;
      ++lines;
    }
    // Without this, a plan with no lines would pass unchecked.
    EXPECT_GT(lines, 0);
    sqlite3_finalize(plan);
  }
}

TEST_F(HistoryStoreTest, RetentionPurgesOldRowsInBatchesAndKeepsRunningJobs) {
  ASSERT_EQ(HistoryStoreOpen(), HISTORY_OK);
  // One day past the 30 kept, so the jobs, steps and changes added before the clock returns to
  // kStart are due for removal.
  gNow = kStart - 31 * 86400;
  int64_t running = 0, runningStep = 0, finished = 0, finishedStep = 0;
  HistoryJobOpen(1, "Old", HISTORY_HIDE, nullptr, true, &running, &runningStep);
  HistoryJobOpen(1, "Old", HISTORY_HIDE, nullptr, true, &finished, &finishedStep);
  HistoryJobFinish(finished);
  for (int i = 0; i < 1200; ++i) {
    HISTORY_CHANGE change = Change(1, "Old", 1, 1, HISTORY_HIDE, runningStep, Bare(0), Bare(1));
    HistoryChangeAdd(&change);
  }
  gNow = kStart;
  // A fresh change on the same corner as the old ones: the purge must go by age, not by place.
  Build(2, 1, 1);
  ASSERT_EQ(HistoryTurnCommit(), HISTORY_OK);

  mSettings.HistoryDays = 0;  // keeps everything
  EXPECT_EQ(HistoryIdlePurge(), 0);
  mSettings.HistoryDays = 30;
  std::vector<int> batches;
  // A call removes at most 500 changes, so 1200 take three calls, and a return of 0 ends the loop.
  // The first call also takes the steps and the job, which gives 503. One of those two steps
  // belongs to the running job: the job outlives its step.
  for (int removed; (removed = HistoryIdlePurge()) > 0;) batches.push_back(removed);
  // 1200 changes, 2 steps and the finished job.
  EXPECT_EQ(batches, (std::vector<int>{500 + 2 + 1, 500, 200}));
  std::vector<HISTORY_CHANGE> changes;
  ASSERT_EQ(HistoryCornerChanges(1, 1, 10, &changes), HISTORY_OK);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].Citizen, 2);
  std::vector<HISTORY_JOB> jobs;
  ASSERT_EQ(HistoryJobsUnfinished(&jobs), HISTORY_OK);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].Id, running);
}

// The writer thread writes behind the main thread: a lookup still sees what the same turn added,
// and a close writes what was never handed over, for the next start to find.
TEST_F(HistoryStoreTest, ALookupAndACloseSeeWhatTheTurnAdded) {
  ASSERT_EQ(HistoryStoreOpen(), HISTORY_OK);
  // Committed, so this step is handed to the writer, while the next one is still in the buffer.
  // The lookup has to wait for both and return them newest first.
  const int64_t first = Build(7, 2, 3, "11");
  ASSERT_EQ(HistoryTurnCommit(), HISTORY_OK);
  const int64_t second = Build(7, 2, 3, "12");  // no commit: still in the turn's buffer
  std::vector<HISTORY_CHANGE> changes;
  ASSERT_EQ(HistoryCornerChanges(2, 3, 5, &changes), HISTORY_OK);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].Step, second);
  EXPECT_STREQ(changes[0].After.Description, "12");
  EXPECT_EQ(changes[1].Step, first);

  const int64_t pending = Build(7, 4, 4);
  // A change of state is pending like an added record. After the reopening, second must be missing
  // from the done steps, which shows that the close wrote the update too.
  HistoryStepStateSet(second, HISTORY_STEP_UNDONE);
  HistoryStoreClose();
  ASSERT_EQ(HistoryStoreOpen(), HISTORY_OK);
  std::vector<HISTORY_STEP> steps;
  ASSERT_EQ(HistoryStepsFind(7, false, 9, &steps), HISTORY_OK);
  EXPECT_EQ(StepIds(steps), (std::vector<int64_t>{pending, first}));
  ASSERT_EQ(HistoryStepChanges(pending, &changes), HISTORY_OK);
  EXPECT_EQ(changes.size(), 1u);
  // Neither the waiting nor the closing may be logged as a failure of the file.
  EXPECT_TRUE(HistoryLogLines().empty());
}

TEST_F(HistoryStoreTest, OffRecordsNothingAndMakesNoFile) {
  // An empty file name switches the history off.
  mSettings.HistoryFile[0] = '\0';
  EXPECT_EQ(HistoryStoreOpen(), HISTORY_OFF);
  // Starts at 1 so that the check below can see the call set it to 0.
  int64_t step = 1;
  EXPECT_EQ(HistoryStepOpen(1, "A", 0, &step), HISTORY_OFF);
  EXPECT_EQ(step, 0);
  HISTORY_CHANGE change = Change(1, "A", 0, 0, HISTORY_BUILD, 0, Bare(0), Bare(1));
  EXPECT_EQ(HistoryChangeAdd(&change), HISTORY_OFF);
  EXPECT_EQ(HistoryTurnCommit(), HISTORY_OFF);
  std::vector<HISTORY_CHANGE> changes;
  EXPECT_EQ(HistoryCornerChanges(0, 0, 5, &changes), HISTORY_OFF);
  EXPECT_EQ(HistoryIdlePurge(), 0);
  struct stat info;
  EXPECT_NE(stat("history.db", &info), 0);
}

// Each way the file fails: records added meanwhile are kept, lookups say unavailable, nothing is
// tried again before the retry time, and once the fault is gone every record is in the file.
TEST_F(HistoryStoreTest, AFailingFileLosesNothingAndSaysSoOnceEachWay) {
  // Declared outside the cases because the lambdas that lock and unlock the file share it by
  // reference.
  sqlite3 *locker = nullptr;
  struct Case {
    const char *name;
    const char *file;
    std::function<void()> fault;  // after a good start
    std::function<void()> heal;
  } cases[] = {
      {"cannot open", "missing/history.db", [] {}, [] { mkdir("missing", 0755); }},
      {"locked by another process", "history.db",
       [&] {
         sqlite3_open("history.db", &locker);
         sqlite3_exec(locker, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
       },
       [&] {
         sqlite3_exec(locker, "COMMIT", nullptr, nullptr, nullptr);
         sqlite3_close(locker);
       }},
      {"read-only", "history.db",
       [] { sqlite3_exec(HistoryStoreDatabase(), "PRAGMA query_only = 1", nullptr, nullptr, nullptr); },
       [] {}},
      {"disk full", "history.db",
       [] {
         // SQLite does not set this limit below the present size of the file, so 1 means that the
         // file can't grow any more.
         sqlite3_exec(HistoryStoreDatabase(), "PRAGMA max_page_count = 1", nullptr, nullptr,
                      nullptr);
       },
       [] {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The store is closed before its file is removed. The log goes too, so that the line counts
    // below start from zero in each case.
    HistoryStoreClose();
    remove("history.db");
    remove("log.txt");
    gNow = kStart;
    snprintf(mSettings.HistoryFile, sizeof mSettings.HistoryFile, "%s", c.file);
    const bool opens = HistoryStoreOpen() == HISTORY_OK;
    EXPECT_EQ(opens, std::string(c.file) == "history.db");
    if (opens) c.fault();

    int64_t step = 0;
    // The writer works on its own thread, so whether it has met the fault by now is a matter of
    // timing. The checks here and in the loop therefore rule out a result instead of expecting
    // one.
    EXPECT_NE(HistoryStepOpen(9, "Nine", 0, &step), HISTORY_OFF);
    for (int i = 0; i < 300; ++i) {
      HISTORY_CHANGE change = Change(9, "Nine", i, 0, HISTORY_BUILD, step, Bare(0),
                                     Marker(i, 0, "7", 0));
      EXPECT_NE(HistoryChangeAdd(&change), HISTORY_LOST);
    }
    // The writer's failure shows once it has tried: at the latest when a lookup waits for it.
    HistoryTurnCommit();
    EXPECT_EQ(HistoryStoreFlush(HISTORY_SLOW_WAIT_MILLISECONDS), HISTORY_UNAVAILABLE);
    std::vector<HISTORY_STEP> steps;
    // The records waiting in memory are not in the file, so a lookup refuses instead of giving an
    // incomplete answer.
    EXPECT_EQ(HistoryStepsFind(9, false, 5, &steps), HISTORY_UNAVAILABLE);
    HISTORY_CHANGE later = Change(9, "Nine", 0, 1, HISTORY_BUILD, step, Bare(0), Bare(5));
    // Unavailable still means kept: this change is the last of the 301 counted at the end.
    // HISTORY_LOST would mean that it was thrown away.
    EXPECT_EQ(HistoryChangeAdd(&later), HISTORY_UNAVAILABLE);
    // One second short of the retry time: the commit must not try the file again, and the log
    // keeps its single line.
    gNow += HISTORY_RETRY_SECONDS - 1;
    EXPECT_EQ(HistoryTurnCommit(), HISTORY_UNAVAILABLE);
    EXPECT_EQ(HistoryLogLines().size(), 1u);

    c.heal();
    // Completes HISTORY_RETRY_SECONDS since the failure, as the clock had stood at kStart until
    // then. The flush may now try again and writes what was held.
    gNow += 1;
    EXPECT_EQ(HistoryStoreFlush(HISTORY_SLOW_WAIT_MILLISECONDS), HISTORY_OK);
    std::vector<std::string> lines = HistoryLogLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("Error"), std::string::npos);
    EXPECT_NE(lines[0].find("is unavailable"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("works again"), std::string::npos) << lines[1];
    std::vector<HISTORY_CHANGE> changes;
    ASSERT_EQ(HistoryStepChanges(step, &changes), HISTORY_OK);
    EXPECT_EQ(changes.size(), 301u);
    ASSERT_EQ(HistoryStepsFind(9, false, 5, &steps), HISTORY_OK);
    EXPECT_EQ(StepIds(steps), (std::vector<int64_t>{step}));
  }
}

TEST_F(HistoryStoreTest, MemoryKeepsRecordsUpToItsBound) {
  snprintf(mSettings.HistoryFile, sizeof mSettings.HistoryFile, "missing/history.db");
  // The missing folder keeps the file out of reach, so nothing drains the memory while the loop
  // fills it.
  ASSERT_EQ(HistoryStoreOpen(), HISTORY_UNAVAILABLE);
  HISTORY_CHANGE change = Change(9, "", 0, 0, HISTORY_BUILD, 1, Bare(0), Bare(1));
  for (int i = 0; i < HISTORY_PENDING_LIMIT; ++i)
    ASSERT_EQ(HistoryChangeAdd(&change), HISTORY_UNAVAILABLE) << i;
  // The bound is exact: record number HISTORY_PENDING_LIMIT is still kept and the next one is
  // lost. Opening a step needs room as well, so it fails too and gives 0 in place of the 5 set
  // beforehand.
  EXPECT_EQ(HistoryChangeAdd(&change), HISTORY_LOST);
  int64_t step = 5;
  EXPECT_EQ(HistoryStepOpen(9, "", 0, &step), HISTORY_LOST);
  EXPECT_EQ(step, 0);
  mkdir("missing", 0755);
  gNow += HISTORY_RETRY_SECONDS;
  ASSERT_EQ(HistoryStoreFlush(HISTORY_SLOW_WAIT_MILLISECONDS), HISTORY_OK);
  // The flush emptied the memory into the file, so there is room for new records again.
  EXPECT_EQ(HistoryChangeAdd(&change), HISTORY_OK);
}

TEST_F(HistoryStoreTest, ACorruptFileIsMovedAsideAndAFreshOneStarted) {
  // SQLite recognises its files by a fixed header text, so a file of nothing but x is rejected as
  // not being a database.
  const std::string garbage(8192, 'x');
  FILE *file = fopen("history.db", "w");
  fwrite(garbage.data(), 1, garbage.size(), file);
  fclose(file);

  // The caller gets HISTORY_OK because the fresh file works; the log entry is what tells of the
  // damaged one, whose bytes must survive unchanged under the new name.
  ASSERT_EQ(HistoryStoreOpen(), HISTORY_OK);
  EXPECT_EQ(FileText("history.db.corrupt-20071224-150509"), garbage);
  std::vector<std::string> lines = HistoryLogLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Error"), std::string::npos);
  EXPECT_NE(lines[0].find("moved aside as history.db.corrupt-20071224-150509"), std::string::npos)
      << lines[0];
  const int64_t step = Build(4, 0, 0);
  std::vector<HISTORY_CHANGE> changes;
  ASSERT_EQ(HistoryStepChanges(step, &changes), HISTORY_OK);
  EXPECT_EQ(changes.size(), 1u);
}

}  // namespace
