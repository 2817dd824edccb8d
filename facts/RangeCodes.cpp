/*
 * Finds a range code from its full scale in volts.
 */
#include "facts/RangeCodes.h"

#include <cmath>

namespace facts {

uint8_t RangeCodeOfFullScale(double fVolts)
{
    // Code 0 is not among the choices, so 5.0 gives 1.
    for (const uint8_t bCode : RANGE_CHOICES)
        if (std::fabs(fVolts - RANGE_CODES[bCode].fFullScale) < 1e-9) return bCode;
    return DEFAULT_RANGE_CODE;
}

} // namespace facts
