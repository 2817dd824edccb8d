/*
 * Feeds counts straight into the statistics methods of CExtendedScan, with no plan, ring or check
 * sum involved. Three kinds of state are exercised: averaging rings per input and sub-channel, a
 * minimum and maximum, and a block of counts from which effective bits are worked out. Selecting
 * another statistics entry clears the last two but leaves the rings running, while ResetExStats
 * restarts the rings as well.
 */
#include "scan/ExtendedScan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct SAvgCase {
    const char* pszName;
    uint8_t bAvg;
    std::vector<int32_t> counts;
    std::vector<int32_t> expected;
};

// The mean covers the last bAvg counts. With 2, the counts 10, 20, 30 give 10, (10 + 20) / 2 = 15
// and (20 + 30) / 2 = 25; -3 and -4 give -3.5, which is cut to -3.
TEST(ExtendedAverage, RunningMeanInCounts)
{
    const SAvgCase cases[] = {
        {"ring filled with the first count", 4, {100, 104, 108}, {100, 101, 103}},
        {"after N counts the first leaves", 2, {10, 20, 30, 40}, {10, 15, 25, 35}},
        {"truncated toward zero", 2, {-3, -4}, {-3, -3}},
        {"255 switches averaging off", 255, {100, 104, -7}, {100, 104, -7}},
        {"0 passes the count through", 0, {100, 104, -7}, {100, 104, -7}},
        {"1 is the count itself", 1, {100, 104, -7}, {100, 104, -7}},
        {"full-scale counts in 64 bits", 254, {8388607, 8388607}, {8388607, 8388607}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        // All cases use input 1, sub-channel 5, so a shared object would carry one case's ring
        // into the next.
        auto ex = std::make_unique<CExtendedScan>();
        std::vector<int32_t> got;
        for (int32_t l : c.counts) got.push_back(ex->Ex_AvgCalculation(1, 5, l, c.bAvg));
        EXPECT_EQ(got, c.expected);
    }
}

// Counts for other inputs come between 100 and 104 on input 0, yet the mean is (3 * 100 + 104) / 4
// = 101. A shared ring would mix in 500 and -20.
TEST(ExtendedAverage, EachInputAndSubChannelHasItsOwnRing)
{
    auto ex = std::make_unique<CExtendedScan>();
    EXPECT_EQ(ex->Ex_AvgCalculation(0, 3, 100, 4), 100);
    EXPECT_EQ(ex->Ex_AvgCalculation(1, 3, 500, 4), 500);
    EXPECT_EQ(ex->Ex_AvgCalculation(7, 0, -20, 4), -20);
    EXPECT_EQ(ex->Ex_AvgCalculation(0, 3, 104, 4), 101);
    EXPECT_EQ(ex->Ex_AvgCalculation(1, 3, 504, 4), 501);
}

// Inputs run from 0 to 7 and sub-channels from 0 to 15. Anything outside comes back as the plain
// count, and the copy taken beforehand shows that index and sum arrays did not change.
TEST(ExtendedAverage, OutOfRangeEntriesTouchNoRing)
{
    auto ex = std::make_unique<CExtendedScan>();
    const auto before = std::make_unique<CExtendedScan>(*ex);
    EXPECT_EQ(ex->Ex_AvgCalculation(8, 0, 55, 4), 55);
    EXPECT_EQ(ex->Ex_AvgCalculation(15, 15, 56, 4), 56);
    EXPECT_EQ(ex->Ex_AvgCalculation(0, 16, 57, 4), 57);
    EXPECT_EQ(ex->Ex_AvgCalculation(-1, 0, 58, 4), 58);
    EXPECT_EQ(0, std::memcmp(ex->m_lExAvgIdx, before->m_lExAvgIdx, sizeof ex->m_lExAvgIdx));
    EXPECT_EQ(0, std::memcmp(ex->m_llExAvgSum, before->m_llExAvgSum, sizeof ex->m_llExAvgSum));
}

// After the reset, 40 fills the ring as a first count does, so 44 gives (3 * 40 + 44) / 4 = 41.
// Neither 100 nor 200 has any part in it.
TEST(ExtendedAverage, ResetRefillsFromTheNextCount)
{
    auto ex = std::make_unique<CExtendedScan>();
    ex->Ex_AvgCalculation(0, 0, 100, 4);
    ex->Ex_AvgCalculation(0, 0, 200, 4);
    ex->ResetExStats();
    EXPECT_EQ(ex->Ex_AvgCalculation(0, 0, 40, 4), 40);
    EXPECT_EQ(ex->Ex_AvgCalculation(0, 0, 44, 4), 41);
}

struct SEffCase {
    const char* pszName;
    uint8_t bSamples;
    std::vector<int32_t> counts;
    double fExpected;
};

// The factor is close to 1 / ln 2, so this is 24 minus the base-2 logarithm of the deviation: 4
// counts give about 22 bits. A deviation of 0 has no logarithm, which is why constant blocks
// expect a literal 24.0.
double EffBits(double fSD) { return 24.0 - std::log(fSD) * 1.442695; }

// Mean, variance and deviation are whole numbers. For 0 and 9 the mean 4.5 becomes 4, the squares
// 16 + 25 = 41 halve to 20, and the root 4.47 becomes 4. A figure appears only when a block is
// full; until then the starting 0.0 stays.
TEST(ExtendedEffBits, WholeCountDeviationOfLastBlock)
{
    std::vector<int32_t> constant(40, -12345);
    std::vector<int32_t> twoBlocks = {96, 104, 96, 104, 50, 50, 50, 50};  // blocks of 4: sd 4, then constant
    const SEffCase cases[] = {
        {"constant block", 40, constant, 24.0},
        {"deviation of exactly 4 counts", 2, {96, 104}, EffBits(4.0)},
        {"mean and deviation truncated: 4.47 counts is 4", 2, {0, 9}, EffBits(4.0)},
        {"deviation 5", 2, {-105, -95}, EffBits(5.0)},
        {"incomplete block keeps the figure", 40, {1, 2, 3}, 0.0},
        {"block of one", 1, {5}, 24.0},
        {"last block counts", 4, twoBlocks, 24.0},
        {"no block length", 0, {1, 100, 1000}, 0.0},
        {"full-scale swings", 2, {-8388608, 8388607}, EffBits(8388607.0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        auto ex = std::make_unique<CExtendedScan>();
        for (int32_t l : c.counts) ex->ExEffBitsUpdate(l, c.bSamples);
        EXPECT_NEAR(ex->m_fExEffBits, c.fExpected, 1e-9);
    }
}

// If 96 and 104 stayed in the sums, the two equal counts that follow would not give a deviation of
// 0 and the full 24 bits.
TEST(ExtendedEffBits, BlockRestartsAfterEachFigure)
{
    auto ex = std::make_unique<CExtendedScan>();
    ex->ExEffBitsUpdate(96, 2);
    ex->ExEffBitsUpdate(104, 2);
    EXPECT_EQ(ex->m_ulExSDCnt, 0u);
    EXPECT_EQ(ex->m_llExSDSum, 0);
    ex->ExEffBitsUpdate(50, 2);
    ex->ExEffBitsUpdate(50, 2);
    EXPECT_NEAR(ex->m_fExEffBits, 24.0, 1e-9);
}

TEST(ExtendedStats, MinMaxAndSelectingAnotherEntry)
{
    auto ex = std::make_unique<CExtendedScan>();
    double fMin = 0, fMax = 0, fEff = -1;
    // With no data the minimum starts at 100 and the maximum at -100, so the first voltage between
    // them replaces both.
    ex->GetMinMaxEffBits(&fMin, &fMax, &fEff);
    EXPECT_EQ(fMin, 100.0);
    EXPECT_EQ(fMax, -100.0);
    EXPECT_EQ(fEff, 0.0);

    for (double f : {0.5, -1.25, 3.0, 2.0}) ex->ExMinMaxUpdate(f);
    ex->ExEffBitsUpdate(96, 2);
    ex->ExEffBitsUpdate(104, 2);
    // Leaves one count in an open block. The figure from the finished block stays at deviation 4,
    // and the selection below must discard this count.
    ex->ExEffBitsUpdate(7, 2);  // half a block
    ex->Ex_AvgCalculation(1, 3, 100, 4);
    ex->GetMinMaxEffBits(&fMin, &fMax, &fEff);
    EXPECT_EQ(fMin, -1.25);
    EXPECT_EQ(fMax, 3.0);
    EXPECT_NEAR(fEff, EffBits(4.0), 1e-9);

    // Entry 0x13 is input 1, sub-channel 3, the very ring fed above, which shows that selecting an
    // entry does not restart its averaging.
    ex->SelectStatEntry(0x13);
    EXPECT_EQ(ex->m_bExStatEntry, 0x13);
    ex->GetMinMaxEffBits(&fMin, &fMax, &fEff);
    EXPECT_EQ(fMin, 100.0);
    EXPECT_EQ(fMax, -100.0);
    EXPECT_EQ(fEff, 0.0);
    EXPECT_EQ(ex->m_ulExSDCnt, 0u);
    EXPECT_EQ(ex->m_llExSDSum, 0);
    // The averaging ring runs on: 100 was its first count.
    EXPECT_EQ(ex->Ex_AvgCalculation(1, 3, 104, 4), 101);
}

// bAvg and bEffBitsSamples changed in the record behind the driver's back
// (only a reset sets them): the figures may be off until the next reset, but
// stay within the counts' range, finite, and free of overflow.
TEST(ExtendedStats, SettingsChangedInTheRecordMidScan)
{
    constexpr int32_t FULL = (1 << 24) - 1;  // the largest calibration difference
    auto ex = std::make_unique<CExtendedScan>();
    // The ring now holds 254 copies of FULL, a sum of 4261412610, which is more than 32 signed
    // bits can hold.
    for (int i = 0; i < 3; ++i) ex->Ex_AvgCalculation(0, 0, FULL, 254);
    // Dividing that sum by 1 would give a mean far outside the range, so the result has to be
    // limited before it is returned as an int32_t.
    const int32_t lMean = ex->Ex_AvgCalculation(0, 0, FULL, 1);  // 254 counts' sum over 1
    EXPECT_LE(lMean, 1 << 24);
    EXPECT_GE(lMean, -(1 << 24));

    for (int i = 0; i < 200; ++i) ex->ExEffBitsUpdate(FULL, 255);
    ex->ExEffBitsUpdate(-FULL, 1);  // the long block is dropped, not divided by 1
    EXPECT_NEAR(ex->m_fExEffBits, 24.0, 1e-9);
    ex->ExEffBitsUpdate(FULL, 2);
    // Mean 0 and deviation FULL, nearly 24 bits' worth, so the figure comes out close to 0 but
    // finite.
    ex->ExEffBitsUpdate(-FULL, 2);
    EXPECT_TRUE(std::isfinite(ex->m_fExEffBits));
    EXPECT_NEAR(ex->m_fExEffBits, 24.0 - std::log(static_cast<double>(FULL)) * 1.442695, 1e-9);
}

}  // namespace
