#include "TimeAxis.h"

#include <algorithm>
#include <cmath>

namespace cli {

double PeriodNanos(double fScansPerSecond)
{
    if (!(fScansPerSecond > 0.0) || !std::isfinite(fScansPerSecond)) return 0.0;
    return std::min(1e9 / fScansPerSecond, 1e15);
}

int64_t RowTimeOf(int64_t llStart, uint64_t ullAfter, double fPeriodNanos)
{
    const double f = std::round(static_cast<double>(ullAfter) * fPeriodNanos);
    // Beyond about three centuries of rows the offset no longer fits: held there.
    return llStart + (f < 1e19 / 2 ? static_cast<int64_t>(f) : INT64_MAX / 2);
}

int64_t SegmentStart(int64_t llArrival, uint64_t ullRows, double fPeriodNanos, bool bAfter, int64_t llAfter)
{
    const uint64_t ullBack = ullRows > 0 ? ullRows - 1 : 0;
    const double fBack = std::round(static_cast<double>(ullBack) * fPeriodNanos);
    const int64_t llStart = llArrival - (fBack < 1e18 ? static_cast<int64_t>(fBack) : INT64_MAX / 4);
    return bAfter ? std::max(llStart, llAfter) : llStart;
}

}  // namespace cli
