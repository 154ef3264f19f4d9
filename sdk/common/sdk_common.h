/*
 * sdk_common.h - what both SDK implementations (vw_sdk_net, vw_sdk_local) share.
 *
 * Owns the attribute store (int and bool values share one slot per number, string and data
 * another), the event-handler table and the result-callback table, and implements on them the
 * vw_int .. vw_data_set, vw_event_set and vw_callback_set functions of vw_sdk.h. An implementation
 * turns what its world sends into WORLD_EVENT records (worldsim/core/world.h) and hands each to
 * SdkEventDispatch, which sets the event's attributes and then runs its handler; attributes an
 * event does not carry keep their values. Calls nothing but the installed handlers.
 * Single-threaded, like the SDK itself.
 */
#ifndef SDK_COMMON_SDK_COMMON_H
#define SDK_COMMON_SDK_COMMON_H

#include <string>
#include <vector>

#include "vw_sdk.h"
#include "worldsim/core/world.h"

/* Forgets every attribute value and every handler (vw_term, and between tests). */
void SdkCommonReset(void);

/* Sets the attributes an event carries, as its handler will read them:
   avatar events 206-211, 218, 219; cell begin and end 224, 225; cell object, object add and
   delete 224, 225, 230-240, 244-249 (and 245, the acting session); click and select the same
   with 206, the clicking session; chat and whisper 222, 223 and 207 (the speaker's name);
   world attributes 44, 57, 95. Other kinds set nothing. */
void SdkEventAttributesSet(const WORLD_EVENT &event);

/* The SDK event number a world event arrives as, or -1 for none (console messages, URL sends,
   noises and ejections have no SDK event; a whisper arrives as chat). */
int SdkEventNumber(int kind);

/* Sets the event's attributes, then runs its handler. False when the kind has no SDK event or
   no handler is installed; the attributes are set either way when it has one. */
bool SdkEventDispatch(const WORLD_EVENT &event);

/* A result callback's handler, or null. An installed one makes its requests asynchronous. */
VW_CALLBACK_HANDLER SdkCallbackHandler(int callback);

/* Runs the result callback with rc; false when none is installed. For object results, set
   230 and 231 (the object's numbers) before calling it. */
bool SdkCallbackDispatch(int callback, int rc);

/* The object a load or change request describes: 230-240, 244, 248, 249 as set by the caller. */
void SdkObjectFromAttributes(WORLD_OBJECT *object);

/* Sets 230, 231 and 246 from an object the server accepted (after a load or change). */
void SdkObjectResultToAttributes(const WORLD_OBJECT &object);

/* Sets 44, 57 and 95 (also done by the world-attributes event; vw_enter needs them at once). */
void SdkWorldInfoToAttributes(const WORLD_INFO &info);

/* The console message the caller set up: 329-334. */
void SdkConsoleFromAttributes(WORLD_MESSAGE *message);

/* The caller's journal, for tests that check what a request set up and in which order: every
   attribute the caller sets, as its number, and every request an implementation notes, as its
   function's name. Off until started; SdkCommonReset stops and empties it. */
void SdkJournalStart(void);
void SdkJournalNote(const char *call);
const std::vector<std::string> &SdkJournal(void);

/* The cell in a cell-query value (228): X in the upper 16 bits, Z in the lower, each signed. */
void SdkCellIteratorSplit(int value, int *cellX, int *cellZ);
int SdkCellIteratorMake(int cellX, int cellZ);

#endif
