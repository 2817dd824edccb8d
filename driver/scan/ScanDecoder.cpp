#include "scan/ScanDecoder.h"

#include "base/Trace.h"
#include "scan/CircularBuffer.h"
#include "scan/PointCheck.h"

void ProcessRcvdScanData(SSCAN_OBJ& obj, SSCAN_VOLTS_BUFF& volts, SStatsState& st, const uint8_t* pBytes,
                         uint32_t ulLen)
{
    if (TraceOn(3))
        TraceLevel(3, "Decoding %d bytes of scan points", static_cast<int>(ulLen));
    uint32_t n = ulLen / POINT_BYTES;
    if (n > MAX_DATA_POINTS) n = MAX_DATA_POINTS;
    obj.ulRecvDataPoints = n;

    // The running sum stays in a local over the loop (the record's stores
    // would otherwise reload it for every point).
    uint8_t bSum = obj.bRunningChkSum;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* b = pBytes + i * POINT_BYTES;
        obj.lRawCounts[i] = (b[1] << 16) | (b[2] << 8) | b[3];
        CheckScanPoint(b, bSum, obj);
        obj.bDigIn[i] = b[0];
    }
    obj.bRunningChkSum = bSum;

    if (obj.bScanType == SINGLE_CHANNEL_SCAN)
        SingleChanScanDataProc(obj, volts, st);
    else
        MultiChanScanDataProc(obj, volts, st);
}
