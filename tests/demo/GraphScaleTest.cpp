#include "model/GraphScale.h"
#include "model/SettingsFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>

namespace {

using demo::GraphScale;
using demo::GraphTrace;
using demo::PenRates;

// Plot 62..640 wide 578, 300 high.
constexpr demo::GraphPanels PANELS{640, 400, 60, 99};
constexpr PenRates SINGLE_100HZ{demo::SCAN_SINGLE, 100.0, 100.0};

GraphScale Fresh(int16_t timeBase = 1, uint8_t zoomIndex = 0, PenRates rates = SINGLE_100HZ)
{
    GraphScale scale;
    demo::InitGraphScale(scale, PANELS, timeBase, zoomIndex, rates);
    return scale;
}

GraphScale Zoomed(int steps)
{
    GraphScale scale = Fresh();
    uint8_t zoomIndex = 0;
    for (int i = 0; i < steps; ++i)
        demo::ZoomIn(scale, zoomIndex);
    return scale;
}

TEST(GraphInit, GeometryAndFreshScales)
{
    const GraphScale s = Fresh();
    EXPECT_EQ(s.PlotLeft, 62);
    EXPECT_EQ(s.PlotWidth, 578);
    EXPECT_EQ(s.PlotHeight, 300);
    EXPECT_EQ(s.TopVolts, 5.0);
    EXPECT_EQ(s.VoltRange, 10.0);
    EXPECT_EQ(s.CenterVolts, 0.0);
    EXPECT_EQ(s.ZoomFactor, 1);
    EXPECT_EQ(s.PercFullScale, 100.0);
    EXPECT_EQ(s.VoltsPerDivision, 1.0);
    EXPECT_DOUBLE_EQ(s.PixPerVolt, 29.9); // (PlotHeight - 1) / 10 until the first zoom or centring
    EXPECT_DOUBLE_EQ(s.PixPerVDiv, 29.9);
    EXPECT_EQ(s.SecPerScreen, 1.0);
    EXPECT_DOUBLE_EQ(s.SecPerDivision, 0.1);
    EXPECT_DOUBLE_EQ(s.PixPerSec, 577.0);
    EXPECT_DOUBLE_EQ(s.PixPerHDiv, 57.7);
    EXPECT_DOUBLE_EQ(s.XStep, 5.77); // one point a step at 100 Hz
    EXPECT_EQ(s.PenX, 62.0);
    EXPECT_EQ(s.DivCount, 1);
    EXPECT_EQ(s.NextDivX, 120); // nearest(57.7 + 0.5) + 62
    EXPECT_TRUE(s.AutoCenterOn);
    EXPECT_EQ(s.MinVolts, 5.0);
    EXPECT_EQ(s.MaxVolts, -5.0);
    for (int y : s.LastY)
        EXPECT_EQ(y, demo::NO_POINT_Y);
}

TEST(GraphInit, RestartsFromAnyState)
{
    GraphScale s = Zoomed(5);
    s.CenterVolts = 1.0;
    s.AutoCenterOn = false;
    s.PenX = 300;
    s.LastY[4] = 77;
    uint8_t zoomIndex = 2;
    demo::InitGraphScale(s, PANELS, 1, zoomIndex, SINGLE_100HZ);
    EXPECT_EQ(s.ZoomFactor, 4) << "the slot's stored zoom steps";
    EXPECT_EQ(s.CenterVolts, 0.0);
    EXPECT_TRUE(s.AutoCenterOn);
    EXPECT_EQ(s.PenX, 62.0);
    EXPECT_EQ(s.LastY[4], demo::NO_POINT_Y);
}

struct ZoomStep {
    int steps;
    int32_t factor;
    double voltsPerDivision;
    const char *voltsPerDivText;
    const char *percText;
};

std::ostream &operator<<(std::ostream &os, const ZoomStep &z) { return os << z.steps << " zoom-ins"; }

class ZoomSteps : public ::testing::TestWithParam<ZoomStep> {};

TEST_P(ZoomSteps, FactorDivisionAndReadouts)
{
    const ZoomStep &z = GetParam();
    const GraphScale s = Zoomed(z.steps);
    EXPECT_EQ(s.ZoomFactor, z.factor);
    EXPECT_DOUBLE_EQ(s.VoltRange, 10.0 / z.factor);
    EXPECT_DOUBLE_EQ(s.PercFullScale, 100.0 / z.factor);
    EXPECT_EQ(s.VoltsPerDivision, z.voltsPerDivision);
    EXPECT_DOUBLE_EQ(s.PixPerVolt, 300 / s.VoltRange);
    EXPECT_DOUBLE_EQ(s.PixPerVDiv, z.voltsPerDivision * s.PixPerVolt);
    EXPECT_DOUBLE_EQ(s.TopVolts, 5.0 / z.factor); // centred on 0
    const demo::GraphLabels labels = demo::GraphLabelTexts(s);
    EXPECT_EQ(labels.VoltsPerDiv, z.voltsPerDivText);
    EXPECT_EQ(labels.PercFullScale, z.percText);
    EXPECT_EQ(labels.Zoom, std::to_string(z.factor) + "x");
}

INSTANTIATE_TEST_SUITE_P(
    Table, ZoomSteps,
    ::testing::Values(ZoomStep{1, 2, 0.5, ".50000", "50.0000"}, ZoomStep{3, 8, 0.1, ".10000", "12.5000"},
                      ZoomStep{8, 256, 0.002, ".00200", "0.3906"},
                      // 512 is not in the table.
                      ZoomStep{9, 512, 0.001, ".00100", "0.1953"},
                      ZoomStep{10, 1024, 0.0005, ".00050", "0.0977"},
                      ZoomStep{13, 8192, 0.00005, ".00005", "0.0122"},
                      // 16384 shares the step of 8192.
                      ZoomStep{14, 16384, 0.00005, ".00005", "0.0061"},
                      ZoomStep{15, 32768, 0.00002, ".00002", "0.0031"}));

TEST(GraphZoom, TenZoomInsReadOut)
{
    const demo::GraphLabels labels = demo::GraphLabelTexts(Zoomed(10));
    EXPECT_EQ(labels.Zoom, "1024x");
    EXPECT_EQ(labels.VoltsPerDiv, ".00050");
    EXPECT_EQ(labels.PercFullScale, "0.0977");
    EXPECT_EQ(labels.UpperVolts, ".00488");
    EXPECT_EQ(labels.LowerVolts, "-.00488");
    EXPECT_EQ(labels.CenterVolt, "0.0000000");
}

TEST(GraphZoom, InStopsAt32768)
{
    GraphScale s = Zoomed(15);
    ASSERT_EQ(s.ZoomFactor, 32768);
    const double range = s.VoltRange, perc = s.PercFullScale, top = s.TopVolts;
    uint8_t zoomIndex = 15;
    demo::ZoomIn(s, zoomIndex);
    EXPECT_EQ(s.ZoomFactor, 32768);
    EXPECT_EQ(s.VoltRange, range);
    EXPECT_EQ(s.PercFullScale, perc);
    EXPECT_EQ(s.TopVolts, top);
    EXPECT_EQ(zoomIndex, 15);

    // A stored step above 15 is brought back to 15.
    uint8_t tooHigh = 16;
    demo::ZoomIn(s, tooHigh);
    EXPECT_EQ(tooHigh, 15);
}

TEST(GraphZoom, OutStopsAt1xButLowersTheStep)
{
    GraphScale s = Fresh();
    uint8_t zoomIndex = 3;
    demo::ZoomOut(s, zoomIndex);
    EXPECT_EQ(zoomIndex, 2);
    EXPECT_EQ(s.ZoomFactor, 1);
    EXPECT_EQ(s.VoltRange, 10.0);
    EXPECT_EQ(s.PercFullScale, 100.0);
    EXPECT_DOUBLE_EQ(s.PixPerVolt, 29.9) << "nothing recalculated";
    uint8_t none = 0;
    demo::ZoomOut(s, none);
    EXPECT_EQ(none, 0);
}

TEST(GraphZoom, OutRetracesIn)
{
    GraphScale s = Zoomed(6);
    uint8_t zoomIndex = 6;
    for (int i = 0; i < 6; ++i)
        demo::ZoomOut(s, zoomIndex);
    EXPECT_EQ(zoomIndex, 0);
    EXPECT_EQ(s.ZoomFactor, 1);
    EXPECT_EQ(s.VoltRange, 10.0);
    EXPECT_EQ(s.PercFullScale, 100.0);
    EXPECT_EQ(s.TopVolts, 5.0);
    EXPECT_EQ(s.VoltsPerDivision, 1.0);
}

TEST(GraphZoom, RestoreRunsTheStoredSteps)
{
    uint8_t four = 4;
    EXPECT_EQ(Fresh(1, four).ZoomFactor, 16);
    GraphScale s;
    uint8_t twenty = 20;
    demo::InitGraphScale(s, PANELS, 1, twenty, SINGLE_100HZ);
    EXPECT_EQ(s.ZoomFactor, 32768);
    EXPECT_EQ(twenty, 15);
}

struct BandCase {
    int zoomSteps;
    double center;
    double top, bottom, newCenter;
};

std::ostream &operator<<(std::ostream &os, const BandCase &c)
{
    return os << "centre " << c.center << " after " << c.zoomSteps << " zoom-ins";
}

class VerticalBand : public ::testing::TestWithParam<BandCase> {};

TEST_P(VerticalBand, StaysWithinFiveVolts)
{
    const BandCase &c = GetParam();
    GraphScale s = Zoomed(c.zoomSteps);
    s.CenterVolts = c.center;
    demo::RecalcVertical(s);
    EXPECT_DOUBLE_EQ(s.TopVolts, c.top);
    EXPECT_DOUBLE_EQ(s.TopVolts - s.VoltRange, c.bottom);
    EXPECT_DOUBLE_EQ(s.CenterVolts, c.newCenter);
}

INSTANTIATE_TEST_SUITE_P(Cases, VerticalBand,
                         ::testing::Values(BandCase{0, 4.9, 5, -5, 0}, BandCase{0, -4.9, 5, -5, 0},
                                           BandCase{3, 4.9, 5, 3.75, 4.375}, BandCase{3, -4.9, -3.75, -5, -4.375},
                                           BandCase{3, 1.0, 1.625, 0.375, 1.0}));

TEST(GraphCenter, CentreAt4Point9At1xReadsZero)
{
    GraphScale s = Fresh();
    s.CenterVolts = 4.9;
    demo::RecalcVertical(s);
    const demo::GraphLabels labels = demo::GraphLabelTexts(s);
    EXPECT_EQ(labels.UpperVolts, "5.00000");
    EXPECT_EQ(labels.LowerVolts, "-5.00000");
    EXPECT_EQ(labels.CenterVolt, "0.0000000");
    EXPECT_EQ(labels.Zoom, "1x");
    EXPECT_EQ(labels.PercFullScale, "100.0000");
    EXPECT_EQ(labels.VoltsPerDiv, "1.00000");
}

// Steps the pen across one whole sweep, drawing value at every step.
int Sweep(GraphScale &s, double value)
{
    int steps = 0;
    bool bEnd = false;
    while (!bEnd) {
        bEnd = demo::StepPen(s);
        demo::EraseIt(s);
        demo::TrackMinMax(s, value);
        demo::FinishStep(s);
        ++steps;
        if (steps > 10000)
            break;
    }
    return steps;
}

TEST(GraphSweep, AutoCentringOnTheLastSweep)
{
    GraphScale s = Zoomed(3); // 8x: a band of 1.25 V
    EXPECT_EQ(Sweep(s, 2.0), 101) << "578 pixels at 5.77 a step";
    EXPECT_DOUBLE_EQ(s.TopVolts, 2.625);
    EXPECT_DOUBLE_EQ(s.TopVolts - s.VoltRange, 1.375);
    EXPECT_DOUBLE_EQ(s.CenterVolts, 2.0);
    EXPECT_EQ(s.MinVolts, 5.0);
    EXPECT_EQ(s.MaxVolts, -5.0);
    EXPECT_EQ(s.PenX, 62.0);
    EXPECT_EQ(s.DivCount, 1);
    EXPECT_EQ(s.NextDivX, 120); // nearest(57.7 + 62)
    EXPECT_EQ(demo::GraphLabelTexts(s).CenterVolt, "2.0000000");

    // A sweep that draws nothing centres on 0.
    bool bEnd = false;
    while (!bEnd) {
        bEnd = demo::StepPen(s);
        demo::FinishStep(s);
    }
    EXPECT_DOUBLE_EQ(s.CenterVolts, 0.0);
    EXPECT_DOUBLE_EQ(s.TopVolts, 0.625);
}

TEST(GraphSweep, ExtremesCentredWithinTheLimits)
{
    GraphScale s = Zoomed(3);
    demo::TrackMinMax(s, 4.0);
    demo::TrackMinMax(s, 4.8);
    demo::Center(s);
    EXPECT_DOUBLE_EQ(s.CenterVolts, 4.375) << "the middle 4.4 would put the top above 5 V";
    EXPECT_DOUBLE_EQ(s.TopVolts, 5.0);
}

TEST(GraphSweep, NoCentringWhenOff)
{
    GraphScale s = Zoomed(3);
    s.AutoCenterOn = false;
    Sweep(s, 2.0);
    EXPECT_DOUBLE_EQ(s.CenterVolts, 0.0);
    EXPECT_DOUBLE_EQ(s.TopVolts, 0.625);
    EXPECT_EQ(s.MaxVolts, 2.0) << "the extremes carry on";
    EXPECT_EQ(s.PenX, 62.0);
}

TEST(GraphSweep, StepsStopAtTheRightEdge)
{
    GraphScale s = Fresh();
    s.PenX = 636.0;
    EXPECT_TRUE(demo::StepPen(s));
    EXPECT_EQ(s.NextX, 640.0);
    s.PenX = 62.0;
    EXPECT_FALSE(demo::StepPen(s));
    EXPECT_DOUBLE_EQ(s.NextX, 67.77);
    demo::FinishStep(s);
    EXPECT_DOUBLE_EQ(s.PenX, 67.77);
}

TEST(GraphSweep, EraseAheadMeetsTheDivisions)
{
    GraphScale s = Fresh();
    s.NextX = 132.0; // 62 + 70: past the first division line at 120
    const demo::EraseSpan span = demo::EraseIt(s);
    EXPECT_EQ(span.FirstX, 63);
    EXPECT_EQ(span.LastX, 132);
    EXPECT_EQ(span.DivisionXs, std::vector<int>{120});
    EXPECT_EQ(s.DivCount, 2);
    EXPECT_EQ(s.NextDivX, 177); // nearest(2 x 57.7 + 62)

    // A step wider than a division meets several.
    s.PenX = 132.0;
    s.NextX = 300.0;
    EXPECT_EQ(demo::EraseIt(s).DivisionXs, (std::vector<int>{177, 235, 293}));
    EXPECT_EQ(s.DivCount, 5);
}

TEST(GraphSweep, StepsEraseEveryColumnOnceAlsoAtHalfPixels)
{
    // 6.25 pixels a step puts the pen on x.5 every fourth step.
    GraphScale s = Fresh();
    s.XStep = 6.25;
    int nextFirst = s.PlotLeft + 1;
    std::vector<int> met;
    bool bEnd = false;
    while (!bEnd) {
        bEnd = demo::StepPen(s);
        const demo::EraseSpan span = demo::EraseIt(s);
        ASSERT_EQ(span.FirstX, nextFirst) << "pen at " << s.PenX;
        nextFirst = span.LastX + 1;
        met.insert(met.end(), span.DivisionXs.begin(), span.DivisionXs.end());
        demo::FinishStep(s);
    }
    EXPECT_EQ(nextFirst, s.PlotLeft + s.PlotWidth + 1) << "up to the right edge";
    std::vector<int> lines = demo::DivisionXs(Fresh());
    lines.erase(lines.begin()); // the left axis
    lines.erase(std::remove_if(lines.begin(), lines.end(), [&](int x) { return x > s.PlotLeft + s.PlotWidth; }),
                lines.end());
    // Every division line is redrawn as the pen passes (where the sweep's
    // own rounding puts it, at most a column from the fresh screen's).
    ASSERT_EQ(met.size(), lines.size());
    for (size_t i = 0; i < met.size(); ++i)
        EXPECT_NEAR(met[i], lines[i], 1) << i;

    // A division line in the column after a pen on x.5 is met.
    GraphScale t = Fresh();
    t.PenX = 74.5;
    t.NextX = 80.75;
    t.NextDivX = 75;
    EXPECT_EQ(demo::EraseIt(t).DivisionXs, std::vector<int>{75});
}

struct TimeBaseCase {
    int16_t timeBase;
    double secPerScreen, secPerDivision;
};

std::ostream &operator<<(std::ostream &os, const TimeBaseCase &c) { return os << "time base " << c.timeBase; }

class TimeBase : public ::testing::TestWithParam<TimeBaseCase> {};

TEST_P(TimeBase, SecondsPerDivision)
{
    const TimeBaseCase &c = GetParam();
    GraphScale s = Fresh();
    demo::SetTimeBase(s, c.timeBase, SINGLE_100HZ);
    EXPECT_EQ(s.SecPerScreen, c.secPerScreen);
    EXPECT_DOUBLE_EQ(s.SecPerDivision, c.secPerDivision);
    EXPECT_DOUBLE_EQ(s.PixPerSec, 577.0 / c.secPerScreen);
    EXPECT_DOUBLE_EQ(s.PixPerHDiv, s.PixPerSec * c.secPerDivision);
    EXPECT_DOUBLE_EQ(s.XStep, s.PixPerSec / 100.0);
    EXPECT_EQ(s.DivCount, 1);
    EXPECT_EQ(s.NextDivX, static_cast<int>(demo::RoundToWhole(s.PixPerHDiv + 0.5)) + 62);
    // init takes the same time base.
    EXPECT_EQ(Fresh(c.timeBase).SecPerDivision, s.SecPerDivision);
}

INSTANTIATE_TEST_SUITE_P(Cases, TimeBase,
                         ::testing::Values(TimeBaseCase{25, 25, 3}, TimeBaseCase{2, 2, 0.1}, TimeBaseCase{1, 1, 0.1},
                                           TimeBaseCase{3, 3, 1}, TimeBaseCase{10, 10, 1}, TimeBaseCase{11, 11, 2},
                                           TimeBaseCase{20, 20, 2}, TimeBaseCase{21, 21, 3},
                                           TimeBaseCase{51, 51, 6}, TimeBaseCase{0, 1, 0.1},
                                           TimeBaseCase{-5, 1, 0.1}));

TEST(GraphPen, StepFromTheRateOfTheScanKind)
{
    GraphScale s = Fresh(1, 0, PenRates{demo::SCAN_MULTI, 400.0, 100.0});
    EXPECT_DOUBLE_EQ(s.XStep, 5.77) << "one scan a step";
    demo::RecalcHorizDiv(s, PenRates{demo::SCAN_EXTENDED, 340.0, 10.0});
    EXPECT_DOUBLE_EQ(s.XStep, 57.7);
    // Unknown rates leave the step as it was, also across init.
    for (const PenRates &unknown :
         {PenRates{demo::SCAN_SINGLE, 0.0, 0.0}, PenRates{demo::SCAN_MULTI, 100.0, 0.0},
          PenRates{demo::SCAN_MULTI, 0.0, 100.0}, PenRates{demo::SCAN_SINGLE, -10.0, 10.0},
          PenRates{demo::SCAN_SINGLE, std::numeric_limits<double>::quiet_NaN(), 1.0}}) {
        demo::RecalcHorizDiv(s, unknown);
        EXPECT_DOUBLE_EQ(s.XStep, 57.7);
        uint8_t zoomIndex = 0;
        demo::InitGraphScale(s, PANELS, 1, zoomIndex, unknown);
        EXPECT_DOUBLE_EQ(s.XStep, 57.7);
    }
    EXPECT_EQ(GraphScale().XStep, 0.0);
}

struct PixCase {
    double volts;
    int y;
};

class VoltToPixel : public ::testing::TestWithParam<PixCase> {};

TEST_P(VoltToPixel, RowWithinThePlot)
{
    // 1x after a centring: 30 pixels a volt, 5 V at the top.
    GraphScale s = Fresh();
    demo::RecalcVertical(s);
    ASSERT_EQ(s.PixPerVolt, 30.0);
    EXPECT_EQ(demo::ConvVolt2Pix(s, GetParam().volts), GetParam().y) << GetParam().volts << " V";
}

INSTANTIATE_TEST_SUITE_P(Cases, VoltToPixel,
                         ::testing::Values(PixCase{0.0, 150}, PixCase{2.5, 75}, PixCase{-2.5, 225}, PixCase{5.0, 2},
                                           PixCase{4.95, 2}, PixCase{4.9, 3}, PixCase{-4.99, 299},
                                           PixCase{-5.0, 299}, PixCase{9.0, 2}, PixCase{-9.0, 299},
                                           PixCase{std::numeric_limits<double>::infinity(), 2},
                                           PixCase{-std::numeric_limits<double>::infinity(), 299},
                                           PixCase{std::numeric_limits<double>::quiet_NaN(), 299}));

TEST(GraphPixels, ConvVolt2PixRoundsHalvesToEven)
{
    GraphScale s;
    s.TopVolts = 5.0;
    s.PixPerVolt = 2.0;
    s.PlotHeight = 300;
    EXPECT_EQ(demo::ConvVolt2Pix(s, 3.75), 2);  // 2.5
    EXPECT_EQ(demo::ConvVolt2Pix(s, 3.25), 4);  // 3.5
    EXPECT_EQ(demo::ConvVolt2Pix(s, 2.25), 6);  // 5.5
    EXPECT_EQ(demo::ConvVolt2Pix(s, 2.75), 4);  // 4.5
}

TEST(GraphPixels, ReadoutUnderThePointer)
{
    GraphScale s = Zoomed(1); // 2x: 2.5 V at the top, 60 pixels a volt
    EXPECT_DOUBLE_EQ(demo::ReadoutVolts(s, 0), 2.5);
    EXPECT_DOUBLE_EQ(demo::ReadoutVolts(s, 150), 0.0);
    EXPECT_DOUBLE_EQ(demo::ReadoutVolts(s, 240), -1.5);
}

TEST(GraphDivisions, LinesAndDots)
{
    const GraphScale s = Fresh();
    const std::vector<int> xs = demo::DivisionXs(s);
    ASSERT_EQ(xs.size(), 12u); // 0 to nearest(578 / 57.7 + 0.5) = 11
    EXPECT_EQ(xs[0], 62);
    EXPECT_EQ(xs[1], 120);
    EXPECT_EQ(xs[10], 640); // nearest(577.5) = 578

    GraphScale z = Fresh();
    demo::RecalcVertical(z); // 30 pixels a division
    const std::vector<int> dots = demo::DotYs(z);
    ASSERT_EQ(dots.size(), 10u);
    EXPECT_EQ(dots.front(), 299);
    EXPECT_EQ(dots.back(), 29);
    const std::vector<int> ticks = demo::LeftTickYs(z);
    ASSERT_EQ(ticks.size(), 11u);
    EXPECT_EQ(ticks.front(), 300);
    EXPECT_EQ(ticks.back(), 0);
}

TEST(GraphDivisions, DegenerateScalesStillEnd)
{
    GraphScale s;
    s.PlotLeft = 10;
    s.PlotWidth = 1; // no pixel per second
    s.PlotHeight = 4;
    s.PixPerVDiv = 0.2;
    EXPECT_EQ(demo::DivisionXs(s), std::vector<int>{10});
    EXPECT_EQ(demo::DotYs(s).size(), 4u);
    EXPECT_EQ(demo::LeftTickYs(s).size(), 5u);
    s.PixPerVDiv = 0.0;
    EXPECT_EQ(demo::LeftTickYs(s), std::vector<int>{4});
}

// Traces.

demo::BoardSettings AllShown()
{
    demo::BoardSettings s;
    s.AD0ChanShow.fill(1);
    s.AD1ChanShow.fill(1);
    s.AD6ChanShow = 1;
    s.AD7ChanShow = 1;
    return s;
}

int ShownCount(const demo::BoardSettings &s)
{
    int n = s.AD6ChanShow + s.AD7ChanShow;
    for (int i = 0; i < demo::NUM_SUB_CHANS; ++i)
        n += s.AD0ChanShow[i] + s.AD1ChanShow[i];
    return n;
}

TEST(GraphTraces, SingleChannelShowsTheSelectedOne)
{
    demo::BoardSettings s = AllShown();
    demo::SelectTraces(s, demo::SCAN_SINGLE, 6, 6);
    EXPECT_EQ(ShownCount(s), 1);
    EXPECT_EQ(s.AD6ChanShow, 1);
    EXPECT_EQ(demo::TracesToDraw(s, demo::SCAN_SINGLE, 6, 6), (std::vector<GraphTrace>{{6, 0, 6}}));

    // Channel 3 has no trace: nothing to draw.
    demo::BoardSettings t = AllShown();
    demo::SelectTraces(t, demo::SCAN_SINGLE, 3, 3);
    EXPECT_EQ(ShownCount(t), 0);
    EXPECT_TRUE(demo::TracesToDraw(t, demo::SCAN_SINGLE, 3, 3).empty());
    EXPECT_TRUE(demo::TracesToDraw(AllShown(), demo::SCAN_SINGLE, 3, 3).empty());
}

struct MultiCase {
    const char *name;
    uint8_t type;
    uint8_t positions;
    std::vector<GraphTrace> drawn;
};

std::ostream &operator<<(std::ostream &os, const MultiCase &c) { return os << c.name; }

class MultiTraces : public ::testing::TestWithParam<MultiCase> {};

TEST_P(MultiTraces, OrderOfThePositions)
{
    const MultiCase &c = GetParam();
    demo::BoardSettings s = AllShown();
    demo::SelectTraces(s, c.type, c.positions, 0);
    for (int n = 1; n < demo::NUM_SUB_CHANS; ++n) {
        EXPECT_EQ(s.AD0ChanShow[n], 0);
        EXPECT_EQ(s.AD1ChanShow[n], 0);
    }
    EXPECT_EQ(demo::TracesToDraw(s, c.type, c.positions, 0), c.drawn);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MultiTraces,
    ::testing::Values(MultiCase{"multi 1", demo::SCAN_MULTI, 1, {{0, 0, 0}}},
                      MultiCase{"multi 2", demo::SCAN_MULTI, 2, {{0, 0, 0}, {1, 0, 1}}},
                      MultiCase{"multi 3", demo::SCAN_MULTI, 3, {{0, 0, 0}, {1, 0, 1}, {6, 0, 6}}},
                      MultiCase{"multi 4", demo::SCAN_MULTI, 4, {{0, 0, 0}, {1, 0, 1}, {6, 0, 6}, {7, 0, 7}}},
                      // The offset channel 7 first, then the other positions.
                      MultiCase{"calibration 4", demo::SCAN_MULTI_CAL, 4, {{7, 0, 7}, {0, 0, 0}, {1, 0, 1}, {6, 0, 6}}},
                      MultiCase{"calibration 3", demo::SCAN_MULTI_CAL, 3, {{7, 0, 7}, {0, 0, 0}, {1, 0, 1}}},
                      MultiCase{"calibration 2", demo::SCAN_MULTI_CAL, 2, {{7, 0, 7}, {0, 0, 0}}}));

TEST(GraphTraces, MultiChannelFallsBackOnTheSelectedChannel)
{
    demo::BoardSettings s;
    s.AD6ChanShow = 1; // cleared: one position has no channel 6
    demo::SelectTraces(s, demo::SCAN_MULTI, 1, 0);
    EXPECT_EQ(ShownCount(s), 1);
    EXPECT_EQ(s.AD0ChanShow[0], 1);

    demo::BoardSettings t;
    demo::SelectTraces(t, demo::SCAN_MULTI, 4, 7);
    EXPECT_EQ(ShownCount(t), 1);
    EXPECT_EQ(t.AD7ChanShow, 1);

    // A flag the operator left keeps the others off.
    demo::BoardSettings u;
    u.AD1ChanShow[0] = 1;
    demo::SelectTraces(u, demo::SCAN_MULTI, 4, 0);
    EXPECT_EQ(ShownCount(u), 1);
    EXPECT_EQ(demo::TracesToDraw(u, demo::SCAN_MULTI, 4, 0), (std::vector<GraphTrace>{{1, 0, 1}}));
}

TEST(GraphTraces, ExtendedSelectionAndValueIndices)
{
    demo::BoardSettings s = AllShown();
    s.ExAD0Start = 2;
    s.ExAD0End = 4;
    s.ExAD6 = 1;
    demo::SelectTraces(s, demo::SCAN_EXTENDED, 4, 0x02);
    EXPECT_EQ(ShownCount(s), 4);
    EXPECT_EQ(demo::ExtendedValuesPerScan(s), 4);
    EXPECT_EQ(demo::TracesToDraw(s, demo::SCAN_EXTENDED, 4, 0),
              (std::vector<GraphTrace>{{0, 2, 0}, {0, 3, 1}, {0, 4, 2}, {6, 0, 3}}));

    // A hidden sub-channel still takes its value.
    s.AD0ChanShow[3] = 0;
    EXPECT_EQ(demo::TracesToDraw(s, demo::SCAN_EXTENDED, 4, 0),
              (std::vector<GraphTrace>{{0, 2, 0}, {0, 4, 2}, {6, 0, 3}}));
}

TEST(GraphTraces, ExtendedBothChannelsThenSixAndSeven)
{
    demo::BoardSettings s = AllShown();
    s.ExAD0Start = 0;
    s.ExAD0End = 3;
    s.ExAD1Start = 5;
    s.ExAD1End = 6;
    s.ExAD6 = 1;
    s.ExAD7 = 1;
    demo::SelectTraces(s, demo::SCAN_EXTENDED_CAL, 8, 0);
    EXPECT_EQ(demo::ExtendedValuesPerScan(s), 8);
    EXPECT_EQ(demo::TracesToDraw(s, demo::SCAN_EXTENDED_CAL, 8, 0),
              (std::vector<GraphTrace>{{0, 0, 0}, {0, 1, 1}, {0, 2, 2}, {0, 3, 3}, {1, 5, 4}, {1, 6, 5}, {6, 0, 6},
                                       {7, 0, 7}}));
}

TEST(GraphTraces, ExtendedFallsBackOnTheSelectedSubChannel)
{
    // 0x19: channel 1, sub-channel 9.
    demo::BoardSettings s;
    s.ExAD0Start = 0;
    s.ExAD0End = 3;
    s.ExAD1Start = 0;
    s.ExAD1End = 15;
    demo::SelectTraces(s, demo::SCAN_EXTENDED, 20, 0x19);
    EXPECT_EQ(ShownCount(s), 1);
    EXPECT_EQ(s.AD1ChanShow[9], 1);
    EXPECT_EQ(demo::TracesToDraw(s, demo::SCAN_EXTENDED, 20, 0), (std::vector<GraphTrace>{{1, 9, 13}}));

    demo::BoardSettings six;
    six.ExAD6 = 1;
    demo::SelectTraces(six, demo::SCAN_EXTENDED, 1, 0x60);
    EXPECT_EQ(six.AD6ChanShow, 1);
    EXPECT_EQ(ShownCount(six), 1);
}

TEST(GraphTraces, AChannelLeftOutClearsAllItsFlags)
{
    // Start -1 leaves AD0 out, whatever its end says.
    demo::BoardSettings s = AllShown();
    s.ExAD0Start = -1;
    s.ExAD0End = 0;
    s.ExAD1Start = 0;
    s.ExAD1End = 1;
    demo::SelectTraces(s, demo::SCAN_EXTENDED, 2, 0);
    EXPECT_EQ(s.AD0ChanShow[0], 0);
    EXPECT_EQ(ShownCount(s), 2);
    EXPECT_EQ(demo::TracesToDraw(s, demo::SCAN_EXTENDED, 2, 0), (std::vector<GraphTrace>{{1, 0, 0}, {1, 1, 1}}));
}

TEST(GraphTraces, RangesBeyondSixteenSubChannels)
{
    // A settings file with an end of 1000: only sub-channels 0..15 have
    // traces, but every value of the range is counted.
    demo::BoardSettings s = AllShown();
    s.ExAD0Start = 10;
    s.ExAD0End = 1000;
    s.ExAD7 = 1;
    demo::SelectTraces(s, demo::SCAN_EXTENDED, 0, 0);
    const std::vector<GraphTrace> traces = demo::TracesToDraw(s, demo::SCAN_EXTENDED, 0, 0);
    ASSERT_EQ(traces.size(), 7u);
    EXPECT_EQ(traces[5], (GraphTrace{0, 15, 5}));
    EXPECT_EQ(traces[6], (GraphTrace{7, 0, 991}));
    EXPECT_EQ(demo::ExtendedValuesPerScan(s), 992);

    s.ExAD0Start = 0;
    s.ExAD0End = std::numeric_limits<int32_t>::max();
    s.AD0ChanShow.fill(1);
    EXPECT_EQ(demo::ExtendedValuesPerScan(s), int64_t{1} << 31 | 1);
    EXPECT_EQ(demo::TracesToDraw(s, demo::SCAN_EXTENDED, 0, 0).size(), 17u);
}

TEST(GraphTraces, SlotsAndColours)
{
    EXPECT_EQ(demo::TraceSlot(0, 0), 0);
    EXPECT_EQ(demo::TraceSlot(0, 15), 15);
    EXPECT_EQ(demo::TraceSlot(1, 0), 16);
    EXPECT_EQ(demo::TraceSlot(1, 15), 31);
    EXPECT_EQ(demo::TraceSlot(6, 0), 32);
    EXPECT_EQ(demo::TraceSlot(7, 0), 33);
    EXPECT_EQ(demo::TraceSlot(3, 0), -1);
    EXPECT_EQ(demo::TraceSlot(0, 16), -1);
    EXPECT_EQ(demo::TraceSlot(6, 1), -1);

    demo::BoardSettings s;
    s.AD0ChanClr[4] = 11;
    s.AD1ChanClr[4] = 22;
    s.AD6ChanClr = 33;
    s.AD7ChanClr = 44;
    EXPECT_EQ(demo::TraceColor(s, 0, 4), 11);
    EXPECT_EQ(demo::TraceColor(s, 1, 4), 22);
    EXPECT_EQ(demo::TraceColor(s, 6, 0), 33);
    EXPECT_EQ(demo::TraceColor(s, 7, 0), 44);
    EXPECT_FALSE(demo::TraceShown(s, 3, 0));
    EXPECT_FALSE(demo::TraceShown(AllShown(), 0, 16));
}

TEST(GraphTraces, ScansOfADelivery)
{
    EXPECT_EQ(demo::PlotScanCount(demo::SCAN_SINGLE, 7, 3, 0), 7);
    EXPECT_EQ(demo::PlotScanCount(demo::SCAN_MULTI, 12, 4, 0), 3);
    EXPECT_EQ(demo::PlotScanCount(demo::SCAN_MULTI_CAL, 10, 4, 0), 2) << "whole scans only";
    EXPECT_EQ(demo::PlotScanCount(demo::SCAN_MULTI, 3, 4, 0), 0);
    EXPECT_EQ(demo::PlotScanCount(demo::SCAN_MULTI, 5, 0, 0), 5);
    EXPECT_EQ(demo::PlotScanCount(demo::SCAN_EXTENDED, 5, 9, 4), 4);
}

} // namespace
