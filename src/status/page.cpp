// The operator's page and the action log's last entries.
#include "status/page.h"

#include <cstdarg>
#include <cstdio>
#include <deque>
#include <fstream>

#include "terrain/requests/registry.h"
#include "terrain/world_events.h"

namespace {

// Seconds between the page's own reloads.
const int kPageRefreshSeconds = 5;

// The part of the log the page reads: its newest entries fit many times over.
const std::streamoff kLogTailBytes = 65536;

// Callback types with what the page and the metrics call them, CALLBACK_* order from 1.
const char *const kPendingNames[] = {"", "showhide", "query", "delete", "detach", "texture"};

// Declared apart from its definition because GCC does not accept the attribute on a definition. It
// lets the compiler check the arguments against the format.
std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char *format, ...) {
  // Longer results are cut to 511 characters. Text of unknown length, such as names, the world and
  // the version, is therefore joined on outside Format, where its percent signs have no meaning
  // either.
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// Every state other than the two named counts as entering.
const char *WorldStateName(int state) {
  switch (state) {
    case WORLD_STATE_CONNECTED:
      return "connected";
    case WORLD_STATE_DISCONNECTED:
      return "disconnected, reconnecting";
    default:
      return "entering";
  }
}

// Shows the two largest units and drops the rest: 125 gives "2m 05s" and 7384 gives "2h 03m".
// Hours are not turned into days, so 90000 gives "25h 00m".
std::string Duration(int64_t seconds) {
  if (seconds < 60) return Format("%llds", static_cast<long long>(seconds));
  if (seconds < 3600)
    return Format("%lldm %02llds", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
  return Format("%lldh %02lldm", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60));
}

// One row of a two-column table: a label and its value, with the value's id for scripts.
std::string Row(const char *id, const char *label, const std::string &value) {
  // The value goes in as HTML, since some rows pass a span; a caller with plain text must escape
  // it first. It is added after Format so its length is not limited.
  return Format("<tr><th>%s</th><td id=\"%s\">", label, id) + value + "</td></tr>\n";
}

const char kStyle[] =
    "body{font-family:sans-serif;margin:1em;background:#f6f6f2;color:#222}"
    "h1{font-size:1.4em;margin:0 0 .4em}h2{font-size:1.1em;margin:1em 0 .3em}"
    "table{border-collapse:collapse}th,td{padding:2px 8px;text-align:left;"
    "border-bottom:1px solid #ddd}th{font-weight:600}"
    ".grid{display:flex;flex-wrap:wrap;gap:2em}.ok{color:#070}.bad{color:#b00}"
    "pre{background:#fff;border:1px solid #ddd;padding:.5em;font-size:.85em;overflow-x:auto}"
    "progress{width:8em}";

}  // namespace

const char *StatusKindName(int kind) {
  static const char *const kNames[] = {"hide", "show", "delete", "detach", "texture"};
  // These numbers are not the callback types: 2 is a delete here but a query in kPendingNames. A
  // new kind needs its name in the list and a higher limit than 5.
  return kind >= 0 && kind < 5 ? kNames[kind] : "commands";
}

