/*
 * rights_list.h - rights lists: which citizens may use the terrain manager, as given by the
 * TerrainRights setting.
 *
 * Owns: mTerrainRights, the process's parsed list (rebuilt by the settings load, read by the rights
 * tests), and mRightsListGeneration, which tells an answer kept from an earlier list is stale.
 * Results: RightsListParse gives the slot count (entries + 1) or 0 for an absent or empty text,
 * which leaves the list without storage and so admitting nobody; RightsListContains is the
 * admission test; RightsListToText gives the length of the text it left in the buffer.
 *
 * Text form: entries separated by commas. "*" admits everyone and ends the list; N admits citizen
 * N; -N takes citizen N out; A~B (0 < A < B) admits A to B. Exact entries and "*" decide at once,
 * in list order; ranges and exclusions set an answer that a later range or exclusion may change.
 */
#ifndef TOLVANE_RIGHTS_RIGHTS_LIST_H
#define TOLVANE_RIGHTS_RIGHTS_LIST_H

#include <cstdint>

#include "util/array.h"

const int32_t RIGHTS_NONE = 0;     // empty or unreadable entry, ignored
const int32_t RIGHTS_ALL = 1;      // everyone
const int32_t RIGHTS_CITIZEN = 2;  // citizen First
const int32_t RIGHTS_RANGE = 3;    // citizens First..Last
const int32_t RIGHTS_EXCLUDE = 4;  // citizen First taken out

struct RIGHTS_LIST_ITEM {
  int32_t Kind;
  int32_t First;
  int32_t Last;
};

// Dimensioned 0..n after parsing n entries: entries at 0..n-1, slot n stays RIGHTS_NONE.
extern Array<RIGHTS_LIST_ITEM> mTerrainRights;

// Moves on at every RightsListParse (of any list), so a rights answer kept with the generation it
// was found under is known to be stale once a list has been parsed again. Never 0, which a
// keeper of an answer may use for none.
extern uint32_t mRightsListGeneration;

// Replaces the list's contents with the parsed text; returns the slot count or 0.
int RightsListParse(const char *text, Array<RIGHTS_LIST_ITEM> &list);

// True when the list admits the citizen.
bool RightsListContains(int citizen, const Array<RIGHTS_LIST_ITEM> &list);

// Writes the list's text form into buffer (size bytes); returns the length of the buffer's text.
// A list without storage returns 0 and leaves the buffer untouched; a list of only unreadable
// entries leaves the buffer's own text and returns its length. Callers start from an empty text.
int RightsListToText(char *buffer, const Array<RIGHTS_LIST_ITEM> &list, int size);

#endif
