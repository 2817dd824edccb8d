#include "link/ScanTime.h"

#include "base/Trace.h"
#include "link/Frame.h"
#include "platform/Clock.h"
#include "ravix/ravix.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace {

constexpr double TICKS_LIMIT = 4.0e18;  // well inside int64

// trunc(fCount / fRate x 32768); false when the rate is 0, negative or not
// finite, or the ticks would not fit.
bool TicksOf(double fCount, double fRate, double fBase, int64_t* pllTicks)
{
    if (!std::isfinite(fRate) || fRate <= 0.0) return false;
    const double fTicks = std::trunc(fCount / fRate * static_cast<double>(BOARD_TICKS_PER_SECOND) + fBase);
    if (!std::isfinite(fTicks) || std::fabs(fTicks) > TICKS_LIMIT) return false;
    *pllTicks = static_cast<int64_t>(fTicks);
    return true;
}

}  // namespace

int64_t ReadCounter48(const uint8_t* p)
{
    int64_t ll = 0;
    for (int i = 5; i >= 0; --i) ll = ll << 8 | p[i];
    return ll;
}

void FormatBoardClock(int64_t llCounter, bool bDaylightSavingNow, char szOut[SCAN_TIME_TEXT_SIZE])
{
    szOut[0] = '\0';
    // The board keeps local standard time; the caller's clock says whether
    // local time is an hour ahead of it now.
    const std::time_t tEpoch = plat::MakeLocalTime(1980, 1, 1, 0, 0, 0);
    if (tEpoch == static_cast<std::time_t>(-1)) return;
    const std::time_t tTime = tEpoch + static_cast<std::time_t>(llCounter >> 15) - (bDaylightSavingNow ? 3600 : 0);
    std::tm tmLocal{};
    if (!localtime_r(&tTime, &tmLocal)) return;
    if (std::strftime(szOut, SCAN_TIME_TEXT_SIZE, "%m/%d/%Y %H:%M:%S", &tmLocal) == 0) szOut[0] = '\0';
}

int ComputeScanTimes(const SScanTimeInput& in, SScanTimeResult* pResult)
{
    const uint8_t* p = in.pReply;
    if (!frame::ReplyChecksumOk(p, SCAN_TIME_REPLY_SIZE)) return CHKSUM_ERROR;

    int64_t llStart = ReadCounter48(p);
    const int64_t llStop = ReadCounter48(p + 6);

    // Older firmware stamps the start two conversion periods late.
    int64_t llLate = 0;
    if (!in.bFirmwareFrom20070502 && TicksOf(2.0, in.fRate, 0.0, &llLate)) llStart -= llLate;

    TraceLevel(1, "StartTime %02x%02x%02x%02x%02x%02x", p[0], p[1], p[2], p[3], p[4], p[5]);
    TraceLevel(1, "StopTime %02x%02x%02x%02x%02x%02x", p[6], p[7], p[8], p[9], p[10], p[11]);

    // The board started streaming at the start command; the scan the user
    // asked for began with the scan that held the trigger edge.
    if (in.ulScansBeforeTrig != 0) {
        char szLine[80];
        std::snprintf(szLine, sizeof szLine, "Trigger scan, Number of scans before trigger %lu",
                      static_cast<unsigned long>(in.ulScansBeforeTrig));
        TraceWrite(szLine);
        int64_t llTriggered = 0;
        if (TicksOf(static_cast<double>(in.ulScansBeforeTrig), in.fScanRate, static_cast<double>(llStart),
                    &llTriggered))
            llStart = llTriggered;
    }

    pResult->llStart = llStart;
    pResult->llStop = llStop;
    pResult->fSeconds = static_cast<double>(llStop - llStart) * (1.0 / static_cast<double>(BOARD_TICKS_PER_SECOND));
    FormatBoardClock(llStart, in.bDaylightSavingNow, pResult->szStart);
    FormatBoardClock(llStop, in.bDaylightSavingNow, pResult->szStop);
    return OK;
}
