/*
 * requests.h - the map of terrain/requests/: the whole life of a request the bot sends the world,
 * and which module of this folder owns each step. Declares nothing; include the module you use.
 *
 *  1. Queued. A cell to learn goes into the query queue (query_queue.h): at the head with
 *     priority (a marker event, a seed, a selected object's cell), each user's latest area once,
 *     the sweep's and the learning's cells in the background. An object command on one marker
 *     goes into the command queue (command_queue.h): a click appends one to the user's line, a
 *     bulk selection is counted at once and makes its commands as the line drains. The lines are
 *     served in turn, one command each (fair share), behind the front that handed-back requests
 *     go to. A user has one job at a time: the chat's guard (commands/chat) refuses a new one
 *     while the user has a registry entry or a queued command.
 *  2. Sent. Each connected turn the query queue sends up to MaxQueries queries and keeps no more
 *     than MaxQueries waiting for their cell end (query_queue.cpp); the command processing sends
 *     up to MaxCommands marker reloads or deletes and keeps no more than MaxCommands object
 *     requests waiting (command_process.h). A command with nothing to do sends nothing.
 *  3. Pending. Every request sent is registered (registry.h) for the asking session, keyed by
 *     corner and type: CALLBACK_QUERY, CALLBACK_SHOWHIDE, CALLBACK_TEXTURE, CALLBACK_DELETE,
 *     CALLBACK_DETACH. The queues read their outstanding counts there.
 *  4. Confirmed by a world event: a query by its cell's end (object_events), a hide, show or
 *     texture by the marker's object add (object_events), a delete or detach by the bot's own
 *     object delete (marker_processing). The confirmation ends the entry; when nothing of the
 *     user's job is left, pending or queued, the user gets the job's finished message (jobs.h).
 *  5. Re-sent. An entry unconfirmed for CALLBACK_STALE_SECONDS (10 s), checked once per connected
 *     turn, goes back to its queue, a command at the front, and an object request also has its
 *     corner verified; a lost connection hands every entry back (resend.h).
 *  6. Recorded. The requests the bot makes on its own account (the marker processing's loads,
 *     changes and deletes, the cells' terrain sets) are recorded in send order per result kind,
 *     with what mends a refusal (records.h): the registry does not watch them.
 *  7. Refused. The world's verdicts come in at one place, the object and terrain result callbacks
 *     (results.h). An object already gone ends the registry's delete or detach of it (its job as
 *     if confirmed, the corner verified); the same verdict then mends the oldest record. A delete
 *     refused as gone at the call ends the same way (command_process.h, jobs.h); any other
 *     refusal of a registered request waits for step 5.
 *  8. Parked. A record whose verdict a lost connection took, or refused as not connected, is
 *     parked (records.h) and resumed, sent again without counting, once the world admits the bot
 *     (recovery.h).
 *  9. Recovered. A refused record is mended (recovery.h): its corner verified by a query, or the
 *     request sent again up to REQUEST_ATTEMPTS_MAX times.
 *
 * Modules, lowest first: command_queue, registry, records; query_queue (registry, command queue);
 * recovery (records, query queue); jobs and resend (registry and both queues); command_process
 * (the queues, registry, jobs); results (registry, records, recovery, jobs).
 */
#ifndef TOLVANE_TERRAIN_REQUESTS_REQUESTS_H
#define TOLVANE_TERRAIN_REQUESTS_REQUESTS_H
#endif
