#include "platform/Clock.h"

#include <cerrno>
#include <time.h>

namespace plat {

uint32_t TickCount()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const uint64_t ullMs = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ullMs);
}

void SleepMs(unsigned uMs)
{
    timespec ts{static_cast<time_t>(uMs / 1000), static_cast<long>(uMs % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

std::tm LocalTime(std::time_t tTime)
{
    std::tm tmLocal{};
    localtime_r(&tTime, &tmLocal);
    return tmLocal;
}

std::time_t MakeLocalTime(int nYear, int nMonth1To12, int nDay, int nHour, int nMinute, int nSecond)
{
    std::tm tmLocal{};
    tmLocal.tm_year = nYear - 1900;
    tmLocal.tm_mon = nMonth1To12 - 1;
    tmLocal.tm_mday = nDay;
    tmLocal.tm_hour = nHour;
    tmLocal.tm_min = nMinute;
    tmLocal.tm_sec = nSecond;
    tmLocal.tm_isdst = -1;
    return mktime(&tmLocal);
}

bool IsDaylightSavingNow() { return LocalTime(std::time(nullptr)).tm_isdst > 0; }

}  // namespace plat
