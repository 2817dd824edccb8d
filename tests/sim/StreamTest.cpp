// Points, check values, scan positions and signal models, without sockets.
#include "driver/link/Frame.h"
#include "sim/PointStream.h"
#include "sim/Signal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace sim {
namespace {

TEST(PointTest, RunningCheckValue)
{
    // From a fresh sum: 01 80 00 02 carries 0x03 (sum 0x83), then
    // 00 00 00 3F carries 0x02 (sum 0xC2).
    uint8_t bSum = 0;
    uint8_t a[5];
    EncodePoint(0x01, 0x800002, {}, bSum, a);
    EXPECT_EQ(std::vector<uint8_t>(a, a + 5), (std::vector<uint8_t>{0x01, 0x80, 0x00, 0x02, 0x03}));
    EXPECT_EQ(bSum, 0x83);
    EncodePoint(0x00, 0x00003F, {}, bSum, a);
    EXPECT_EQ(a[4], 0x02);
    EXPECT_EQ(bSum, 0xC2);
}

TEST(PointTest, StatusBits)
{
    struct SCase {
        SPointFlags flags;
        uint8_t bStatus;
    } const cases[] = {
        {{false, false, false}, 0x03},
        {{true, false, false}, 0x04},   // check value off by one
        {{false, true, false}, 0x43},
        {{false, false, true}, 0x83},
        {{true, true, true}, 0xC4},
    };
    for (const SCase& c : cases) {
        uint8_t bSum = 0;
        uint8_t a[5];
        EncodePoint(0x01, 0x800002, c.flags, bSum, a);
        EXPECT_EQ(a[4], c.bStatus);
        EXPECT_EQ(bSum, 0x83) << "a fault never changes the board's own sum";
    }
}

std::vector<uint8_t> Codes(const std::vector<SSource>& v)
{
    std::vector<uint8_t> r;
    for (const SSource& s : v) r.push_back(static_cast<uint8_t>(s.bInput << 4 | (s.cSub < 0 ? 0 : s.cSub)));
    return r;
}

TEST(PositionsTest, EveryScanKind)
{
    EXPECT_EQ(Codes(SingleChannelPositions(6)), (std::vector<uint8_t>{0x60}));
    EXPECT_TRUE(SingleChannelPositions(8).empty());
    EXPECT_EQ(Codes(MultiChannelPositions(0x88, 4)), (std::vector<uint8_t>{0x00, 0x10, 0x60, 0x70}));
    EXPECT_EQ(Codes(MultiChannelPositions(0x88, 3)), (std::vector<uint8_t>{0x00, 0x10, 0x60}));
    EXPECT_EQ(Codes(MultiChannelPositions(0x89, 3)), (std::vector<uint8_t>{0x00, 0x10, 0x70}));
    EXPECT_TRUE(MultiChannelPositions(0x88, 5).empty());
    EXPECT_TRUE(MultiChannelPositions(0x89, 1).empty());

    struct SExt {
        uint8_t bCmd;
        std::vector<uint8_t> vData;
        std::vector<uint8_t> vTable;
    } const ext[] = {
        {0xA2, {0, 3, 0xFF, 0x07, 0, 1, 0}, {0x00, 0x01, 0x02, 0x03, 0x70}},
        {0xA3, {2, 2, 0xFF, 0, 0, 0, 0}, {0x02, 0x60, 0x70}},   // calibration reads AD6 and AD7
        {0xA2, {0xFF, 0, 14, 15, 1, 0, 1}, {0x1E, 0x1F, 0x60}},
        {0xA2, {0, 15, 0, 15, 1, 1, 0}, {}},                     // filled below: all 34
        {0xA2, {0xFF, 0, 0xFF, 0, 0, 0, 0}, {}},                 // nothing to read
        {0xA2, {3, 2, 0xFF, 0, 0, 0, 0}, {}},                    // end before start
        {0xA2, {0, 16, 0xFF, 0, 0, 0, 0}, {}},                   // no sub-channel 16
    };
    for (std::size_t i = 0; i < std::size(ext); ++i) {
        const auto v = Codes(ExtendedPositions(ext[i].bCmd, ext[i].vData.data()));
        if (i == 3)
            EXPECT_EQ(v.size(), 34u);
        else
            EXPECT_EQ(v, ext[i].vTable) << "case " << i;
    }
}

TEST(SignalTest, VoltsScaledByRangeExactWithoutNoise)
{
    struct SCase {
        uint8_t bRange;
        double fVolts;
        int32_t lCounts;   // relative to mid-scale
    } const cases[] = {
        {0, 1.25, 2097152},        {0, -5.0, -8388608},  {9, 1.25, 2097152}, {2, 0.5, 4194304},
        {3, 0.05, 4194304},        {4, -0.1, -4194304},  {5, 0.045, 8388607}, // clipped at the top
        {6, 7.0, 8388607},         {7, 1.0, 4194304},    {0, 0.0, 0},
    };
    CNoise noise(1);
    for (const SCase& c : cases) {
        const uint32_t ul = SignalCount(SSignal::Volts(c.fVolts), 0.0, 0, c.bRange, noise);
        EXPECT_EQ(static_cast<int32_t>(ul) - 0x800000, c.lCounts) << int(c.bRange) << " " << c.fVolts;
    }
}

TEST(SignalTest, SineAndRamp)
{
    CNoise noise(1);
    const SSignal sine = SSignal::Sine(0.0, 1.0, 10.0);
    EXPECT_EQ(SignalCount(sine, 0.025, 0, 0, noise), 0x800000u + 1677722u);   // a quarter period: +1 V
    EXPECT_EQ(SignalCount(sine, 0.075, 0, 0, noise), 0x800000u - 1677722u);

    const SSignal ramp = SSignal::Ramp(0xFFFFFE, 1);
    EXPECT_EQ(SignalCount(ramp, 0, 0, 0, noise), 0xFFFFFEu);
    EXPECT_EQ(SignalCount(ramp, 0, 2, 0, noise), 0x000000u) << "wraps in 24 bits";
    EXPECT_EQ(SignalCount(SSignal::Ramp(5, -3), 0, 2, 0, noise), 0xFFFFFFu);
}

TEST(SignalTest, NoiseHasItsDeviationAndRepeatsWithItsSeed)
{
    CNoise a(42), b(42);
    const SSignal sig = SSignal::Counts(0x800000, 16.0);
    double fSum = 0, fSq = 0;
    const int N = 20000;
    for (int i = 0; i < N; ++i) {
        const uint32_t ul = SignalCount(sig, 0, 0, 0, a);
        EXPECT_EQ(ul, SignalCount(sig, 0, 0, 0, b));
        const double d = static_cast<double>(ul) - 0x800000;
        fSum += d;
        fSq += d * d;
    }
    const double fMean = fSum / N;
    const double fSd = std::sqrt(fSq / N - fMean * fMean);
    EXPECT_NEAR(fMean, 0.0, 0.5);
    EXPECT_NEAR(fSd, 16.0, 0.8);
}

TEST(DigInTest, Schedule)
{
    const std::vector<SDigInChange> v = {{1.5, 0x08}, {0.5, 0x01}, {3.0, 0x00}};
    EXPECT_EQ(DigInAt(0x80, v, 0.0), 0x80);
    EXPECT_EQ(DigInAt(0x80, v, 0.5), 0x01);
    EXPECT_EQ(DigInAt(0x80, v, 1.49), 0x01);
    EXPECT_EQ(DigInAt(0x80, v, 1.5), 0x08);
    EXPECT_EQ(DigInAt(0x80, v, 10.0), 0x00);
    EXPECT_EQ(DigInAt(0x55, {}, 10.0), 0x55);
    // Repeated every 4 s: 4.5 s reads as 0.5 s, 5.6 s as 1.6 s.
    EXPECT_EQ(DigInAt(0x80, v, 3.99, 4.0), 0x00);
    EXPECT_EQ(DigInAt(0x80, v, 4.0, 4.0), 0x80);
    EXPECT_EQ(DigInAt(0x80, v, 4.5, 4.0), 0x01);
    EXPECT_EQ(DigInAt(0x80, v, 5.6, 4.0), 0x08);
}

TEST(StreamGeneratorTest, RampPerInputAndFaultRanges)
{
    SSignalSet signals;
    signals.aChannel[0] = SSignal::Ramp(100, 1);
    signals.aChannel[1] = SSignal::Ramp(1000, 10);
    SStreamFaults faults;
    faults.badCheck = {2, 1};
    faults.adFaultBit = {3, ALL_POINTS};
    CStreamGenerator gen;
    gen.Reset(1);
    const SSource a{0, -1}, b{1, -1};
    uint8_t p[5];
    uint8_t bSum = 0;
    const struct {
        SSource src;
        uint32_t ulCount;
        bool bBadCheck;
        bool bAdFault;
    } expect[] = {{a, 100, false, false}, {b, 1000, false, false}, {a, 101, true, false},
                  {b, 1010, false, true}, {a, 102, false, true}};
    for (const auto& e : expect) {
        gen.MakePoint(signals, e.src, 0.0, 0, 0, faults, false, p);
        EXPECT_EQ(frame::Be24(p + 1), e.ulCount);
        bSum = static_cast<uint8_t>(bSum + p[0] + p[1] + p[2] + p[3]);
        EXPECT_EQ((p[4] & CHECK_MASK) != (bSum & CHECK_MASK), e.bBadCheck);
        EXPECT_EQ((p[4] & STATUS_AD_FAULT) != 0, e.bAdFault);
    }
    gen.SkipPoint(a);   // a lost point still moves the ramp on
    gen.MakePoint(signals, a, 0.0, 0, 0, faults, true, p);
    EXPECT_EQ(frame::Be24(p + 1), 104u);
    EXPECT_NE(p[4] & STATUS_OVERFLOW, 0);
}

}  // namespace
}  // namespace sim
