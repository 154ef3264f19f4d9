/*
 * clock.h - the bot's one source of wall-clock time.
 *
 * Owns a single pointer to the function that tells the time. By default it is the system clock;
 * tests point it at the in-process SDK's virtual clock so that minutes of bot time pass without
 * sleeping. Every reader of the current time (the action log, the session timers, the pending
 * requests) goes through ClockNow or TimeNow.
 */
#ifndef TOLVANE_UTIL_CLOCK_H
#define TOLVANE_UTIL_CLOCK_H

#include <cstdint>
#include <ctime>

// A time source: whole seconds since 1 January 1970 00:00:00 UTC, as time() gives.
typedef time_t (*ClockSource)(void);

// Makes source the clock; a null source restores the system clock.
void ClockSetSource(ClockSource source);

// The current time from the chosen source.
time_t ClockNow(void);

// The bot's timer base: whole seconds since 1 January 2004 06:00:00 UTC (ClockNow - 1072936800),
// small enough for the 32-bit timer and registration fields.
int32_t TimeNow(void);

#endif
