// Conversion-rate arithmetic: the board divides a base clock of 19200 Hz x M
// by an integer divider, so the rate achieved is not quite the rate asked for.
// Firmware before 11-14-2005 uses a divider one larger than asked for; the
// driver compensates by sending a slightly higher rate.
#pragma once

#include <cstdint>

constexpr double MIN_RATE = 10.0;
constexpr double MAX_RATE = 1000.0;
constexpr double BASE_CLOCK_HZ = 19200.0;
constexpr double CRYSTAL_CORRECTION = 1.0000789486;

// 10..1000 conversions per second; a NaN becomes 10.
double ClampRate(double fRate);
// Clock multiplier M for a rate: 16, 8 or 4 by the conversion period.
int RateClockMultiplier(double fRate);
// Rate achieved by firmware from 11-14-2005 on. The rate is clamped first,
// so no input divides by zero.
double ActualRate(double fRate);

struct SOldRate {
    double fSend;      // the rate to send instead of the one asked for
    double fAchieved;  // what the board then converts at
};
// Firmware before 11-14-2005; the rate is clamped first.
SOldRate OldFirmwareRate(double fRate);

// The data of the rate command: "%4.1f" of the rate, first 6 bytes, a shorter
// text followed by its NUL and zero bytes.
void FormatRateText(double fRate, uint8_t out[6]);
