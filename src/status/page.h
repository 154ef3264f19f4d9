/*
 * page.h - the status server's texts made from a snapshot: the operator's page (HTML, refreshing
 * itself), the metrics in the Prometheus text format, and the last entries of the action log.
 *
 * Owns no state; any thread. Every text from the world or the log (names, the world's name,
 * log lines) goes into the page HTML-escaped, so none of it can become markup.
 */
#ifndef TOLVANE_STATUS_PAGE_H
#define TOLVANE_STATUS_PAGE_H

#include <string>
#include <vector>

#include "status/snapshot.h"

// Entries of the action log the page shows, the newest last.
enum { STATUS_LOG_LINES = 50 };

// text with & < > " ' written as character references.
std::string StatusHtmlEscape(const std::string &text);

// The page; lines are the action log's last entries, oldest first; query is added to the map's
// address (the token, when the page was asked for with one).
std::string StatusPageHtml(const STATUS_SNAPSHOT &s, const std::vector<std::string> &lines,
                           const std::string &query);

// The metrics; every name begins tolvane_, counters end in _total, units are in the names.
std::string StatusMetricsText(const STATUS_SNAPSHOT &s);

// The last count lines of the file, oldest first; reads at most its last 64 KiB. None when the
// file cannot be read.
std::vector<std::string> StatusLogTail(const std::string &path, int count);

// The word for a command kind (COMMAND_*): "hide", "show", "delete", "detach", "texture".
const char *StatusKindName(int kind);

#endif
