// How long rows have waited in the writer, by the clock of the rows' times
// and by the steady one.
#pragma once

#include <chrono>
#include <cstdint>

namespace cli {

// Now, ns since the Unix epoch.
int64_t NowNanos();

// The later of a row's age by its own time and by the steady clock since
// it came in: a clock set back makes no row look young for long.
double AgeOf(int64_t llRowTime, int64_t llNow, std::chrono::steady_clock::time_point tCame,
             std::chrono::steady_clock::time_point tNow);

}  // namespace cli
