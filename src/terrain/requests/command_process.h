/*
 * command_process.h - executes the object command queue (command_queue.h) a few commands at a
 * time.
 *
 * Owns no state. Each connected turn, TerrainCommandQueueProcess executes at most MaxCommands
 * commands, in the order the queue serves them (the front first, then the sessions' lines in
 * turn, one command each), and never lets more than MaxCommands object requests wait for
 * confirmation: a hide, show or texture reloads the corner's marker, a delete or detach deletes
 * it, and each request sent is registered in the registry for the asking session. A command whose
 * corner holds no marker, or whose marker already looks as asked, is dropped without a request;
 * when it was the last of its session's job, the job ends with its finished message
 * (TerrainCallbackJobEnd, jobs.h). A refused delete or detach stays next and is tried again,
 * unless the world says the object is already gone: then it is dropped and handed to
 * TerrainCallbackObjectGone (jobs.h), which ends the job and has the corner queried again. Main
 * thread only.
 */
#ifndef TOLVANE_TERRAIN_REQUESTS_COMMAND_PROCESS_H
#define TOLVANE_TERRAIN_REQUESTS_COMMAND_PROCESS_H

// Executes this turn's commands. Once per connected turn.
void TerrainCommandQueueProcess(void);

#endif
