// Volts as the board's signed counts (count minus mid-scale) and the range's
// volts per count: the driver's volts are exactly count times that step, so
// a row of them packs into int32 counts that give back every bit. Pure.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cli {

// The counts of n volts at fStep volts per count into plCounts; false when
// any of them is not exactly a whole count times the step (an average, a
// difference, -0.0, not a number), and then plCounts is of no use.
bool PackCounts(const double* pfVolts, std::size_t n, double fStep, int32_t* plCounts);

}  // namespace cli
