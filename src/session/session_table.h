/*
 * session_table.h - one record per avatar in the world, keyed by session number, kept from the
 * SDK's avatar add, change and delete events.
 *
 * Owns mSessionTable and its records (allocated one by one, freed here), EnabledSessionCount and
 * the bot's own recent session numbers (kept across reconnections, when the table is emptied).
 * Lookups return the record or none (nullptr); records stay at their slot index for their whole
 * life.
 */
#ifndef TOLVANE_SESSION_SESSION_TABLE_H
#define TOLVANE_SESSION_SESSION_TABLE_H

#include <cstdint>

#include "util/array.h"

// What a click on a marker does (STRUCT_AVATAR_SESSION::ClickMode); the value is the object
// command a click queues.
enum {
  CLICKMODE_HIDE = 0,
  CLICKMODE_SHOW = 1,
  CLICKMODE_DELETE = 2,
  CLICKMODE_DETACH = 3
};

struct STRUCT_AVATAR_SESSION {
  int32_t Session;     // session number; the key
  char Name[256];      // avatar name, cut to 255 characters
  int32_t Citizen;     // the user's own citizen number, set when the record is created
  int32_t Privilege;   // citizen whose privileges the avatar uses (kept up by change events): every
                       // rights test and log entry
  int32_t X, Y, Z;     // position in centimetres
  bool TerrainEnabled;
  int32_t TimerStart;  // last restart of the inactivity timer
  int32_t FloodCount;  // command lines counted for flood control
  bool Warned;         // inactivity warning sent since the timer last restarted
  bool IsBot;          // name in square brackets
  bool IsTourist;      // name in double quotes
  bool AllWarned;      // shown the warning about "all" since terrain was last enabled or disabled
  bool Ghost;          // an add came for this session number while the record existed
  int32_t ClickMode;   // what clicking a marker does
  // Terrain rights as SessionHasTerrainRights last found them, under mRightsListGeneration
  // RightsGeneration (0: not looked up since the record was made or its privileges changed), so
  // a flood of lines costs no world call.
  uint32_t RightsGeneration;
  bool HasRights;
  bool RightsTold;     // told of lacking terrain rights since the last flood clear
};

// Slots 0..High-1 are used; the slot at High never is. Grows by 500 when full.
extern Array<STRUCT_AVATAR_SESSION *> mSessionTable;
extern int32_t EnabledSessionCount;  // records with TerrainEnabled set

// Forgets the bot's own session numbers and empties the table; once, before vw_create.
void SessionTableInit();

// Forgets the bot's own session numbers and empties the table.
void SessionTableTerm();

// Sets record's TerrainEnabled, keeping EnabledSessionCount.
void SessionTableTerrainEnabledSet(STRUCT_AVATAR_SESSION *record, bool enabled);

// Frees every record and leaves an empty table of 500 slots; EnabledSessionCount becomes 0.
void SessionClearSessionTable();

// The record of session number n, or nullptr.
STRUCT_AVATAR_SESSION *SessionTableGetSession(int n);

// Index of the lowest empty slot, growing the table when it is full.
int SessionTableGetFreeIndex();

// True when the user may edit terrain: in the TerrainRights list and holding the world's
// terrain right. Looked up once and kept in the record until its Privilege changes or a rights
// list is parsed again (a reload), so only the first test asks the world.
bool SessionHasTerrainRights(STRUCT_AVATAR_SESSION *record);

// True when an entering user is told the terrain manager's state: terrain rights, and not a bot
// or tourist while BotUse or TouristUse forbids them.
bool SessionStateMessageDue(STRUCT_AVATAR_SESSION *record);

// Notes the bot's session number on the connection just made. Each reconnection gives the bot a
// new number, and events its earlier sessions caused may still be on their way.
void SessionTableOwnSessionNote(int session);

// True when session is the bot's: its present number or one of the last few it had.
bool SessionTableIsOwnSession(int session);

// The table's part of the avatar add, change and delete events, inside their handlers
// (terrain/avatars.h); each reads the event's attributes. The add makes or takes over the record
// and returns it. The change returns the record of the session (nullptr: none) with its new
// privilege citizen, whose rights are then looked up again; the position is the caller's to store.
// The delete removes the record and returns true when the user left (not a ghost's time-out).
STRUCT_AVATAR_SESSION *SessionEventAvatarAdd();
STRUCT_AVATAR_SESSION *SessionEventAvatarChange();
bool SessionEventAvatarDelete();

#endif
