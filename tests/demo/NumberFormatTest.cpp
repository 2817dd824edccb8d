#include "model/NumberFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

namespace {

struct FormatCase {
    const char *pattern;
    double value;
    const char *expected;
};

std::ostream &operator<<(std::ostream &os, const FormatCase &c)
{
    return os << '"' << c.pattern << "\" of " << c.value << " -> \"" << c.expected << '"';
}

class PatternsInUse : public ::testing::TestWithParam<FormatCase> {};

TEST_P(PatternsInUse, FormatsAsThePlatform)
{
    const FormatCase &c = GetParam();
    EXPECT_EQ(demo::FormatNumber(c.pattern, c.value), c.expected);
}

// Every pattern the displays and logs use, with its main cases.
INSTANTIATE_TEST_SUITE_P(
    Volts, PatternsInUse,
    ::testing::Values(
        // Blank in the sign place for positive values and zero.
        FormatCase{" 0.000000;-0.000000", 1.5, " 1.500000"},
        FormatCase{" 0.000000;-0.000000", -1.5, "-1.500000"},
        FormatCase{" 0.000000;-0.000000", 0.0, " 0.000000"},
        FormatCase{" 0.000000;-0.000000", 12.3456789, " 12.345679"},
        FormatCase{" 0.000000;-0.000000", 5.9604645e-7, " 0.000001"},
        // Half away from zero, in both sections.
        FormatCase{" 0.000000;-0.000000", 0.0000005, " 0.000001"},
        FormatCase{" 0.000000;-0.000000", -0.0000005, "-0.000001"},
        // A negative value that rounds to zero is zero: positive section.
        FormatCase{" 0.000000;-0.000000", -0.0000004, " 0.000000"},
        FormatCase{" 0.000000;-0.000000", -0.0, " 0.000000"},
        FormatCase{" #0.000000;-#0.000000", 0.25, " 0.250000"},
        FormatCase{" #0.000000;-#0.000000", -3.2, "-3.200000"},
        FormatCase{" #0.000000;-#0.000000", 123.5, " 123.500000"},
        // Rounded from the value's 15 significant digits, not its binary
        // expansion (1.23456785 is stored as 1.2345678499999999...).
        FormatCase{" 0.0000000;-0.0000000", 1.23456785, " 1.2345679"},
        FormatCase{" 0.0000000;-0.0000000", -1.9999999, "-1.9999999"},
        FormatCase{" 0.00000000;-0.00000000", -0.04499999, "-0.04499999"},
        FormatCase{" 0.00000000;-0.00000000", 0.1, " 0.10000000"},
        FormatCase{"+0.000000;-0.000000", 2.5, "+2.500000"},
        FormatCase{"+0.000000;-0.000000", -2.5, "-2.500000"},
        FormatCase{"+0.000000;-0.000000", -0.0000001, "+0.000000"}));

INSTANTIATE_TEST_SUITE_P(
    RatesAndCounts, PatternsInUse,
    ::testing::Values(
        FormatCase{"##0.0", 23.96, "24.0"}, FormatCase{"##0.0", 0.0, "0.0"},
        FormatCase{"##0.0", 1234.56, "1234.6"},
        // One section: a minus only when the rounded value is not zero.
        FormatCase{"##0.0", -0.04, "0.0"}, FormatCase{"##0.0", -0.05, "-0.1"},
        FormatCase{"#.000", 12.3456, "12.346"}, FormatCase{"#.000", 0.5, ".500"},
        FormatCase{"#.000", 0.0, ".000"}, FormatCase{"#.000", -0.5, "-.500"},
        FormatCase{"#.000", 1000.0, "1000.000"}, FormatCase{"##.000", 100.0, "100.000"},
        FormatCase{"##.000", 7.0, "7.000"}, FormatCase{"####0.000", 3.1415, "3.142"},
        FormatCase{"####0.000", 0.0005, "0.001"}, FormatCase{"####0.000", 123456.7891, "123456.789"},
        FormatCase{"000000000", 1234.0, "000001234"}, FormatCase{"000000000", 4294967295.0, "4294967295"},
        FormatCase{"000000000", 0.0, "000000000"}, FormatCase{"000000000", 1234.5, "000001235"},
        FormatCase{"##0.00", 99.995, "100.00"}, FormatCase{"##0.00", 0.004, "0.00"},
        FormatCase{"##.0", 1000.0, "1000.0"}, FormatCase{"##.0", 0.04, ".0"},
        FormatCase{"##0.00000", -0.001234, "-0.00123"}, FormatCase{"##0.00000", 4.999996, "5.00000"},
        FormatCase{"##0000.00", 100.0, "0100.00"}, FormatCase{"##0000.00", 12345.678, "12345.68"},
        FormatCase{"##0000.00", 0.0, "0000.00"}, FormatCase{"#0.00", 99.999, "100.00"},
        FormatCase{"0.0", 7.25, "7.3"}, FormatCase{"0.0", -7.25, "-7.3"},
        FormatCase{"0.0", 2.675, "2.7"}));

INSTANTIATE_TEST_SUITE_P(
    GraphLabels, PatternsInUse,
    ::testing::Values(
        FormatCase{"#.00000", 0.0005, ".00050"}, FormatCase{"#.00000", 0.5, ".50000"},
        FormatCase{"#.00000", 5.0, "5.00000"}, FormatCase{"#.00000", -5.0, "-5.00000"},
        FormatCase{"#.0000", 0.0, ".0000"}, FormatCase{"#0.0000", 100.0 / 1024, "0.0977"},
        FormatCase{"#0.0000", 100.0, "100.0000"}, FormatCase{"#0.0000000", -0.3, "-0.3000000"},
        FormatCase{"#0.0000000", 0.0, "0.0000000"}, FormatCase{"#0.0000000", 1.9999999999, "2.0000000"}));

// The rest of the pattern language, beyond the patterns in use.
INSTANTIATE_TEST_SUITE_P(
    Language, PatternsInUse,
    ::testing::Values(
        FormatCase{"0", 2.5, "3"}, FormatCase{"0", -2.5, "-3"}, FormatCase{"0", 0.49, "0"},
        FormatCase{"#", 0.4, ""}, FormatCase{"#", 0.5, "1"}, FormatCase{"0", 1e20, "100000000000000000000"},
        FormatCase{"0.00", 2.675, "2.68"}, FormatCase{"0.00", 9.995, "10.00"},
        // Trailing '#' decimals drop insignificant zeros; the point stays.
        FormatCase{"#.##", 1.0, "1."}, FormatCase{"#.##", 1.5, "1.5"}, FormatCase{"#.##", 1.256, "1.26"},
        FormatCase{"0.0#", 1.0, "1.0"}, FormatCase{"0.0#", 1.25, "1.25"},
        // Leading zeros from the leftmost '0' on.
        FormatCase{"#00", 5.0, "05"}, FormatCase{"00#", 5.0, "005"},
        // Other characters stay where they stand.
        FormatCase{"0.0 V", 1.25, "1.3 V"}, FormatCase{"0.0 V", -1.25, "-1.3 V"},
        FormatCase{"V=0", 4.0, "V=4"}, FormatCase{"abc", 4.0, "abc"}, FormatCase{".00", 12.5, "12.50"},
        // Only the first point is a decimal point.
        FormatCase{"0.0.0", 1.25, "1.25"},
        // A zero section takes values that round to zero, of either sign.
        FormatCase{"0.0;(0.0);zero", 0.0, "zero"}, FormatCase{"0.0;(0.0);zero", 0.01, "zero"},
        FormatCase{"0.0;(0.0);zero", -0.01, "zero"}, FormatCase{"0.0;(0.0);zero", -2.0, "(2.0)"},
        // An empty negative section means one section for all values.
        FormatCase{"0.0;;zero", -2.0, "-2.0"}, FormatCase{"", 3.0, ""}));

TEST(FormatNumber, ValuesThatAreNotFiniteHaveAName)
{
    EXPECT_EQ(demo::FormatNumber(" 0.000000;-0.000000", std::numeric_limits<double>::quiet_NaN()), "NaN");
    EXPECT_EQ(demo::FormatNumber("#.000", std::numeric_limits<double>::infinity()), "Infinity");
    EXPECT_EQ(demo::FormatNumber("#.000", -std::numeric_limits<double>::infinity()), "-Infinity");
}

TEST(FormatNumber, ExtremeMagnitudes)
{
    // The largest double: all 309 integer digits, the tail from the 15 kept.
    const std::string big = demo::FormatNumber("0", std::numeric_limits<double>::max());
    ASSERT_EQ(big.size(), 309u);
    EXPECT_EQ(big.substr(0, 15), "179769313486232");
    EXPECT_EQ(big.find_first_not_of('0', 15), std::string::npos);
    EXPECT_EQ(demo::FormatNumber("#.00000", std::numeric_limits<double>::denorm_min()), ".00000");
    EXPECT_EQ(demo::FormatNumber(" 0.000000;-0.000000", -std::numeric_limits<double>::denorm_min()), " 0.000000");
}

struct VoltsCase {
    uint8_t range;
    double volts;
    const char *expected;
};

class VoltsByRange : public ::testing::TestWithParam<VoltsCase> {};

TEST_P(VoltsByRange, DecimalsFollowTheInputRange)
{
    const VoltsCase &c = GetParam();
    EXPECT_EQ(demo::FormatVolts(c.range, c.volts), c.expected);
    EXPECT_EQ(demo::FormatNumber(demo::VoltsPattern(c.range), c.volts), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, VoltsByRange,
    ::testing::Values(VoltsCase{0, 0.5, " 0.500000"}, VoltsCase{1, -4.25, "-4.250000"},
                      VoltsCase{6, 7.0, " 7.000000"}, VoltsCase{2, 0.5, " 0.5000000"},
                      VoltsCase{7, -1.99999995, "-2.0000000"}, VoltsCase{3, 0.0999999, " 0.09999990"},
                      VoltsCase{4, -0.2, "-0.20000000"}, VoltsCase{5, 0.045, " 0.04500000"},
                      // Codes a board should not send format like code 0.
                      VoltsCase{8, 0.5, " 0.500000"}, VoltsCase{255, 0.5, " 0.500000"}));

TEST(FormatVolts, ZeroHasTheWidthOfAPositiveColumn)
{
    // The scan log pads its columns to this width plus 3.
    EXPECT_EQ(demo::FormatVolts(0, 0.0).size(), 9u);
    EXPECT_EQ(demo::FormatVolts(2, 0.0).size(), 10u);
    EXPECT_EQ(demo::FormatVolts(5, 0.0).size(), 11u);
}

} // namespace
