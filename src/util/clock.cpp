/*
 * Keeps a replaceable time-source pointer that is never null and derives a rebased 32-bit count
 * from it.
 */
#include "util/clock.h"

static time_t ClockSystem(void) { return time(nullptr); }

static ClockSource mClockSource = ClockSystem;

void ClockSetSource(ClockSource source) { mClockSource = source ? source : ClockSystem; }

time_t ClockNow(void) { return mClockSource(); }

int32_t TimeNow(void) { return static_cast<int32_t>(ClockNow() - 1072936800); }
