#include "delivery/DeliveryMath.h"

#include "ravix/ravix.h"

uint32_t CallbackPointsToRead(long lBytes, bool bSingleChannel, uint32_t ulPerScan)
{
    if (lBytes < 5) return 0;
    constexpr uint32_t MAX_POINTS = MAX_DATA_POINTS;
    const uint32_t ulWhole = static_cast<uint32_t>(lBytes / 5);
    if (bSingleChannel) return ulWhole > MAX_POINTS ? MAX_POINTS : ulWhole;
    if (ulPerScan == 0) return 0;
    if (ulWhole > MAX_POINTS) return ulPerScan * (MAX_POINTS / ulPerScan);
    return ulPerScan * (ulWhole / ulPerScan);
}
