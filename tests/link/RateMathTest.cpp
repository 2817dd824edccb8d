/*
 * Checks the arithmetic between an asked rate and what the board does: clamping, choice of clock
 * multiplier, the rate reached through a whole-number divider of 307200, the correction for old
 * firmware, and the text sent to the board.
 */
#include "link/RateMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// NaN compares false with everything, so it needs a test that sends it to the lower limit.
TEST(RateMath, ClampsToTheBoardsRange)
{
    const struct {
        double fIn, fOut;
    } cases[] = {
        {5.0, 10.0}, {10.0, 10.0}, {100.0, 100.0}, {1000.0, 1000.0}, {2000.0, 1000.0}, {-3.0, 10.0},
        {std::numeric_limits<double>::quiet_NaN(), 10.0},
    };
    for (const auto& c : cases) EXPECT_EQ(ClampRate(c.fIn), c.fOut) << c.fIn;
}

TEST(RateMath, ClockMultiplierFollowsTheConversionPeriod)
{
    const struct {
        double fRate;
        int nM;
    } cases[] = {
        {1000.0, 16}, {38.47, 16},  // period just below 0.026 s
        {38.46, 8},   {19.24, 8},   // just above 0.026, just below 0.052
        {19.23, 4},   {10.0, 4},
    };
    for (const auto& c : cases) EXPECT_EQ(RateClockMultiplier(c.fRate), c.nM) << c.fRate;
}

// 307200 / 100 is exactly 3072, so the result differs from 100 only by the factor 1.0000789486.
// Dividers with a fraction lose it, which makes the achieved rate higher.
TEST(RateMath, ActualRateOfCurrentFirmware)
{
    const struct {
        double fAsked, fAchieved;
    } cases[] = {
        {100.0, 100.00789486},
        {10.0, 10.000789486},
        {5.0, 10.000789486},                           // clamped first
        {333.0, 307200.0 / 922.0 * 1.0000789486},      // divider truncated: 922.5 -> 922
    };
    for (const auto& c : cases) EXPECT_NEAR(ActualRate(c.fAsked), c.fAchieved, 1e-9) << c.fAsked;
}

// Old firmware divides by one more than it should, so the rate sent is built from a divider one
// lower. For 1000 the divider 307 becomes 306, or 1003.92, which is capped at 1000; the board then
// uses 308.
TEST(RateMath, OldFirmwareSendsAHigherRate)
{
    const struct {
        double fAsked, fSend, fAchieved;
    } cases[] = {
        {1000.0, 1000.0, 307200.0 / 308.0},          // 1003.92 capped, achieves 997.40
        {100.0, 307200.0 / 3071.0, 100.0},           // divider 3071 sent, the board uses 3072
    };
    for (const auto& c : cases) {
        const SOldRate rate = OldFirmwareRate(c.fAsked);
        EXPECT_NEAR(rate.fSend, c.fSend, 1e-9) << c.fAsked;
        EXPECT_NEAR(rate.fAchieved, c.fAchieved, 1e-9) << c.fAsked;
    }
    EXPECT_NEAR(OldFirmwareRate(1000.0).fAchieved, 997.40, 0.005);
}

TEST(RateMath, RateTextIsSixBytesZeroPadded)
{
    const struct {
        double fRate;
        char szBytes[7];
    } cases[] = {
        {ClampRate(5.0), {'1', '0', '.', '0', 0, 0}},
        {100.0, {'1', '0', '0', '.', '0', 0}},
        {1000.0, {'1', '0', '0', '0', '.', '0'}},
        {OldFirmwareRate(100.0).fSend, {'1', '0', '0', '.', '0', 0}},
    };
    for (const auto& c : cases) {
        uint8_t out[6];
        // The fill shows that padding is really written as zeros. "1000.0" takes all six bytes, so
        // there is no terminator to rely on.
        std::memset(out, 0xEE, sizeof out);
        FormatRateText(c.fRate, out);
        EXPECT_EQ(0, std::memcmp(out, c.szBytes, 6)) << c.fRate;
    }
}

}  // namespace
