/*
 * clock.h - the bot's one source of wall-clock time.
 *
 * Owns a single pointer to the function that tells the time. By default it is the system clock;
 * tests point it at the in-process SDK's virtual clock so that minutes of bot time pass without
 * sleeping. Every reader of the current time (the action log, the session timers) goes through
 * ClockNow. Calls nothing but the source function.
 */
#ifndef TOLVANE_UTIL_CLOCK_H
#define TOLVANE_UTIL_CLOCK_H

#include <ctime>

// A time source: whole seconds since 1 January 1970 00:00:00 UTC, as time() gives.
typedef time_t (*ClockSource)(void);

// Makes source the clock; a null source restores the system clock.
void ClockSetSource(ClockSource source);

// The current time from the chosen source.
time_t ClockNow(void);

#endif
