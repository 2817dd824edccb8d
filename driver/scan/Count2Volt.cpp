#include "scan/Count2Volt.h"

#include "base/Trace.h"

double RangeFactor(uint8_t bADRange)
{
    // Codes 0, 1, 2 and 6 use these decimal literals, not exact powers of two.
    switch (bADRange) {
    case 2: return 5.9604645e-7 * 0.2;               // +-1 V
    case 3: return 0.1 / 8388608.0;                  // +-0.1 V
    case 4: return 0.2 / 8388608.0;                  // +-0.2 V
    case 5: return 0.045 / 8388608.0;                // +-0.045 V
    case 6: return 8.3446503e-7;                     // +-7 V
    case 7: return 2.0 / 8388608.0;                  // +-2 V
    default: return 5.9604645e-7;                    // 0, 1 and above 7: +-5 V
    }
}

double Count2Volt(int32_t lCount, uint8_t bADRange)
{
    if (TraceOn(3)) TraceLevel(3, "\n------- In Count2Volt(%d,%d)------", lCount, bADRange);
    return static_cast<double>(static_cast<int32_t>(lCount - MID_SCALE_COUNT)) * RangeFactor(bADRange);
}
