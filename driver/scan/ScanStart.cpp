#include "scan/ScanStart.h"

#include <cmath>

uint32_t SingleChannelPointsPerPacket(double fRate)
{
    const double fPoints = std::trunc((fRate + 0.5) * 0.01);
    // Only the low 16 bits count; a rate that is no number or beyond any
    // board's reach must not make the conversion undefined.
    int64_t llPoints = 0;
    if (fPoints >= 9.0e18) {
        llPoints = INT64_MAX;
    } else if (fPoints <= -9.0e18) {
        llPoints = INT64_MIN;
    } else if (fPoints == fPoints) {
        llPoints = static_cast<int64_t>(fPoints);
    }
    const uint32_t ulPoints = static_cast<uint16_t>(static_cast<uint64_t>(llPoints) & 0xFFFF);
    if (ulPoints == 0) return 1;
    return ulPoints > 10 ? 10 : ulPoints;
}

void BuildStartData(uint32_t ulPoints, uint8_t bChanOrCount, uint8_t out[3])
{
    const uint32_t ulBytes = ulPoints * 5;
    out[0] = static_cast<uint8_t>(ulBytes >> 8);
    out[1] = static_cast<uint8_t>(ulBytes);
    out[2] = bChanOrCount;
}
