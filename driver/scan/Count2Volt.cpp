#include "scan/Count2Volt.h"

#include "base/Trace.h"

double RangeFactor(uint8_t bADRange) { return facts::VoltsPerCount(bADRange); }

double Count2Volt(int32_t lCount, uint8_t bADRange)
{
    if (TraceOn(3)) TraceLevel(3, "\n------- In Count2Volt(%d,%d)------", lCount, bADRange);
    return static_cast<double>(static_cast<int32_t>(lCount - MID_SCALE_COUNT)) * RangeFactor(bADRange);
}
