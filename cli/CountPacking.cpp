#include "CountPacking.h"

#include <bit>
#include <cmath>

namespace cli {

namespace {
// Wider than the 24-bit counts, so that no step of a range is refused, and
// well inside int32.
constexpr double MAX_COUNT = 1 << 30;
}  // namespace

bool PackCounts(const double* pfVolts, std::size_t n, double fStep, int32_t* plCounts)
{
    if (!(fStep > 0.0) || !std::isfinite(fStep)) return false;
    for (std::size_t i = 0; i < n; ++i) {
        const double fCount = std::round(pfVolts[i] / fStep);
        if (!(std::fabs(fCount) <= MAX_COUNT)) return false;
        const int32_t l = static_cast<int32_t>(fCount);
        if (std::bit_cast<uint64_t>(static_cast<double>(l) * fStep) != std::bit_cast<uint64_t>(pfVolts[i])) return false;
        plCounts[i] = l;
    }
    return true;
}

}  // namespace cli
