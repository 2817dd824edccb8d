// Time: a 32-bit millisecond tick that wraps like the original platform's,
// sleeping, and local calendar time with daylight-saving information.
#pragma once

#include "PlatformApi.h"

#include <cstdint>
#include <ctime>

namespace plat {

// Milliseconds of CLOCK_MONOTONIC, truncated to 32 bits (wraps after ~49 days).
PLATFORM_API uint32_t TickCount();
PLATFORM_API void SleepMs(unsigned uMs);

// Local time of tTime (localtime_r); tm_isdst tells daylight saving.
PLATFORM_API std::tm LocalTime(std::time_t tTime);
// Local calendar time to seconds (mktime with tm_isdst = -1); -1 when invalid.
PLATFORM_API std::time_t MakeLocalTime(int nYear, int nMonth1To12, int nDay, int nHour, int nMinute,
                                       int nSecond);
// True when daylight-saving time is in effect now.
PLATFORM_API bool IsDaylightSavingNow();

}  // namespace plat