// Goes through the text once, so the ampersand that starts a replacement is not itself replaced.
// Both quote marks are covered, which lets the result stand inside an attribute, and the bytes of
// UTF-8 letters pass unchanged.
std::string StatusHtmlEscape(const std::string &text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// Builds the page from its arguments alone, without touching the bot's live state. Text from
// users, the world or the log must pass StatusHtmlEscape on its way in. The ids and classes are
// what scripts find values by, so renaming one breaks them.
std::string StatusPageHtml(const STATUS_SNAPSHOT &s, const std::vector<std::string> &lines,
                           const std::string &query) {
  const bool connected = s.WorldState == WORLD_STATE_CONNECTED;
  // Escaped once here, as it is used in the title, the heading and the table.
  const std::string world = StatusHtmlEscape(s.World);
  std::string page = Format("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
                            "<meta http-equiv=\"refresh\" content=\"%d\">",
                            kPageRefreshSeconds);
  page += "<title>Tolvane: " + world + "</title><style>" + kStyle + "</style></head><body>\n";
  page += "<h1>Tolvane Terrain Manager in " + world + "</h1>\n<div class=\"grid\"><div>\n";
  page += "<h2>State</h2><table>\n";
  page += Row("world", "World", world);
  page += Row("online", "Terrain manager", s.Online ? "<span class=\"ok\">online</span>"
                                                    : "<span class=\"bad\">offline</span>");
  page += Row("connection", "Connection",
              Format("<span class=\"%s\">%s</span>", connected ? "ok" : "bad",
                     WorldStateName(s.WorldState)));
  // Measured to the moment the snapshot was made, not to the moment the page is built.
  page += Row("uptime", "Uptime", Duration(s.Made - s.Started));
  page += Row("version", "Version", StatusHtmlEscape(s.Version));
  page += "</table>\n<h2>Queues</h2><table>\n";
  page += Row("cell-queue", "Cells to query", std::to_string(s.CellQueue));
  page += Row("command-queue", "Object commands", std::to_string(s.CommandQueue));
  page += Row("message-queue", "Messages to send", std::to_string(s.MessageQueue));
  // Runs over the callback types, which start at 1, hence the empty first name in kPendingNames.
  // The c_str() pointers stay valid because their temporary strings live until the whole statement
  // ends.
  for (int type = CALLBACK_SHOWHIDE; type <= CALLBACK_TEXTURE; ++type)
    page += Row((std::string("pending-") + kPendingNames[type]).c_str(),
                (std::string("Pending ") + kPendingNames[type]).c_str(),
                std::to_string(s.Pending[type]));
  page += Row("parked", "Parked until back in the world", std::to_string(s.Parked));
  page += "</table>\n<h2>Cache</h2><table>\n";
  page += Row("cells", "Cells known", std::to_string(s.Cells));
  page += Row("markers", "Markers", std::to_string(s.Markers));
  page += Row("memory", "Memory", Format("%.1f KiB", s.MemoryBytes / 1024.0));
  page += Row("world-size", "World size", Format("%d cells from the centre", s.WorldSize));
  page += "</table>\n</div><div>\n";

  page += Format("<h2>Users (<span id=\"users-count\">%zu</span>, "
                 "<span id=\"editing-count\">%d</span> editing)</h2>\n",
                 s.Users.size(), s.EditingUsers);
  page += "<table id=\"users\"><tr><th>Session</th><th>Citizen</th><th>Name</th>"
          "<th>Editing</th></tr>\n";
  // Just the numbers go through Format; the name is escaped and joined on, so a long one cannot
  // cut off the row's closing tags.
  for (const STATUS_USER &u : s.Users)
    page += Format("<tr><td>%d</td><td>%d</td><td class=\"name\">", u.Session, u.Citizen) +
            StatusHtmlEscape(u.Name) + "</td><td class=\"editing\">" +
            (u.Editing ? "yes" : "no") + "</td></tr>\n";
  page += "</table>\n";

  page += Format("<h2>Jobs (<span id=\"jobs-count\">%zu</span>)</h2>\n", s.Jobs.size());
  page += "<table id=\"jobs\"><tr><th>User</th><th>Kind</th><th>Progress</th><th>Age</th></tr>\n";
  for (const STATUS_JOB &j : s.Jobs) {
    // A job stores what is left, while the bar needs what is done: Total 40 with Left 15 shows 25
    // of 40.
    const int32_t done = j.Total - j.Left;
    page += "<tr><td class=\"name\">" + StatusHtmlEscape(j.Name) + "</td>" +
            Format("<td class=\"kind\">%s</td><td class=\"progress\">"
                   "<progress max=\"%d\" value=\"%d\"></progress> "
                   "<span class=\"done\">%d</span> of <span class=\"total\">%d</span></td>"
                   "<td>%s</td></tr>\n",
                   StatusKindName(j.Kind), j.Total, done, done, j.Total,
                   Duration(j.Seconds).c_str());
  }
  page += "</table>\n</div></div>\n";

  // The query follows the file name directly, so it must bring its own question mark or be empty.
  // Once the picture has loaded, the handler records its width in a data attribute, which tells a
  // script that the map arrived.
  page += "<h2>Terrain map</h2>\n<img id=\"map\" src=\"terrain.png" + StatusHtmlEscape(query) +
          "\" alt=\"terrain map\" onload=\"this.dataset.loaded=this.naturalWidth\">\n";
  page += "<h2>Action log (last entries)</h2>\n<pre id=\"log\">";
  // The pre element keeps line breaks, so each entry needs just a newline after it.
  for (const std::string &line : lines) page += StatusHtmlEscape(line) + "\n";
  page += "</pre>\n</body></html>\n";
  return page;
}

// Writes each metric as a help line, a type line and its samples, in the plain text form that
// metric collectors read. The metric names and labels are an interface: stored series and
// dashboards depend on them.
std::string StatusMetricsText(const STATUS_SNAPSHOT &s) {
  std::string m;
  auto gauge = [&m](const char *name, const char *help, double value) {
    // 17 significant digits bring a double back exactly when it is read. Whole numbers, such as
    // the start time, print without an exponent or a fraction.
    m += Format("# HELP %s %s\n# TYPE %s gauge\n%s %.17g\n", name, help, name, name, value);
  };
  auto counter = [&m](const char *name, const char *help, double value) {
    // A counter may only grow while the bot runs, which is what collectors assume when they work
    // out rates; a value that can fall belongs in a gauge.
    m += Format("# HELP %s %s\n# TYPE %s counter\n%s %.17g\n", name, help, name, name, value);
  };
  m += "# HELP tolvane_build_info The bot's version.\n# TYPE tolvane_build_info gauge\n";
  // The value is a constant 1; the information is in the label.
  m += "tolvane_build_info{version=\"" + s.Version + "\"} 1\n";
  gauge("tolvane_start_time_seconds", "When the bot started, seconds since the epoch.",
        static_cast<double>(s.Started));
  gauge("tolvane_world_connected", "1 while the bot is in the world.",
        s.WorldState == WORLD_STATE_CONNECTED ? 1 : 0);
  gauge("tolvane_online", "1 while the terrain manager is online.", s.Online ? 1 : 0);
  counter("tolvane_reconnections_total", "Times the bot came back into the world.",
          static_cast<double>(s.Counters.Reconnections));
  gauge("tolvane_users", "Avatars in the world.", static_cast<double>(s.Users.size()));
  gauge("tolvane_users_editing", "Avatars with terrain editing on.", s.EditingUsers);
  gauge("tolvane_query_queue_cells", "Cells waiting for a query.", s.CellQueue);
  gauge("tolvane_command_queue_commands", "Object commands waiting to be sent.", s.CommandQueue);
  gauge("tolvane_message_queue_messages", "Messages waiting to be sent.", s.MessageQueue);
  // The help and type lines may appear once per metric name, so they stand before the loop and
  // each kind adds just a sample.
  m += "# HELP tolvane_requests_pending Requests sent and awaiting confirmation, by kind.\n"
       "# TYPE tolvane_requests_pending gauge\n";
  for (int type = CALLBACK_SHOWHIDE; type <= CALLBACK_TEXTURE; ++type)
    m += Format("tolvane_requests_pending{kind=\"%s\"} %d\n", kPendingNames[type],
                s.Pending[type]);
  // The counts are indexed by callback type, so the array must reach CALLBACK_TEXTURE, and its
  // element 0 is not read. They are printed as integers, which stays exact where a double would
  // begin to round.
  auto byKind = [&m](const char *name, const char *help, const uint64_t *counts) {
    m += Format("# HELP %s %s\n# TYPE %s counter\n", name, help, name);
    for (int type = CALLBACK_SHOWHIDE; type <= CALLBACK_TEXTURE; ++type)
      m += Format("%s{kind=\"%s\"} %llu\n", name, kPendingNames[type],
                  static_cast<unsigned long long>(counts[type]));
  };
  byKind("tolvane_requests_sent_total", "Requests sent and registered for confirmation, by kind.",
         s.Sent);
  byKind("tolvane_requests_resent_total",
         "Requests sent again: unconfirmed for 10 s, or cut off by a lost connection.", s.Resent);
  // These kinds are families of requests, not the callback kinds used above, so the labels of the
  // two cannot be matched one to one.
  m += "# HELP tolvane_requests_refused_total Requests the world refused, by family.\n"
       "# TYPE tolvane_requests_refused_total counter\n";
  m += Format("tolvane_requests_refused_total{kind=\"query\"} %llu\n",
              static_cast<unsigned long long>(s.QueryRefusals));
  m += Format("tolvane_requests_refused_total{kind=\"object\"} %llu\n",
              static_cast<unsigned long long>(s.ObjectRefusals));
  m += Format("tolvane_requests_refused_total{kind=\"terrain\"} %llu\n",
              static_cast<unsigned long long>(s.TerrainRefusals));
  gauge("tolvane_requests_parked", "The bot's requests waiting for it to be back in the world.",
        s.Parked);
  gauge("tolvane_jobs_running", "Users' jobs with commands queued or pending.",
        static_cast<double>(s.Jobs.size()));
  counter("tolvane_jobs_started_total", "Users' jobs begun.",
          static_cast<double>(s.Counters.JobsStarted));
  counter("tolvane_jobs_finished_total", "Users' jobs done.",
          static_cast<double>(s.Counters.JobsFinished));
  gauge("tolvane_cache_cells", "Cells the bot knows.", s.Cells);
  gauge("tolvane_markers", "Markers the bot knows.", s.Markers);
  gauge("tolvane_cache_memory_bytes", "Memory the cache takes.",
        static_cast<double>(s.MemoryBytes));
  const STATUS_TURNS &t = s.Turns;
  m += "# HELP tolvane_turn_duration_seconds Processor time of each main-loop turn.\n"
       "# TYPE tolvane_turn_duration_seconds histogram\n";
  // The snapshot counts each turn in one bucket, but the format wants each line to include all
  // shorter turns: buckets of 5, 3 and 1 are written as 5, 8 and then the total.
  uint64_t cumulative = 0;
  for (size_t i = 0; i < t.Buckets.size(); ++i) {
    cumulative += t.Buckets[i];
    // A bucket past the last bound has no limit to print; its turns appear in the +Inf line below.
    if (i < t.Bounds.size())
      m += Format("tolvane_turn_duration_seconds_bucket{le=\"%g\"} %llu\n", t.Bounds[i],
                  static_cast<unsigned long long>(cumulative));
  }
  // The format requires this line to equal the count line below, so both print Count.
  m += Format("tolvane_turn_duration_seconds_bucket{le=\"+Inf\"} %llu\n",
              static_cast<unsigned long long>(t.Count));
  m += Format("tolvane_turn_duration_seconds_sum %.17g\n", t.SumSeconds);
  m += Format("tolvane_turn_duration_seconds_count %llu\n",
              static_cast<unsigned long long>(t.Count));
  // A histogram does not keep its largest value, so that is given as a separate gauge.
  gauge("tolvane_turn_duration_longest_seconds", "The longest turn since start-up.",
        t.LongestSeconds);
  return m;
}

// Gives the last count lines, oldest first, or none when the path is empty or the file cannot be
// opened. Fewer come back when the log is short or its lines are so long that the tail holds
// fewer.
std::vector<std::string> StatusLogTail(const std::string &path, int count) {
  std::vector<std::string> lines;
  if (path.empty()) return lines;
  // Binary mode makes positions plain byte offsets, which the seek below relies on.
  std::ifstream in(path, std::ios::binary);
  if (!in) return lines;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  // A log of 100000 bytes is read from byte 34464, so the cost of a page does not grow with the
  // log.
  const std::streamoff start = size > kLogTailBytes ? size - kLogTailBytes : 0;
  in.seekg(start);
  std::deque<std::string> kept;
  std::string line;
  // A read that starts inside a line drops that part line.
  if (start > 0) std::getline(in, line);
  while (std::getline(in, line)) {
    // Takes off the carriage return of a line that ends in CR LF, which getline leaves in place.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    kept.push_back(line);
    // Dropping the oldest line as soon as there is one too many keeps memory to count + 1 lines;
    // with a count of 0 nothing is kept.
    if (static_cast<int>(kept.size()) > count) kept.pop_front();
  }
  lines.assign(kept.begin(), kept.end());
  return lines;
}
