// The range table: each code's full scale, volts per count near full scale
// over 2^23, the choices in order, and full scales read back to their codes.
#include "facts/RangeCodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

using namespace facts;

TEST(RangeCodes, EachCodeItsFullScaleAndCountSize)
{
    const struct {
        uint8_t bCode;
        double fFullScale;
    } cases[] = {{0, 5.0}, {1, 5.0}, {2, 1.0}, {3, 0.1}, {4, 0.2}, {5, 0.045}, {6, 7.0}, {7, 2.0}, {8, 5.0}, {255, 5.0}};
    for (const auto &c : cases) {
        const SRangeCode &r = RangeOfCode(c.bCode);
        EXPECT_EQ(r.fFullScale, c.fFullScale) << int{c.bCode};
        EXPECT_EQ(r.bCode, c.bCode < 8 ? c.bCode : 0) << int{c.bCode};
        // The calibrated literals stay within a millionth of the plain scale.
        EXPECT_NEAR(r.fVoltsPerCount * MID_SCALE_COUNT / c.fFullScale, 1.0, 1e-6) << int{c.bCode};
        EXPECT_EQ(VoltsPerCount(c.bCode), r.fVoltsPerCount) << int{c.bCode};
    }
    EXPECT_EQ(VoltsPerCount(0), 5.9604645e-7);
    EXPECT_EQ(VoltsPerCount(6), 8.3446503e-7);
}

TEST(RangeCodes, ChoicesSmallestFirstAndReadBack)
{
    std::set<double> seen;
    double fLast = 0.0;
    for (const uint8_t bCode : RANGE_CHOICES) {
        const double fFullScale = RangeOfCode(bCode).fFullScale;
        EXPECT_GT(fFullScale, fLast) << int{bCode};
        fLast = fFullScale;
        seen.insert(fFullScale);
        EXPECT_EQ(RangeCodeOfFullScale(fFullScale), bCode);
        EXPECT_EQ(RangeCodeOfFullScale(fFullScale + 1e-12), bCode);
    }
    // Every range of the table is a choice.
    for (const SRangeCode &r : RANGE_CODES) EXPECT_EQ(seen.count(r.fFullScale), 1u) << int{r.bCode};

    for (const double f : {3.3, 0.0, -2.0, 0.046, 5.0001, std::nan("")})
        EXPECT_EQ(RangeCodeOfFullScale(f), DEFAULT_RANGE_CODE) << f;
    EXPECT_EQ(RangeOfCode(DEFAULT_RANGE_CODE).fFullScale, 5.0);
}

} // namespace
