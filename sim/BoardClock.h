// The board's real-time clock. It keeps the wall-clock time it was set to
// (the PC's local time); times here are such wall-clock readings counted in
// seconds since 1 January 1970 as if they were UTC ("naive" seconds).
#pragma once

#include <cstdint>
#include <string>

namespace sim {

constexpr int64_t NAIVE_1980 = 315532800;   // 01/01/1980 00:00:00

struct SNaiveTime {
    int64_t llSec = 0;
    uint32_t ulNanos = 0;
};

SNaiveTime LocalNaiveNow();

// "mm/dd/yyyy hh:mm:ss"
std::string FormatRtc(int64_t llNaive);

// Scan-time counter: 1/32768 s since 01/01/1980 (0 before that).
uint64_t ScanTimeCounter(const SNaiveTime& t);

// The 6 data bytes of the set-clock command (month 0..11, day, year - 1900,
// hour, minute, second); false when a field is out of range.
bool NaiveFromClockData(const uint8_t* p, int64_t& llNaive);

}  // namespace sim
