#include "link/RateMath.h"

#include <cmath>
#include <cstdio>
#include <cstring>

double ClampRate(double fRate)
{
    if (std::isnan(fRate) || fRate < MIN_RATE) return MIN_RATE;
    if (fRate > MAX_RATE) return MAX_RATE;
    return fRate;
}

int RateClockMultiplier(double fRate)
{
    const double fPeriod = 1.0 / fRate;
    if (fPeriod <= 0.026) return 16;
    if (fPeriod <= 0.052) return 8;
    return 4;
}

double ActualRate(double fRate)
{
    const double r = ClampRate(fRate);
    const double fClock = BASE_CLOCK_HZ * RateClockMultiplier(r);
    const double fDivider = std::trunc(fClock / r);
    return fClock / fDivider * CRYSTAL_CORRECTION;
}

SOldRate OldFirmwareRate(double fRate)
{
    // The old divider is one larger than the rate asks for: ask for a divider
    // one smaller, then say what the board will really do with the rate sent.
    const double r = ClampRate(fRate);
    const double fClock = BASE_CLOCK_HZ * RateClockMultiplier(r);
    const double fDivider = std::trunc(fClock / r + 0.5) - 1.0;
    double fSend = fClock / fDivider;
    if (fSend > MAX_RATE) fSend = MAX_RATE;

    const double fClockSent = BASE_CLOCK_HZ * RateClockMultiplier(fSend);
    const double fBoardDivider = std::trunc(fClockSent / fSend + 0.5) + 1.0;
    return {fSend, fClockSent / fBoardDivider};
}

void FormatRateText(double fRate, uint8_t out[6])
{
    char szText[64] = {};
    std::snprintf(szText, sizeof szText, "%4.1f", fRate);
    std::memcpy(out, szText, 6);  // szText is zero beyond its NUL
}
