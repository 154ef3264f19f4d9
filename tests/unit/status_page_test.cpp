// The status server's texts from a snapshot: text from the world escaped on the page, the
// metrics in the Prometheus text format with a cumulative histogram, the log's last lines, and
// the job records kept from the command queue.
#include "status/page.h"

#include <gtest/gtest.h>

#include <fstream>

#include "status/snapshot.h"
#include "terrain/requests/command_queue.h"
#include "terrain/requests/registry.h"
#include "tests/support/bot_reset.h"
#include "tests/support/temp_folder.h"

namespace {

// A snapshot filled in by hand, so the page and metrics tests need no bot state. Its texts hold
// the characters HTML treats specially, and most of its counts differ, so that a value printed
// under the wrong name shows up.
STATUS_SNAPSHOT Sample() {
  STATUS_SNAPSHOT s;
  s.World = "w<orld>";
  s.Version = "2.0.9";
  s.Users = {{2, 101, "<script>alert('x')</script>", true}, {3, 102, "A & \"B\"", false}};
  s.EditingUsers = 1;
  s.Jobs = {{2, "<b>", COMMAND_HIDE, 40, 15, 7}};
  s.CommandQueue = 14;
  // Index 2 is expected in the metrics as the kind "query".
  s.Pending[2] = 3;
  s.Sent[CALLBACK_SHOWHIDE] = 41;
  s.Resent[CALLBACK_QUERY] = 2;
  s.ObjectRefusals = 1;
  s.Markers = 40;
  // Five turns in all, with two bucket bounds and three bucket counts, the last for turns above
  // the highest bound. The counts are per bucket here; the metrics text has to add them up, so 3,
  // 2, 0 becomes 3, 5, 5.
  s.Turns = {5, 0.004, 0.002, {0.001, 0.01}, {3, 2, 0}};
  return s;
}

TEST(StatusPageTest, EscapesEveryTextFromTheWorld) {
  const std::string page = StatusPageHtml(Sample(), {"a <log> line & more"}, "?token=a&b");
  // The search covers the whole page, so the page's own markup must not use a bare <b> or <script>
  // tag either, or this fails although the escaping is right.
  for (const char *raw : {"<script>", "<b>", "w<orld>", "<log>", "A & \"B\"", "?token=a&b"})
    EXPECT_EQ(page.find(raw), std::string::npos) << raw;
  for (const char *escaped : {"&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;", "&lt;b&gt;",
                              "w&lt;orld&gt;", "a &lt;log&gt; line &amp; more",
                              "A &amp; &quot;B&quot;", "terrain.png?token=a&amp;b"})
    EXPECT_NE(page.find(escaped), std::string::npos) << escaped;
  // The job has 40 commands in total and 15 left, so 40 - 15 = 25 are done.
  EXPECT_NE(page.find("<span class=\"done\">25</span> of <span class=\"total\">40</span>"),
            std::string::npos);
}

TEST(StatusPageTest, MetricsAreCountersGaugesAndACumulativeHistogram) {
  const std::string m = StatusMetricsText(Sample());
  // The newline at the end of an entry keeps a value from matching as the start of a longer one,
  // such as 2 in 20. Kinds with a count of 0 must be written too.
  for (const char *line :
       {"# TYPE tolvane_users gauge\ntolvane_users 2\n", "tolvane_users_editing 1\n",
        "tolvane_command_queue_commands 14\n", "tolvane_requests_pending{kind=\"query\"} 3\n",
        "tolvane_markers 40\n", "tolvane_requests_sent_total{kind=\"showhide\"} 41\n",
        "tolvane_requests_resent_total{kind=\"query\"} 2\n",
        "tolvane_requests_resent_total{kind=\"texture\"} 0\n",
        "tolvane_requests_refused_total{kind=\"object\"} 1\n",
        "tolvane_requests_refused_total{kind=\"terrain\"} 0\n", "# TYPE tolvane_jobs_started_total counter\n",
        "tolvane_jobs_running 1\n", "# TYPE tolvane_turn_duration_seconds histogram\n",
        "tolvane_turn_duration_seconds_bucket{le=\"0.001\"} 3\n",
        "tolvane_turn_duration_seconds_bucket{le=\"0.01\"} 5\n",
        "tolvane_turn_duration_seconds_bucket{le=\"+Inf\"} 5\n",
        "tolvane_turn_duration_seconds_count 5\n", "tolvane_world_connected 0\n"})
    EXPECT_NE(m.find(line), std::string::npos) << line;
}

TEST(StatusPageTest, TheLogTailKeepsTheLastLinesOfALongFile) {
  tolvane_test::TempFolder folder("status_page");
  const std::string path = folder.Path() + "/log.txt";
  {
    std::ofstream out(path);
    for (int i = 0; i < 5000; ++i) out << "entry " << i << "\n";
  }
  // The newline that ends the file must not count as a further, empty line: the 50 lines run from
  // 4950 to 4999.
  const std::vector<std::string> lines = StatusLogTail(path, STATUS_LOG_LINES);
  ASSERT_EQ(lines.size(), 50u);
  EXPECT_EQ(lines.front(), "entry 4950");
  EXPECT_EQ(lines.back(), "entry 4999");
  // A file that can't be opened gives no lines rather than an error.
  EXPECT_TRUE(StatusLogTail(folder.Path() + "/none", 50).empty());
}

TEST(StatusPageTest, AJobIsSeenWhileItsLineHoldsCommandsAndEndsWhenItDrains) {
  tolvane_test::BotStateReset();
  STATUS_COUNTERS counters;
  for (int i = 0; i < 3; ++i) TerrainQueueCommand(i, 0, COMMAND_DELETE, 7, false, false, 0, 0);
  StatusJobsTrack(&counters);
  // The second call finds the same job still queued and must not count it as started again.
  StatusJobsTrack(&counters);
  EXPECT_EQ(counters.JobsStarted, 1u);
  STATUS_SNAPSHOT s = StatusSnapshotBuild(counters);
  ASSERT_EQ(s.Jobs.size(), 1u);
  EXPECT_EQ(s.Jobs[0].Kind, COMMAND_DELETE);
  EXPECT_EQ(s.Jobs[0].Total, 3);
  // Left is counted afresh from the queue, while Total keeps the size recorded by the tracking
  // calls: 2 left of 3.
  TerrainCommandQueueRemoveNext();
  s = StatusSnapshotBuild(counters);
  EXPECT_EQ(s.Jobs[0].Left, 2);
  EXPECT_EQ(s.Jobs[0].Total, 3);
  while (TerrainCommandQueueNext() != nullptr) TerrainCommandQueueRemoveNext();
  // This call finds no commands left for the job, counts it as finished and drops its record.
  StatusJobsTrack(&counters);
  EXPECT_EQ(counters.JobsFinished, 1u);
  EXPECT_TRUE(StatusSnapshotBuild(counters).Jobs.empty());
  // The job records live outside the local counters, so they would otherwise reach the next test.
  StatusJobsClear();
  tolvane_test::BotStateReset();
}

}  // namespace
