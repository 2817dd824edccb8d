/*
 * Reads the wall clock and works out how long a row has waited, in seconds.
 */
#include "RowAge.h"

#include <algorithm>

namespace cli {

int64_t NowNanos()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

double AgeOf(int64_t llRowTime, int64_t llNow, std::chrono::steady_clock::time_point tCame,
             std::chrono::steady_clock::time_point tNow)
{
    // With 2500000000 ns between the wall times and 3 s on the steady clock, the result is 3.
    return std::max(static_cast<double>(llNow - llRowTime) * 1e-9,
                    std::chrono::duration<double>(tNow - tCame).count());
}

}  // namespace cli
