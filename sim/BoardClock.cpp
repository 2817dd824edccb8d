#include "BoardClock.h"

#include <cstdio>
#include <ctime>

namespace sim {

SNaiveTime LocalNaiveNow()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    const time_t t = ts.tv_sec;
    localtime_r(&t, &local);
    SNaiveTime r;
    r.llSec = static_cast<int64_t>(timegm(&local));
    r.ulNanos = static_cast<uint32_t>(ts.tv_nsec);
    return r;
}

std::string FormatRtc(int64_t llNaive)
{
    const time_t t = static_cast<time_t>(llNaive);
    tm f{};
    gmtime_r(&t, &f);
    char sz[40];
    std::snprintf(sz, sizeof sz, "%02d/%02d/%04d %02d:%02d:%02d", f.tm_mon + 1, f.tm_mday, f.tm_year + 1900,
                  f.tm_hour, f.tm_min, f.tm_sec);
    return sz;
}

uint64_t ScanTimeCounter(const SNaiveTime& t)
{
    if (t.llSec < NAIVE_1980) return 0;
    return static_cast<uint64_t>(t.llSec - NAIVE_1980) * 32768u + (uint64_t(t.ulNanos) * 32768u) / 1000000000u;
}

bool NaiveFromClockData(const uint8_t* p, int64_t& llNaive)
{
    if (p[0] > 11 || p[1] < 1 || p[1] > 31 || p[3] > 23 || p[4] > 59 || p[5] > 59) return false;
    tm f{};
    f.tm_mon = p[0];
    f.tm_mday = p[1];
    // The year byte holds year - 1900 in 8 bits; the board takes it to lie
    // within 1980 .. 2235.
    int nYear = 1900 + p[2];
    while (nYear < 1980) nYear += 256;
    f.tm_year = nYear - 1900;
    f.tm_hour = p[3];
    f.tm_min = p[4];
    f.tm_sec = p[5];
    llNaive = static_cast<int64_t>(timegm(&f));
    return true;
}

}  // namespace sim
