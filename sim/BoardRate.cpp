/*
 * Turns a requested rate into the divider and multiplier the board can realise and the rate that
 * results, and reads and compares firmware dates; no state is kept between calls.
 */
#include "BoardRate.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace sim {

bool ParseRateText(const uint8_t* p, std::size_t n, double& fRate)
{
    char sz[16] = {};
    std::size_t i = 0;
    // At most 15 bytes are copied, so the zeroed array keeps its terminator for strtod.
    for (; i < n && i < sizeof sz - 1 && p[i] != 0; ++i) sz[i] = static_cast<char>(p[i]);
    if (i == 0) return false;
    char* pEnd = nullptr;
    const double f = std::strtod(sz, &pEnd);
    if (pEnd == sz || !std::isfinite(f)) return false;
    while (*pEnd == ' ') ++pEnd;
    if (*pEnd != 0) return false;
    if (f < MIN_BOARD_RATE || f > MAX_BOARD_RATE) return false;
    fRate = f;
    return true;
}

static uint8_t Multiplier(double fRate)
{
    // 16 from about 38.5 Hz up, 8 from about 19.2 Hz, else 4.
    const double fPeriod = 1.0 / fRate;
    if (fPeriod <= 0.026) return 16;
    if (fPeriod <= 0.052) return 8;
    return 4;
}

SBoardRate BoardRate(double fRequested, bool bOldDivider)
{
    SBoardRate r;
    r.bMultiplier = Multiplier(fRequested);
    const double fClock = 19200.0 * r.bMultiplier;
    // For 100 Hz the clock is 307200: the newer rule gives 3072 and about 100.008 Hz, the old one
    // 3073 and about 99.967 Hz.
    double fDivider = bOldDivider ? std::floor(fClock / fRequested + 0.5) + 1.0 : std::trunc(fClock / fRequested);
    if (fDivider < 1.0) fDivider = 1.0;
    // At 1 Hz, 76800 is cut to 65535 to fit 16 bits, so the board runs near 1.17 Hz.
    if (fDivider > 65535.0) fDivider = 65535.0;
    r.usDivider = static_cast<uint16_t>(fDivider);
    r.fRate = fClock / r.usDivider;
    if (!bOldDivider) r.fRate *= 1.0000789486;
    return r;
}

bool ParseFirmwareDate(const std::string& strDate, int& nMonth, int& nDay, int& nYear)
{
    return std::sscanf(strDate.c_str(), "%d-%d-%d", &nMonth, &nDay, &nYear) == 3;
}

bool FirmwareAtLeast(const std::string& strDate, int nMonth, int nDay, int nYear)
{
    int m = 0, d = 0, y = 0;
    if (!ParseFirmwareDate(strDate, m, d, y)) return true;
    if (y != nYear) return y > nYear;
    if (m != nMonth) return m > nMonth;
    return d >= nDay;
}

}  // namespace sim
