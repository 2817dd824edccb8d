// The board's conversion clock: a 19200 Hz base times a multiplier, divided
// by an integer, and the firmware dates that change its behaviour.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sim {

constexpr double MIN_BOARD_RATE = 1.0;
constexpr double MAX_BOARD_RATE = 1000.0;

struct SBoardRate {
    double fRate = 0.0;        // conversions per second achieved
    uint16_t usDivider = 0;
    uint8_t bMultiplier = 0;
};

// Reads the rate text of the rate command (up to n bytes, ends at a NUL);
// false when it is not a number of the board's range.
bool ParseRateText(const uint8_t* p, std::size_t n, double& fRate);

// Firmware from 11-14-2005 divides by trunc(K / r) and its crystal runs
// 1.0000789486 fast; older firmware divides by one more than round(K / r).
SBoardRate BoardRate(double fRequested, bool bOldDivider);

// "mm-dd-yyyy"; false when the text holds no such date.
bool ParseFirmwareDate(const std::string& strDate, int& nMonth, int& nDay, int& nYear);

// True when the firmware date is on or after the given date; a text without a
// date counts as current firmware.
bool FirmwareAtLeast(const std::string& strDate, int nMonth, int nDay, int nYear);

}  // namespace sim
