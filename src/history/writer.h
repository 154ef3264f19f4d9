/*
 * writer.h - the history's writer thread: it owns the write connection to the file and writes the
 * batches the main thread hands over.
 *
 * The main thread's part is a hand-over (HistoryWriterHand): a swap of its batch for an empty one
 * under a lock. The writer writes every batch it has taken in one transaction, so one turn's
 * records never split across transactions; after a failed attempt it keeps the batches and tries
 * again only when asked (the main thread keeps the retry times and the clock). It connects (WAL,
 * the latest schema, the file's highest numbers), moves a corrupt file aside and starts a fresh
 * one, and purges old rows when asked; it never logs: it reports (HistoryWriterNews) and the main
 * thread logs. After work it looks for a new hand-over every HISTORY_WRITER_POLL_MILLISECONDS for
 * HISTORY_WRITER_AWAKE_MILLISECONDS, so a busy main thread hands over without a wake-up call; then
 * it sleeps until woken, and an idle bot costs nothing. Owns the write connection and its state.
 */
#ifndef TOLVANE_HISTORY_WRITER_H
#define TOLVANE_HISTORY_WRITER_H

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "history/batch.h"

enum { HISTORY_WRITER_POLL_MILLISECONDS = 5, HISTORY_WRITER_AWAKE_MILLISECONDS = 1000 };

// Milliseconds a write waits for another's lock (the writer's wait, not a turn's); rows removed by
// one purge; journal pages after which a commit folds the journal into the file itself (else the
// idle purge does).
enum { HISTORY_BUSY_MILLISECONDS = 20, HISTORY_PURGE_BATCH = 500, HISTORY_JOURNAL_PAGES = 10000 };

struct HISTORY_WRITER;

// What the main thread asks along with a hand-over.
struct HISTORY_ASK {
  bool Attempt;        // write now even though the last attempt failed: a retry
  bool MoveAside;      // a lookup found the file corrupt: move it aside and start a fresh one
  int64_t PurgeBefore; // not 0: once nothing is left to write, purge rows older than this time
  int64_t Now;         // the main thread's clock (seconds since 1970): a moved-aside file's name
};

// What the writer tells; taken by the main thread.
struct HISTORY_NEWS {
  bool Attempted;          // a write or purge ended since the last take
  bool Failing;            // the last of them failed, and the writer is disconnected
  std::string Error;       // SQLite's words for the last failure
  int Written;             // records written since the last take
  int Held;                // records handed over and not written yet
  int Purged;              // rows removed by the last purge since the last take
  int Connections;         // connections made so far; a connection of the lookups made before
                           // the last one may be to a file moved aside
  int64_t MaxStep, MaxJob; // the file's highest numbers at the last connection
  std::vector<std::pair<std::string, std::string>> Asides; // each corrupt file's new name and why
};

// Starts the thread for file; it connects at the first hand-over.
HISTORY_WRITER *HistoryWriterStart(const char *file);

// Hands batch over (it is left empty) with ask; returns the hand-over's number.
int64_t HistoryWriterHand(HISTORY_WRITER *writer, HISTORY_BATCH *batch, const HISTORY_ASK &ask);

// Waits at most milliseconds for the writer to have done hand-over number; whether it has.
bool HistoryWriterWait(HISTORY_WRITER *writer, int64_t number, int milliseconds);

// Takes the news: false, and *news untouched, when there is nothing new (a load, no lock).
bool HistoryWriterNews(HISTORY_WRITER *writer, HISTORY_NEWS *news);

// The write connection, or null: for tests and benchmarks, only while the writer has done every
// hand-over (after HistoryWriterWait).
sqlite3 *HistoryWriterDatabase(HISTORY_WRITER *writer);

// Stops the writer: with write, after one last attempt at what it holds (failing or not);
// without, what it holds is not written. Waits at most milliseconds for the thread to end: true
// when it ended, with every record not written in *left; false when it is left to end alone
// (what it still writes is in the file; *left is empty). The writer is gone either way.
bool HistoryWriterStop(HISTORY_WRITER *writer, bool write, int milliseconds,
                       std::vector<HISTORY_BATCH> *left);

#endif
