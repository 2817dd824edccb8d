/*
 * Checks thermocouple conversion at four levels: the emf tables for single readings, the cold
 * junction and range rules, whole scans converted in place, and the texts typed for K and G.
 * Sub-channel 3 ties them together: its volts divided by K give the cold junction, and that
 * temperature then enters every thermocouple of the same AD channel. ThermoSlot builds the
 * settings that the scan tests start from, and each test changes the few values that matter to it.
 * Expected temperatures are mostly written as the segment formula, emf minus breakpoint over slope
 * plus start temperature, so a failing row shows which segment was meant.
 */
#include "model/Thermocouple.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <vector>

namespace {

struct TcCase {
    const char *type;
    double coldJunction;
    double emf;
    double celsius;
};

// GoogleTest prints a parameter through this operator; without it a failing row would show up as
// raw bytes.
std::ostream &operator<<(std::ostream &os, const TcCase &c)
{
    return os << c.type << " cj " << c.coldJunction << " emf " << c.emf << " -> " << c.celsius;
}

class TcTable : public ::testing::TestWithParam<TcCase> {};

TEST_P(TcTable, Temperature)
{
    const TcCase &c = GetParam();
    EXPECT_NEAR(demo::TcTemperature(c.type, c.coldJunction, c.emf), c.celsius, 1e-9);
}

// The segments do not join exactly, so the side a breakpoint belongs to can be seen: K at 326
// gives 80, while the first slope would give 326 / 4.07 = 80.098. For T below zero the boundary
// -112 still belongs to the segment nearer zero. A cold junction of -20 on T enters with the slope
// above zero, -20 x 4.04 = -80.8, and is read back with the one below, -80.8 / 3.74 = -21.6, so
// the result is not -20.
INSTANTIATE_TEST_SUITE_P(
    Types, TcTable,
    ::testing::Values(
        // u = 0 + 25 x 4.07 = 101.75, below the first breakpoint.
        TcCase{"K", 25, 0, 25.0},
        // On a breakpoint the segment that starts there holds.
        TcCase{"K", 0, 326, 80}, TcCase{"K", 0, 5241, 1300}, TcCase{"K", 0, 325.9, 325.9 / 4.07},
        TcCase{"K", 0, 490, (490 - 326) / 4.11 + 80}, TcCase{"K", 0, 6000, (6000 - 5241) / 3.43 + 1300},
        TcCase{"K", 0, -100, -100 / 4.07},
        // The cold junction enters at the first slope, then the segments.
        TcCase{"K", 25, 326 - 25 * 4.07 + 100, 100 / 4.11 + 80},
        TcCase{"J", 0, 2738, 500}, TcCase{"J", 0, 411, 79}, TcCase{"J", 0, 4000, (4000 - 3911) / 6.33 + 700},
        TcCase{"J", 10, 0, 10}, TcCase{"E", 0, 366, 60}, TcCase{"E", 0, 6878, 900},
        TcCase{"E", 0, 1000, (1000 - 836) / 7.223 + 130}, TcCase{"E", 0, -50, -50 / 6.1},
        // Type T reads below 0 with slopes of its own.
        TcCase{"T", 0, -224, (-224 + 112) / 3.53 - 30}, TcCase{"T", 0, -112, -112 / 3.74},
        TcCase{"T", 0, -50, -50 / 3.74}, TcCase{"T", 0, 0, 0}, TcCase{"T", 0, 100, 100 / 4.04},
        TcCase{"T", 0, 202, 50}, TcCase{"T", 0, 1780, 350}, TcCase{"T", -20, 0, -20 * 4.04 / 3.74},
        // Letter case does not matter; a type without a table gives 0.
        TcCase{"k", 0, 326, 80}, TcCase{"t", 0, -224, (-224 + 112) / 3.53 - 30}, TcCase{"S", 25, 500, 0},
        TcCase{"", 0, 326, 0}, TcCase{"KK", 0, 326, 0}, TcCase{"X", 0, 326, 0}));

// A plain literal here guards against a slip shared by the table and the formulas above: -112 /
// 3.53 = -31.7280453, less 30. The literal has seven decimals, hence the wider tolerance.
TEST(TcTemperature, SpotValuesOfTheTables)
{
    EXPECT_NEAR(demo::TcTemperature("T", 0, -224), -61.7280453, 1e-6);
}

TEST(ColdJunction, VoltsOverKAreKelvin)
{
    // 2.98 V with K 0.01 is 298 K.
    const std::optional<double> t = demo::ColdJunctionCelsius(2.98, 0.01);
    // ASSERT leaves the test here, because reading an empty optional on the next line would be
    // undefined. The offset is 273 and not 273.15: 298 - 273 = 25 within 1e-9.
    ASSERT_TRUE(t.has_value());
    EXPECT_NEAR(*t, 25.0, 1e-9);
    // K is the divisor, so zero of either sign gives no temperature. An infinite K has to be
    // refused as well, since 2.98 / infinity is 0 and would pass for -273 degrees.
    EXPECT_FALSE(demo::ColdJunctionCelsius(2.98, 0.0).has_value());
    EXPECT_FALSE(demo::ColdJunctionCelsius(2.98, -0.0).has_value());
    EXPECT_FALSE(demo::ColdJunctionCelsius(2.98, std::numeric_limits<double>::quiet_NaN()).has_value());
    EXPECT_FALSE(demo::ColdJunctionCelsius(2.98, std::numeric_limits<double>::infinity()).has_value());
}

// The range has to include sub-channel 3, the cold junction, so 0..3 is the shortest one accepted
// and 0..2 is not.
TEST(ThermocoupleRange, StartsAtZeroAndReachesTheColdJunction)
{
    EXPECT_TRUE(demo::IsThermocoupleRange(0, 3));
    EXPECT_TRUE(demo::IsThermocoupleRange(0, 15));
    EXPECT_FALSE(demo::IsThermocoupleRange(0, 2));
    EXPECT_FALSE(demo::IsThermocoupleRange(1, 5));
    EXPECT_FALSE(demo::IsThermocoupleRange(-1, 5));
}

// Start value of the extremes, far outside every temperature used here. A minimum still at BIG or
// a maximum still at -BIG shows that no converted value reached that sub-channel.
constexpr double BIG = 1e9;

// A slot with AD0 0..5, AD1 0..4 and channel 6 selected: 12 values a scan,
// AD1 from value 6 on. K 0.5 on both cold junctions, so 149 V is 25 degrees
// and 136.5 V is 0; factors chosen so every emf is exact.
demo::BoardSettings ThermoSlot(int scans)
{
    // Returned by value, so a test can alter its settings without touching those of another.
    demo::BoardSettings s;
    s.ExAD0Start = 0;
    s.ExAD0End = 5;
    s.ExAD1Start = 0;
    s.ExAD1End = 4;
    s.ExAD6 = 1;
    // The AD0 count decides where AD1 begins within a scan. Six AD0 values, five of AD1 and
    // channel 6 make the 12 values per scan.
    s.ExAD0Count = 6;
    s.ExValuesPerScan = 12;
    s.ExScanCount = static_cast<uint32_t>(scans);
    // The two K factors are equal but the volts differ, 136.5 / 0.5 = 273 K and 149 / 0.5 = 298 K,
    // so a mix-up of the two cold junctions changes the results.
    s.AD0ThermK[3] = 0.5;
    s.AD1ThermK[3] = 0.5;
    // The lower-case "j" and the "S" without a table are deliberate; they carry the letter case
    // and unknown type rules into the scan tests.
    s.AD0ThermType = {"J", "K", "j", "J", "T", "S", "J", "J", "J", "J", "J", "J", "J", "J", "J", "J"};
    s.AD1ThermType = {"J", "K", "J", "J", "E", "J", "J", "J", "J", "J", "J", "J", "J", "J", "J", "J"};
    // Volts times G is the emf. Sub-channels without a G set here take their value as the emf
    // directly: AD1 sub-channel 2 is 2608 + 25 x 5.2 = 2738, which is 500 degrees.
    s.AD0ThermG[1] = 652;  // 0.5 V -> 326
    s.AD0ThermG[4] = 1000; // 0.202 V -> 202
    s.AD0SubMin.fill(BIG);
    s.AD0SubMax.fill(-BIG);
    s.AD1SubMin.fill(BIG);
    s.AD1SubMax.fill(-BIG);
    // AD0: sub 0, 1 (K), 2 (J), 3 (cold junction), 4 (T), 5 (S)
    const std::vector<double> scan0{0.125, 0.5, 0.0, 136.5, 0.202, 1.0,
                                    // AD1: sub 0, 1 (K), 2 (J), 3 (cold junction), 4 (E); channel 6
                                    -0.25, 0.0, 2608.0, 149.0, 366.0 - 25 * 6.1, 4.5};
    // Scans lie one after another in a flat vector, so value n of scan i is at 12 * i + n.
    for (int i = 0; i < scans; ++i)
        s.ExScanValues.insert(s.ExScanValues.end(), scan0.begin(), scan0.end());
    return s;
}

TEST(ThermoConvert, BothChannelsOfEveryScanInCelsius)
{
    demo::BoardSettings s = ThermoSlot(2);
    // Makes the two scans differ in one sub-channel, so that its minimum comes from scan 0 and its
    // maximum from scan 1.
    s.ExScanValues[12 + 2] = 2327.0; // scan 1: AD0 sub-channel 2 (J) within its first segment
    demo::ThermoConvert(s);

    for (int i = 0; i < 2; ++i) {
        const double *v = s.ExScanValues.data() + 12 * i;
        // Values that must not be converted are compared exactly; a round trip through a
        // calculation could pass a tolerance.
        EXPECT_EQ(v[0], 0.125) << "sub-channel 0 stays in volts";
        EXPECT_NEAR(v[1], 80, 1e-9);
        EXPECT_NEAR(v[3], 0, 1e-9) << "AD0 cold junction";
        EXPECT_NEAR(v[4], 50, 1e-9);
        EXPECT_EQ(v[5], 0) << "type S has no table";
        EXPECT_EQ(v[6], -0.25);
        // K at emf 0 reads its own cold junction. With the one of AD0 this would be 0 instead of
        // 25.
        EXPECT_NEAR(v[7], 25, 1e-9) << "AD1 thermocouples use the AD1 cold junction at value 9";
        EXPECT_NEAR(v[8], 500, 1e-9);
        EXPECT_NEAR(v[9], 25, 1e-9) << "AD1 cold junction";
        EXPECT_NEAR(v[10], 60, 1e-9);
        EXPECT_EQ(v[11], 4.5) << "channel 6 is no thermocouple";
    }
    EXPECT_NEAR(s.ExScanValues[2], 0, 1e-9);
    // 2327 lies in the segment that starts at emf 411 and 79 degrees: 1916 / 5.527 + 79 is about
    // 425.66.
    EXPECT_NEAR(s.ExScanValues[12 + 2], (2327.0 - 411) / 5.527 + 79, 1e-9);

    // Extremes over both scans, per sub-channel; the cold junction and
    // sub-channel 0 keep theirs.
    EXPECT_NEAR(s.AD0SubMin[2], 0, 1e-9);
    EXPECT_NEAR(s.AD0SubMax[2], (2327.0 - 411) / 5.527 + 79, 1e-9);
    EXPECT_NEAR(s.AD0SubMin[1], 80, 1e-9);
    EXPECT_NEAR(s.AD0SubMax[1], 80, 1e-9);
    EXPECT_NEAR(s.AD1SubMax[4], 60, 1e-9);
    EXPECT_EQ(s.AD0SubMin[0], BIG);
    EXPECT_EQ(s.AD0SubMin[3], BIG);
    EXPECT_EQ(s.AD1SubMax[3], -BIG);
}

TEST(ThermoConvert, FahrenheitForThermocouplesOnly)
{
    demo::BoardSettings s = ThermoSlot(1);
    s.Faren = 1;
    demo::ThermoConvert(s);
    const std::vector<double> &v = s.ExScanValues;
    // 80 degrees Celsius is 176 Fahrenheit. The change of unit comes last, after the cold junction
    // has been used and the extremes taken, both of which stay in Celsius.
    EXPECT_NEAR(v[1], 80 * 1.8 + 32, 1e-9);
    EXPECT_NEAR(v[5], 32, 1e-9) << "type S: 0 degrees Celsius";
    EXPECT_NEAR(v[9], 25, 1e-9) << "the cold junction stays in Celsius";
    EXPECT_NEAR(v[7], 25 * 1.8 + 32, 1e-9);
    // The extremes stay in Celsius.
    EXPECT_NEAR(s.AD0SubMax[1], 80, 1e-9);
    EXPECT_NEAR(s.AD1SubMin[1], 25, 1e-9);
}

TEST(ThermoConvert, ColdJunctionOfTwoNinetyEightVolts)
{
    demo::BoardSettings s = ThermoSlot(1);
    s.Faren = 1;
    s.AD0ThermK[3] = 0.01;
    s.ExScanValues[3] = 2.98;
    // Value 1 lies before the cold junction at value 3, yet depends on it, so the conversion
    // cannot simply run through the scan from front to back. The 25 enters in Celsius and comes
    // out as 77 Fahrenheit.
    s.ExScanValues[1] = 0.0; // K type at emf 0 reads the cold junction
    demo::ThermoConvert(s);
    EXPECT_NEAR(s.ExScanValues[3], 25, 1e-9);
    EXPECT_NEAR(s.ExScanValues[1], 25 * 1.8 + 32, 1e-9);
}

// One setting of AD0 that rules out its conversion: a range without a usable cold junction, or a K
// that cannot divide.
struct UnconvertedCase {
    const char *name;
    int32_t ad0Start, ad0End;
    double ad0K;
};

std::ostream &operator<<(std::ostream &os, const UnconvertedCase &c) { return os << c.name; }

class AD0LeftInVolts : public ::testing::TestWithParam<UnconvertedCase> {};

// A refused AD0 must keep its volts and its extremes and must not hold up AD1, which has a cold
// junction of its own.
TEST_P(AD0LeftInVolts, AD1StillConverted)
{
    const UnconvertedCase &c = GetParam();
    demo::BoardSettings s = ThermoSlot(2);
    s.ExAD0Start = c.ad0Start;
    s.ExAD0End = c.ad0End;
    s.AD0ThermK[3] = c.ad0K;
    const std::vector<double> before = s.ExScanValues;
    demo::ThermoConvert(s);
    for (int i = 0; i < 2; ++i) {
        for (int n = 0; n < 6; ++n)
            EXPECT_EQ(s.ExScanValues[12 * i + n], before[12 * i + n]) << "scan " << i << " AD0 value " << n;
        EXPECT_NEAR(s.ExScanValues[12 * i + 9], 25, 1e-9);
    }
    // Runs over all sub-channels of the settings, including those outside the scanned range.
    for (int n = 0; n < demo::NUM_SUB_CHANS; ++n) {
        EXPECT_EQ(s.AD0SubMin[n], BIG);
        EXPECT_EQ(s.AD0SubMax[n], -BIG);
    }
}

// The layout stays that of AD0 0..5; only the settings that decide change.
INSTANTIATE_TEST_SUITE_P(Cases, AD0LeftInVolts,
                         ::testing::Values(UnconvertedCase{"range 0..2", 0, 2, 0.5},
                                           UnconvertedCase{"range from 1", 1, 5, 0.5},
                                           UnconvertedCase{"K 0 from the settings file", 0, 5, 0.0},
                                           UnconvertedCase{"K not a number", 0, 5,
                                                           std::numeric_limits<double>::quiet_NaN()}));

TEST(ThermoConvert, TakesOnlyWhatTheValuesHold)
{
    // Three scans announced, two and a half held: the third is left alone.
    demo::BoardSettings s = ThermoSlot(3);
    // 30 values are two scans of 12 and six more. Value 25 is sub-channel 1 of the third scan: it
    // is present, but its scan is incomplete.
    s.ExScanValues.resize(30);
    const double third = s.ExScanValues[25];
    demo::ThermoConvert(s);
    EXPECT_NEAR(s.ExScanValues[12 + 1], 80, 1e-9);
    EXPECT_EQ(s.ExScanValues[25], third);

    // No value count, or an AD0 count beyond the scan: nothing to do.
    demo::BoardSettings z = ThermoSlot(1);
    // The first call must leave z as it was, since the second case starts from the same values.
    z.ExValuesPerScan = 0;
    demo::ThermoConvert(z);
    EXPECT_EQ(z.ExScanValues[1], 0.5);
    z.ExValuesPerScan = 12;
    z.ExAD0Count = 13;
    demo::ThermoConvert(z);
    EXPECT_EQ(z.ExScanValues[1], 0.5);
}

TEST(ThermoConvertChannel, SubChannelsBeyondTheSettingsStayInVolts)
{
    // A range 0..20 from a settings file: sub-channels 16 to 20 have no
    // factors and stay as measured.
    std::array<double, demo::NUM_SUB_CHANS> k{}, g{}, lo{}, hi{};
    std::array<std::string, demo::NUM_SUB_CHANS> type;
    k.fill(0.5);
    g.fill(1.0);
    type.fill("T");
    // 100 volts with G 1 and a cold junction of 0 is emf 100, or 24.75 degrees on type T. Index 15
    // is the last with factors, so the change from converted to untouched falls between 15 and 16.
    std::vector<double> values(21, 100.0);
    values[3] = 136.5;
    ASSERT_TRUE(demo::ThermoConvertChannel(values, 0, 20, {k, g, type, lo, hi}, false));
    EXPECT_EQ(values[0], 100.0);
    EXPECT_NEAR(values[15], 100 / 4.04, 1e-9);
    for (int n = 16; n <= 20; ++n)
        EXPECT_EQ(values[static_cast<size_t>(n)], 100.0);

    // Fewer values than the range names: the range ends with them.
    std::vector<double> few{1.0, 202.0, 0.0, 136.5, 202.0};
    ASSERT_TRUE(demo::ThermoConvertChannel(few, 0, 9, {k, g, type, lo, hi}, false));
    EXPECT_NEAR(few[4], 50, 1e-9);
    EXPECT_EQ(demo::ThermoConvertValue({k, g, type, lo, hi}, 16, 0.0, 7.5, true), 7.5);
    // Three values end before sub-channel 3. Without a cold junction the call reports false and
    // leaves the thermocouples alone, unlike the five values above, which just reach far enough.
    std::vector<double> noColdJunction{1.0, 202.0, 0.0};
    EXPECT_FALSE(demo::ThermoConvertChannel(noColdJunction, 0, 5, {k, g, type, lo, hi}, false));
    EXPECT_EQ(noColdJunction[1], 202.0);
}

// The texts of K and G as typed, with the message expected for them on the given sub-channel.
struct DialogCase {
    int sub;
    const char *k;
    const char *g;
    const char *error; // nullptr: accepted
};

std::ostream &operator<<(std::ostream &os, const DialogCase &c)
{
    return os << "sub " << c.sub << " K \"" << c.k << "\" G \"" << c.g << '"';
}

class DialogCheck : public ::testing::TestWithParam<DialogCase> {};

TEST_P(DialogCheck, Message)
{
    const DialogCase &c = GetParam();
    const std::optional<std::string> error = demo::ThermoSettingError(c.sub, c.k, c.g);
    // The message is streamed only when the expectation fails, and then the optional does hold a
    // text.
    if (c.error == nullptr)
        EXPECT_FALSE(error.has_value()) << *error;
    else
        EXPECT_EQ(error.value_or("(accepted)"), c.error);
}

constexpr const char *BAD_K = "Enter a valid value for K";
constexpr const char *BAD_G = "Enter a valid value for G";

// K is checked before G, so two bad texts report K. Zero is refused for K on sub-channel 3, where
// it divides, but accepted on sub-channel 1. Blanks around a number, an exponent, a sign and a
// missing digit on one side of the point are fine; an empty text, trailing characters, nan and a
// number too large for a double such as 1e999 are not.
INSTANTIATE_TEST_SUITE_P(
    Texts, DialogCheck,
    ::testing::Values(DialogCase{1, "1", "1", nullptr}, DialogCase{1, "abc", "1", BAD_K},
                      DialogCase{1, "1", "x", BAD_G}, DialogCase{1, "abc", "x", BAD_K},
                      DialogCase{3, "0", "1", BAD_K}, DialogCase{3, "-0.0", "1", BAD_K},
                      DialogCase{3, "0.01", "1", nullptr}, DialogCase{1, "0", "1", nullptr},
                      DialogCase{3, " 2.5 ", "-1e3", nullptr}, DialogCase{3, ".5", "5.", nullptr},
                      DialogCase{3, "", "1", BAD_K}, DialogCase{3, "  ", "1", BAD_K},
                      DialogCase{3, "1.2.3", "1", BAD_K}, DialogCase{3, "nan", "1", BAD_K},
                      DialogCase{3, "1e999", "1", BAD_K}, DialogCase{3, "1", "", BAD_G}));

} // namespace
