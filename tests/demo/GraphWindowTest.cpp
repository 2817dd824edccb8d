// The graph window: sweeps of known signals from simulated boards, traces
// drawn from records a test fills, the panels, the controls and the
// keyboard commands.
#include "GraphFixture.h"

#include "windows/FrmGraphChanSet.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cctype>
#include <cstdlib>
#include <ostream>

namespace demotest {
namespace {

using demo::App;
using demo::Drv;

// Colour values hold red in the low byte, green in the middle one and blue in the high one, so
// 0x0080FF is red 255, green 128 and blue 0. The tests search the picture for exact values, so
// traces that are to be told apart need different constants.
constexpr int32_t GREEN = demo::COLOR_GREEN;
constexpr int32_t BLUE = demo::COLOR_BLUE;
constexpr int32_t CYAN = 0xFFFF00;    // green + blue
constexpr int32_t MAGENTA = 0xFF00FF; // red + blue
constexpr int32_t ORANGE = 0x0080FF;  // red + half green
constexpr int32_t BLACK = 0;

// Counts of the +-5 V range for a voltage.
uint32_t CountOf5V(double volts) { return static_cast<uint32_t>(0x800000 + std::lround(volts / 5.9604645e-7)); }

class GraphWindowTest : public CGraphFixture {};

// The centre volts stand beside the centre row; the panel keeps its order.
TEST_F(GraphWindowTest, TheCentreVoltsLabelSitsBesideTheCentreRow)
{
    Start();
    ShowGraph();
    // The layout settles when the window is exposed; widget positions read before that could be
    // stale.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Graph()));
    auto *pCentre = Graph().findChild<QLabel *>("lblCenterVolt");
    auto *pUpper = Graph().findChild<QLabel *>("LblUpperVolts");
    auto *pLower = Graph().findChild<QLabel *>("LblLowerVolts");
    auto *pPerDiv = Graph().findChild<QWidget *>("VoltsPerDiv");
    ASSERT_TRUE(pCentre && pUpper && pLower && pPerDiv);
    const int nCentreRow = Graph().Scale().PlotHeight / 2;
    // The label's own y() counts from its parent, so its middle is mapped into window coordinates
    // before it is compared with a row of the plot. Three pixels of play allow for rounding in the
    // layout.
    const int nLabelMiddle = pCentre->mapTo(&Graph(), pCentre->rect().center()).y();
    EXPECT_NEAR(nLabelMiddle, nCentreRow, 3);
    EXPECT_LT(pUpper->y(), pCentre->y());
    EXPECT_LT(pCentre->y(), pPerDiv->y());
    EXPECT_LT(pPerDiv->y(), pLower->y());
}

// ---- Against simulated boards ----

TEST_F(GraphWindowTest, ConstantOnASingleChannelLiesOnItsRowAfterEverySweepAtTheCentreOfAnAutoCentredZoom)
{
    // The signal is set before the program starts and connects, so the first scan delivered
    // already carries 2.0 V.
    sim::CSimBoard &board = AddBoard("127.0.0.1");
    board.SetSignal(0, sim::SSignal::Volts(2.0));
    Start();
    ConnectBoard();
    // A reference, not a copy: the driver calls below work on the very object the window shows.
    SSCAN_OBJ &o = App().ShownObj();
    Drv().Pub_ResetScanDataObj(&o, demo::SCAN_SINGLE, 0, 1, 100.0);
    ASSERT_EQ(Drv().Pub_StartScan(&o, demo::SCAN_SINGLE, 0), 0);
    App().Board(0).AD0ChanClr[0] = GREEN;
    ShowGraph();
    ASSERT_TRUE(Graph().isVisible());
    // Each click doubles the zoom, 1x to 2x to 4x to 8x, which leaves a band of 5 / 8 = 0.625 V on
    // either side of the centre. With the centre still at 0, the 2.0 V signal lies outside it
    // until the first sweep ends.
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(Graph().BtnZoom, Qt::LeftButton);
    ASSERT_EQ(Graph().LblZoom->text(), "8x");
    EXPECT_EQ(Main().bZoomIndex, 3);
    // Taken by value before any delivery is plotted, because the replay has to start from the
    // scale the window started from. Graph().Scale() itself moves on with each plot.
    const demo::GraphScale start = Graph().Scale();
    ASSERT_GT(start.XStep, 0.0);

    const std::vector<demo::GraphTrace> traces = Traces(0);
    ASSERT_EQ(traces.size(), 1u);
    // Scans needed to cross the plot: the width over the step, cut to a whole number, plus one. A
    // width of 400 and a step of 4 would give 101, and the wait below then runs past 101 * 3 / 2 =
    // 151 scans, so one sweep has ended and the next is about half drawn.
    const size_t nPerSweep = static_cast<size_t>(start.PlotWidth / start.XStep) + 1;
    ASSERT_TRUE(WaitFor([&] {
        Pump(traces);
        return m_scans.size() > nPerSweep * 3 / 2;
    }));

    // The recorded scans are run again from the starting scale, which gives an expected pen
    // position and expected segments to hold against the window's own.
    const SReplay replay = Replay(start, m_scans);
    ASSERT_GE(replay.nSweeps, 1);
    EXPECT_EQ(replay.End.PenX, Graph().Scale().PenX) << "the window stepped as the scale says";
    // The first sweep drew 2.0 V off the top of the band around 0; its end
    // centred the band on the trace (the board's 2.0 V is a count below).
    const double fVolts = m_scans.back()[0];
    // One count of this range is about 6e-7 V, so a value one count away from 2.0 V still lies
    // within the tolerance.
    EXPECT_NEAR(fVolts, 2.0, 1e-6);
    // The band is now the trace's voltage plus and minus 0.625 V: 2.0 + 0.625 = 2.625 at the top
    // and 2.0 - 0.625 = 1.375 at the bottom.
    EXPECT_EQ(Graph().LblUpperVolts->text(), "2.62500");
    EXPECT_EQ(Graph().LblLowerVolts->text(), "1.37500");
    EXPECT_EQ(Graph().lblCenterVolt->text().toStdString(), demo::FormatNumber("#0.0000000", fVolts));
    EXPECT_DOUBLE_EQ(Graph().Scale().CenterVolts, fVolts);
    const int row = demo::ConvVolt2Pix(Graph().Scale(), fVolts);
    // Rows are whole numbers, so an odd plot height puts the exact middle half a pixel away from
    // the nearest row.
    EXPECT_NEAR(row, Graph().Scale().PlotHeight / 2.0, 0.5) << "mid-height";
    // The returned count has to exceed 10, so that a sweep with next to nothing to compare cannot
    // pass.
    EXPECT_GT(CheckSweep(replay, {GREEN}), 10);
    // Every trace pixel left of the pen, past the sweep's first step, is on that row.
    const int nPen = Nearest(Graph().Scale().PenX);
    // The loop stops short of the pen's column, since what lies from there on is not yet part of
    // the current sweep. Comparing with a one-element list demands the expected row and no other
    // green pixel in the column.
    for (int x = start.PlotLeft + Nearest(start.XStep) + 1; x < nPen; ++x)
        EXPECT_EQ(RowsOf(Graph().Image(), x, GREEN, start.PlotHeight), std::vector<int>{row}) << "column " << x;
    EXPECT_EQ(Graph().LabelRate->text(), "100.00");
    EXPECT_EQ(Graph().LabelChecksum->text(), "OK");
}

// No colour is set here, so channel 0 is drawn in its default blue, which CheckSweep looks for at
// the end.
TEST_F(GraphWindowTest, RampOnASingleChannelFollowsItsRowsStepByStep)
{
    sim::CSimBoard &board = AddBoard("127.0.0.1");
    // -3.0 V is 5033165 counts below the middle of the range, so the ramp starts at 8388608 -
    // 5033165 = 3355443.
    board.SetSignal(0, sim::SSignal::Ramp(CountOf5V(-3.0), 33554)); // 0.02 V a point
    Start();
    ConnectBoard();
    SSCAN_OBJ &o = App().ShownObj();
    Drv().Pub_ResetScanDataObj(&o, demo::SCAN_SINGLE, 0, 1, 100.0);
    ASSERT_EQ(Drv().Pub_StartScan(&o, demo::SCAN_SINGLE, 0), 0);
    ShowGraph();
    const demo::GraphScale start = Graph().Scale();
    const std::vector<demo::GraphTrace> traces = Traces(0);
    ASSERT_EQ(traces.size(), 1u);
    const size_t nPerSweep = static_cast<size_t>(start.PlotWidth / start.XStep) + 1;
    ASSERT_TRUE(WaitFor([&] {
        Pump(traces);
        return m_scans.size() > nPerSweep * 3 / 2;
    }));

    const SReplay replay = Replay(start, m_scans);
    ASSERT_GE(replay.nSweeps, 1);
    EXPECT_EQ(replay.End.PenX, Graph().Scale().PenX);
    // Rising volts climb the picture.
    const std::vector<SSegment> &segs = replay.vSegments;
    // Rows are counted from the top, so a higher voltage has the smaller y. The last segment is
    // held against one from the middle of the list, far enough apart for the climb to show.
    EXPECT_LT(segs.back().y1, segs[segs.size() / 2].y1);
    EXPECT_GT(CheckSweep(replay, {BLUE}), 10);
}

TEST_F(GraphWindowTest, FourTracesOfAMultiChannelScanEachInItsColourAndOrder)
{
    sim::CSimBoard &board = AddBoard("127.0.0.1");
    board.SetSignal(0, sim::SSignal::Volts(3.0));
    board.SetSignal(1, sim::SSignal::Volts(1.0));
    board.SetSignal(6, sim::SSignal::Ramp(CountOf5V(-2.0), 6711)); // 4 mV a scan
    board.SetSignal(7, sim::SSignal::Sine(-3.5, 1.0, 2.0));
    Start();
    ConnectBoard();
    SSCAN_OBJ &o = App().ShownObj();
    double fRate = 1000.0;
    // The rate goes in by address, and the reset below uses the variable as this call leaves it.
    ASSERT_EQ(Drv().Pub_SetRate(&o, &fRate), 0);
    Drv().Pub_ResetScanDataObj(&o, demo::SCAN_MULTI, 4, 1, fRate);
    ASSERT_EQ(Drv().Pub_StartScan(&o, demo::SCAN_MULTI, 4), 0);
    demo::BoardSettings &s = App().Board(0);
    // Four channels are switched on to match the scan of four positions started above. Channels 0
    // and 1 keep their flags in arrays, channels 6 and 7 in single fields.
    s.AD0ChanShow[0] = s.AD1ChanShow[0] = s.AD6ChanShow = s.AD7ChanShow = 1;
    s.AD0ChanClr[0] = GREEN;
    s.AD1ChanClr[0] = CYAN;
    s.AD6ChanClr = MAGENTA;
    s.AD7ChanClr = ORANGE;
    // Set before the window is shown, because showing it derives the grid colour from the
    // background: 0xFFFFFF - 0 = 0xFFFFFF.
    App().Settings.BkgGrphColor = BLACK;
    ShowGraph();
    EXPECT_EQ(Graph().GrphDivColor, 0xFFFFFF) << "the complement of a black background";
    const demo::GraphScale start = Graph().Scale();
    ASSERT_GT(start.XStep, 0.0);
    const std::vector<demo::GraphTrace> traces = Traces(Main().dispChan);
    ASSERT_EQ(traces.size(), 4u);
    EXPECT_EQ(traces[2], (demo::GraphTrace{6, 0, 6}));

    // The wait below is longer than in the tests of one channel: with 101 scans a sweep it would
    // end past 176, about 75 scans into the second sweep. The column examined further down,
    // halfway to the pen, then lies well inside fresh drawing.
    const size_t nPerSweep = static_cast<size_t>(start.PlotWidth / start.XStep) + 1;
    ASSERT_TRUE(WaitFor([&] {
        Pump(traces);
        return m_scans.size() > nPerSweep * 7 / 4;
    }));
    const SReplay replay = Replay(start, m_scans);
    ASSERT_GE(replay.nSweeps, 1);
    EXPECT_EQ(replay.End.PenX, Graph().Scale().PenX);
    // The count covers all four colours together, hence ten for each trace.
    EXPECT_GT(CheckSweep(replay, {GREEN, CYAN, MAGENTA, ORANGE}), 4 * 10);
    // The constants on the rows of the band the sweep's end left.
    const int nPen = Nearest(Graph().Scale().PenX);
    // Halfway between the left edge and the pen, so the column was drawn after the last sweep
    // ended and the present scale gives its rows. A column right of the pen could still show the
    // sweep before, drawn with another centre.
    const int x = (start.PlotLeft + nPen) / 2;
    EXPECT_EQ(RowsOf(Graph().Image(), x, GREEN, start.PlotHeight),
              std::vector<int>{demo::ConvVolt2Pix(Graph().Scale(), 3.0)});
    EXPECT_EQ(RowsOf(Graph().Image(), x, CYAN, start.PlotHeight),
              std::vector<int>{demo::ConvVolt2Pix(Graph().Scale(), 1.0)});
    // The expected text comes from the rate held in the scan object, not from the 1000 asked for.
    EXPECT_EQ(Graph().LabelRate->text(), QString::fromStdString(demo::FormatNumber("##0.00", o.fScanRate)));

    // The picture of the window, for people to look at.
    const QImage shot = Graph().grab().toImage();
    EXPECT_EQ(shot.size(), Graph().size());
    // The picture is written only when the environment variable gives a path; once it does, a
    // failed save fails the test.
    if (const char *szPath = std::getenv("RAVIX_GRAPH_SCREENSHOT")) {
        EXPECT_TRUE(shot.save(szPath)) << szPath;
    }
}

// ---- Traces from records the test fills ----

class FilledRecordsTest : public CGraphFixture {
protected:
    // The base set-up has to run before Start. Tests built on this class need no board: they fill
    // the volts table themselves and call Plot directly.
    void SetUp() override
    {
        CGraphFixture::SetUp();
        Start();
    }

    // n scans of a multi-channel delivery, every point of row r at volts[r].
    void FillRows(int nScans, int nPositions, const std::vector<std::pair<int, double>> &rows)
    {
        // The row index is the channel number, not the position in the scan, so a trace of channel
        // 7 reads row 7. Rows that are not named keep what they held, and the caller must keep
        // nScans within the length of a row.
        SSCAN_VOLTS_BUFF &v = App().VoltsBuffTable[0];
        for (const auto &[row, volts] : rows)
            for (int i = 0; i < nScans; ++i)
                v.fVolts[row][i] = volts;
        // The count is in points, not scans: 5 scans of 2 positions are 10 points. A position
        // count below 1 is taken as 1, so the count does not drop to zero.
        App().ScanObjTable[0].ulRecvDataPoints = static_cast<uint32_t>(nScans * std::max(nPositions, 1));
    }
};

// One scan type and the colour expected to win where two traces share a row.
struct SOrderCase {
    const char *szName;
    uint8_t bType;
    int32_t lOnTop; // the colour of the trace drawn last where both lie
};

// Lets the test framework print the case's name in its messages in place of the raw bytes of the
// structure.
std::ostream &operator<<(std::ostream &os, const SOrderCase &c) { return os << c.szName; }

class TraceOrderTest : public FilledRecordsTest, public ::testing::WithParamInterface<SOrderCase> {};

TEST_P(TraceOrderTest, TheTraceDrawnLastCoversTheOther)
{
    SetScan(GetParam().bType, 2, 1000.0, 50.0);
    demo::BoardSettings &s = App().Board(0);
    // All three channels are shown in both cases, so the scan type alone decides which two are
    // drawn and in which order.
    s.AD0ChanShow[0] = s.AD1ChanShow[0] = s.AD7ChanShow = 1;
    s.AD0ChanClr[0] = GREEN;
    s.AD1ChanClr[0] = CYAN;
    s.AD7ChanClr = MAGENTA;
    ShowGraph();
    // Both positions at 1 V: a calibration scan draws channel 7 before channel
    // 0; a plain one draws channels 0 and 1.
    FillRows(5, 2, {{0, 1.0}, {1, 1.0}, {7, 1.0}});
    Graph().Plot(0);
    const int row = demo::ConvVolt2Pix(Graph().Scale(), 1.0);
    // The column has to lie within the stretch that five scans draw, or there would be no trace to
    // find.
    const int x = Graph().Scale().PlotLeft + 30;
    EXPECT_EQ(RowsOf(Graph().Image(), x, GetParam().lOnTop, Graph().Scale().PlotHeight), std::vector<int>{row});
    // Both traces take the same path, so the later one must hide the earlier completely. That is
    // channel 7's magenta under green in the calibration scan, and channel 0's green under cyan in
    // the plain one.
    EXPECT_EQ(CountOf(Graph().Image(), GetParam().lOnTop == GREEN ? MAGENTA : GREEN, PlotArea()), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TraceOrderTest,
                         ::testing::Values(SOrderCase{"calibration_channel7_first", demo::SCAN_MULTI_CAL, GREEN},
                                           SOrderCase{"multi_channel1_second", demo::SCAN_MULTI, CYAN}),
                         [](const auto &p) { return std::string(p.param.szName); });

TEST_F(FilledRecordsTest, ASingleChannelScanOnChannel3DrawsNothingButThePenMoves)
{
    SetScan(demo::SCAN_SINGLE, 3, 100.0, 100.0);
    Main().bSelChan = 3;
    demo::BoardSettings &s = App().Board(0);
    s.AD0ChanShow.fill(1);
    s.AD1ChanShow.fill(1);
    s.AD6ChanShow = s.AD7ChanShow = 1;
    ShowGraph();
    const double fStart = Graph().Scale().PenX;
    // Rows 3 and 0 both hold a voltage inside the band, so the empty plot cannot be put down to
    // missing or out-of-range data.
    FillRows(10, 1, {{3, 1.0}, {0, 1.0}});
    Graph().Plot(0);
    EXPECT_GT(Graph().Scale().PenX, fStart);
    EXPECT_EQ(CountOf(Graph().Image(), BLUE, PlotArea()), 0);
    EXPECT_EQ(s.AD0ChanShow[0], 0) << "init showed no trace";
}

TEST_F(FilledRecordsTest, AnExtendedSelectionDrawsFourValuesAScanOnTheirRows)
{
    SetScan(demo::SCAN_EXTENDED, 4, 1000.0, 50.0);
    demo::BoardSettings &s = App().Board(0);
    // Both ends count, so 2 to 4 gives three channels; with channel 6 each scan holds four values.
    s.ExAD0Start = 2;
    s.ExAD0End = 4;
    s.ExAD6 = 1;
    s.AD0ChanShow.fill(1);
    s.AD6ChanShow = 1;
    s.AD0ChanClr[2] = GREEN;
    s.AD0ChanClr[3] = CYAN;
    s.AD0ChanClr[4] = MAGENTA;
    s.AD6ChanClr = ORANGE;
    App().pFrmMain->bSelChan = 0x02;
    ShowGraph();
    // The values stand in channel order, 2, 3, 4 and then 6, and the scans follow one another
    // without gaps. Six scans make 24 values.
    const std::vector<double> scan = {1.0, 2.0, 3.0, -1.0};
    s.ExScanValues.clear();
    for (int i = 0; i < 6; ++i)
        s.ExScanValues.insert(s.ExScanValues.end(), scan.begin(), scan.end());
    s.ExScanCount = 6;
    Graph().Plot(0);
    // Three steps in, about the middle of the six scans drawn.
    const int x = Graph().Scale().PlotLeft + Nearest(Graph().Scale().XStep * 3);
    const int nHeight = Graph().Scale().PlotHeight;
    const std::vector<int32_t> colors = {GREEN, CYAN, MAGENTA, ORANGE};
    for (size_t t = 0; t < 4; ++t)
        EXPECT_EQ(RowsOf(Graph().Image(), x, colors[t], nHeight),
                  std::vector<int>{demo::ConvVolt2Pix(Graph().Scale(), scan[t])})
            << t;
    EXPECT_EQ(Graph().LabelChecksum->text(), "OK");

    // A count beyond the values held draws only the scans that are there.
    const double fPen = Graph().Scale().PenX;
    // Eight values are two scans of four, while the count claims ten. The pen may move by two
    // steps only, which shows that the values held set the limit.
    s.ExScanValues.resize(8);
    s.ExScanCount = 10;
    Graph().Plot(0);
    EXPECT_DOUBLE_EQ(Graph().Scale().PenX, fPen + 2 * Graph().Scale().XStep);
}

TEST_F(FilledRecordsTest, DrawingGoesOnWhileTheWindowIsClosed)
{
    SetScan(demo::SCAN_SINGLE, 0, 100.0, 100.0);
    ShowGraph();
    // Closing only hides the window; the object and its picture live on, so the Plot call below
    // still has something to draw on.
    QTest::mouseClick(Graph().BtnClose, Qt::LeftButton);
    EXPECT_FALSE(Graph().isVisible());
    FillRows(20, 1, {{0, -2.0}});
    Graph().Plot(0);
    EXPECT_GT(CountOf(Graph().Image(), BLUE, PlotArea()), 20);
}

TEST_F(FilledRecordsTest, ChannelsTickedInTheSelectionAreDrawnFromTheNextDelivery)
{
    SetScan(demo::SCAN_MULTI, 2, 1000.0, 50.0);
    ShowGraph();
    // The colour is set while channel 1 is still not shown, so the plot below proves that the show
    // flag, not the colour, decides.
    App().Board(0).AD1ChanClr[0] = CYAN;
    FillRows(5, 2, {{0, 1.0}, {1, -1.0}});
    Graph().Plot(0);
    ASSERT_EQ(CountOf(Graph().Image(), CYAN, PlotArea()), 0) << "init showed channel 0 only";
    QTest::mouseClick(Graph().cmdChanColorSettings, Qt::LeftButton);
    demo::CFrmGraphChanSet *pSet = Graph().ChanSetWindow();
    ASSERT_NE(pSet, nullptr);
    // A click on a disabled box would be ignored, and the failure would then look like one of
    // drawing.
    ASSERT_TRUE(pSet->ChkAD1Chan[0]->isEnabled());
    QTest::mouseClick(pSet->ChkAD1Chan[0], Qt::LeftButton);
    // The same filled records are plotted a second time, so the tick is the only thing that
    // changed since the check for no cyan.
    Graph().Plot(0);
    EXPECT_GT(CountOf(Graph().Image(), CYAN, PlotArea()), 10);
}

// ---- Panels and controls ----

class GraphControlsTest : public FilledRecordsTest {};

TEST_F(GraphControlsTest, ControlsAreNamedAndCaptioned)
{
    ShowGraph();
    // text() returns a caption with its ampersand, the mark of the shortcut key, so the expected
    // strings carry it too.
    const std::pair<const char *, const char *> buttons[] = {
        {"BtnUnzoom", "&Un -"},       {"BtnZoom", "&Zoom"},      {"BtnAutoCenter", "On"},
        {"cmdChanColorSettings", "Select Channels"},             {"cmdColor", "Bkg Color"},
        {"BtnClear", "C&lear"},       {"BtnClose", "&Close"}};
    for (const auto &[szName, szCaption] : buttons) {
        // The search goes by object name and by type, so a renamed button and one of another class
        // both give null.
        auto *pButton = Graph().findChild<QPushButton *>(szName);
        ASSERT_NE(pButton, nullptr) << szName;
        EXPECT_EQ(pButton->text(), szCaption) << szName;
    }
    for (const char *szName : {"LblUpperVolts", "lblCenterVolt", "LblLowerVolts", "LblZoom", "LblScanPercFullScale",
                               "LblGraphScanStatus", "LabelRate", "LabelChecksum"})
        EXPECT_NE(Graph().findChild<QLabel *>(szName), nullptr) << szName;
    for (const char *szName : {"txtGraphKeyLastEntered", "VoltsPerDiv", "SecPerDiv", "SecPerScrn", "txtGraphKeyEntry"})
        EXPECT_NE(Graph().findChild<QLineEdit *>(szName), nullptr) << szName;
    // These labels are looked up by what they say, not by object name, so all texts are gathered
    // first and each caption is then sought among them.
    QStringList captions;
    for (QLabel *pLabel : Graph().findChildren<QLabel *>())
        captions << pLabel->text();
    for (const char *szCaption : {"Zoom: ", "% full scale :", "Status: ", "sec / div :", "sec / scrn:", "&AutoCenter:",
                                  "Scan Rate:", "Chksum :", "volts/div"})
        EXPECT_TRUE(captions.contains(szCaption)) << szCaption;
    EXPECT_FALSE(Graph().txtGraphKeyLastEntered->isVisible());
    EXPECT_EQ(Graph().minimumSize(), Graph().maximumSize()) << "fixed size";
}

TEST_F(GraphControlsTest, InitShowsTheBoardsScanTimeBaseAndFreshScales)
{
    // The two rates differ on purpose: 400 must turn up in the rate label, while the pen's step is
    // the pixels per second divided by 40.
    SetScan(demo::SCAN_MULTI, 2, 400.0, 40.0);
    App().ShownObj().bScanStopped = 1;
    App().Board(0).GraphTimeBase = 25;
    ShowGraph();
    demo::CFrmGraph &g = Graph();
    EXPECT_EQ(g.SecPerScrn->text(), "25");
    EXPECT_EQ(g.SecPerDiv->text(), "3");
    // Init writes the rate as a whole number with its unit; once data is plotted the label has two
    // decimals and no unit.
    EXPECT_EQ(g.LabelRate->text(), "400Hz");
    EXPECT_EQ(g.LblGraphScanStatus->text(), "Idle");
    EXPECT_EQ(g.LblZoom->text(), "1x");
    EXPECT_EQ(g.VoltsPerDiv->text(), "1.00000");
    EXPECT_EQ(g.lblCenterVolt->text(), ".0000");
    EXPECT_EQ(g.LblUpperVolts->text(), "5.00000");
    EXPECT_EQ(g.LblLowerVolts->text(), "-5.00000");
    EXPECT_DOUBLE_EQ(g.Scale().XStep, g.Scale().PixPerSec / 40.0);
    // The axes of a fresh screen.
    const int x = g.Scale().PlotLeft - 1;
    EXPECT_TRUE(IsColor(g.Image(), x, 10, 0xFFFFFF));
    // A grid dot may fall on this very column of the bottom axis, so the grid's yellow is accepted
    // as well as the axis white.
    EXPECT_TRUE(IsColor(g.Image(), g.Scale().PlotLeft + 100, g.Scale().PlotHeight, 0xFFFFFF) ||
                IsColor(g.Image(), g.Scale().PlotLeft + 100, g.Scale().PlotHeight, demo::COLOR_YELLOW));
}

TEST_F(GraphControlsTest, ZoomStepsAreTheBoardsAndComeBackAtTheNextInit)
{
    ShowGraph();
    // Ten doublings make 2^10 = 1024, and the share of full scale is 100 / 1024 = 0.0977 percent.
    for (int i = 0; i < 10; ++i)
        QTest::mouseClick(Graph().BtnZoom, Qt::LeftButton);
    EXPECT_EQ(Graph().LblZoom->text(), "1024x");
    EXPECT_EQ(Graph().VoltsPerDiv->text(), ".00050");
    EXPECT_EQ(Graph().LblScanPercFullScale->text(), "0.0977");
    EXPECT_EQ(Main().bZoomIndex, 10);
    // Seven more clicks would reach 17, but the index stops at 15, which is 2^15 = 32768.
    for (int i = 0; i < 7; ++i)
        QTest::mouseClick(Graph().BtnZoom, Qt::LeftButton);
    EXPECT_EQ(Graph().LblZoom->text(), "32768x");
    EXPECT_EQ(Main().bZoomIndex, 15) << "at most 15 steps";

    // Twelve steps down from 15 leave 3. Had the clicks beyond the limit been counted, the index
    // would now be 5.
    for (int i = 0; i < 12; ++i)
        QTest::mouseClick(Graph().BtnUnzoom, Qt::LeftButton);
    EXPECT_EQ(Graph().LblZoom->text(), "8x");
    EXPECT_EQ(Main().bZoomIndex, 3);
    // The index has to be saved to the board before the window is shown again, as the next init
    // restores the zoom from a saved step: 3 gives 8x and an upper edge of 5 / 8 = 0.625 V.
    Main().SaveBoardView();
    EXPECT_EQ(App().Board(0).ZoomIndex, 3);
    ShowGraph();
    EXPECT_EQ(Graph().LblZoom->text(), "8x");
    EXPECT_EQ(Graph().LblUpperVolts->text(), ".62500");

    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(Graph().BtnUnzoom, Qt::LeftButton);
    ASSERT_EQ(Graph().LblZoom->text(), "1x");
    // Index and band are set at odds here: the band is already at full scale while the index says
    // 2. The click still takes the index down to 1 and leaves the band alone.
    Main().bZoomIndex = 2;
    QTest::mouseClick(Graph().BtnUnzoom, Qt::LeftButton);
    EXPECT_EQ(Graph().LblZoom->text(), "1x");
    EXPECT_EQ(Main().bZoomIndex, 1) << "lowered though the band is full";
}

TEST_F(GraphControlsTest, AutoCenterTogglesAndKeepsTheBandWhenOff)
{
    ShowGraph();
    QTest::mouseClick(Graph().BtnAutoCenter, Qt::LeftButton);
    EXPECT_EQ(Graph().BtnAutoCenter->text(), "Off");
    EXPECT_FALSE(Graph().Scale().AutoCenterOn);
    // The click hands the focus back to the key box, so one-letter commands can be typed straight
    // after it.
    EXPECT_EQ(Graph().focusWidget(), Graph().txtGraphKeyEntry);
    QTest::mouseClick(Graph().BtnAutoCenter, Qt::LeftButton);
    EXPECT_EQ(Graph().BtnAutoCenter->text(), "On");
    EXPECT_TRUE(Graph().Scale().AutoCenterOn);
}

// One typed key and the state the window must be in afterwards.
struct SKeyCase {
    const char *szKey;
    const char *szZoom;    // LblZoom afterwards, from 2x
    const char *szCenter;  // BtnAutoCenter afterwards
    bool bCleared;         // the trace wiped
    bool bFocusOnClose;
};

std::ostream &operator<<(std::ostream &os, const SKeyCase &c) { return os << '"' << c.szKey << '"'; }

class GraphKeysTest : public GraphControlsTest, public ::testing::WithParamInterface<SKeyCase> {};

TEST_P(GraphKeysTest, OneLetterCommands)
{
    const SKeyCase &c = GetParam();
    SetScan(demo::SCAN_SINGLE, 0, 100.0, 100.0);
    ShowGraph();
    // Starting from 2x leaves room both ways, so that z can reach 4x and u can reach 1x.
    QTest::mouseClick(Graph().BtnZoom, Qt::LeftButton);
    // 0.5 V lies inside the 2x band of 2.5 V either side, so there is a trace for the clear
    // command to wipe.
    FillRows(20, 1, {{0, 0.5}});
    Graph().Plot(0);
    ASSERT_GT(CountOf(Graph().Image(), BLUE, PlotArea()), 0);

    QTest::keyClicks(Graph().txtGraphKeyEntry, c.szKey);
    EXPECT_EQ(Graph().LblZoom->text(), c.szZoom);
    EXPECT_EQ(Graph().BtnAutoCenter->text(), c.szCenter);
    // The test works both ways: blue has to be gone after l or L and still be there after every
    // other key.
    EXPECT_EQ(CountOf(Graph().Image(), BLUE, PlotArea()) == 0, c.bCleared);
    EXPECT_EQ(Graph().txtGraphKeyLastEntered->text(), c.szKey);
    EXPECT_TRUE(Graph().txtGraphKeyLastEntered->isVisible());
    // The box is emptied after each key, known or not, so the next letter stands alone; the key
    // typed is shown in the other box in its own case.
    EXPECT_EQ(Graph().txtGraphKeyEntry->text(), "");
    // The casts give both branches one type, as a button pointer and a line edit pointer have no
    // common one.
    EXPECT_EQ(Graph().focusWidget(), c.bFocusOnClose ? static_cast<QWidget *>(Graph().BtnClose)
                                                     : static_cast<QWidget *>(Graph().txtGraphKeyEntry));
}

// The keys s and q change neither zoom, centring, drawing nor focus, yet are still shown as the
// last key. The key c moves the focus to the Close button and does not press it.
INSTANTIATE_TEST_SUITE_P(Keys, GraphKeysTest,
                         ::testing::Values(SKeyCase{"z", "4x", "On", false, false},
                                           SKeyCase{"Z", "4x", "On", false, false},
                                           SKeyCase{"u", "1x", "On", false, false},
                                           SKeyCase{"U", "1x", "On", false, false},
                                           SKeyCase{"a", "2x", "Off", false, false},
                                           SKeyCase{"A", "2x", "Off", false, false},
                                           SKeyCase{"l", "2x", "On", true, false},
                                           SKeyCase{"L", "2x", "On", true, false},
                                           SKeyCase{"c", "2x", "On", false, true},
                                           SKeyCase{"s", "2x", "On", false, false},
                                           SKeyCase{"q", "2x", "On", false, false}),
                         [](const auto &p) {
                             // The prefix gives z the name lower_z and Z the name upper_Z. The
                             // cast is needed because isupper is undefined for negative values
                             // other than EOF, which a plain char can hold.
                             const char c = p.param.szKey[0];
                             return std::string(std::isupper(static_cast<unsigned char>(c)) ? "upper_" : "lower_") + c;
                         });

TEST_F(GraphControlsTest, TimeBaseEnteredIsStoredAtOnceRoundedAndRedTillEnter)
{
    ShowGraph();
    QLineEdit *pBox = Graph().SecPerScrn;
    pBox->clear();
    QTest::keyClicks(pBox, "25");
    EXPECT_EQ(pBox->palette().color(QPalette::Text), QColor(Qt::red));
    // Return and the keypad's Enter are different keys in Qt; this entry ends with the first and
    // the next one with the second, and both must store the value.
    QTest::keyClick(pBox, Qt::Key_Return);
    EXPECT_EQ(pBox->palette().color(QPalette::Text), QColor(Qt::black));
    EXPECT_EQ(App().Board(0).GraphTimeBase, 25);
    EXPECT_EQ(Graph().Scale().SecPerScreen, 25.0);
    EXPECT_EQ(Graph().SecPerDiv->text(), "3");

    pBox->clear();
    QTest::keyClicks(pBox, "2.5");
    QTest::keyClick(pBox, Qt::Key_Enter);
    EXPECT_EQ(App().Board(0).GraphTimeBase, 2) << "halves to the even neighbour";
    EXPECT_EQ(pBox->text(), "2");
    EXPECT_EQ(Graph().SecPerDiv->text(), "0.1");

    // A key other than the digits, the point and Delete empties the box;
    // Enter on an empty box changes nothing.
    QTest::keyClicks(pBox, "7x");
    EXPECT_EQ(pBox->text(), "");
    QTest::keyClicks(pBox, "12");
    // Backspace is among the keys that empty the box, so both digits of 12 go, not just the last.
    QTest::keyClick(pBox, Qt::Key_Backspace);
    EXPECT_EQ(pBox->text(), "");
    QTest::keyClick(pBox, Qt::Key_Return);
    EXPECT_EQ(App().Board(0).GraphTimeBase, 2);

    // 0 is stored and read as one second per screen.
    QTest::keyClicks(pBox, "0");
    QTest::keyClick(pBox, Qt::Key_Return);
    EXPECT_EQ(App().Board(0).GraphTimeBase, 0);
    EXPECT_EQ(Graph().Scale().SecPerScreen, 1.0);
}

TEST_F(GraphControlsTest, BackgroundColourFromTheDialogWipesTheDrawingAndIsKept)
{
    SetScan(demo::SCAN_SINGLE, 0, 100.0, 100.0);
    ShowGraph();
    EXPECT_EQ(Graph().GrphDivColor, demo::COLOR_YELLOW) << "yellow dots on pure red";
    FillRows(20, 1, {{0, 0.5}});
    Graph().Plot(0);

    // Cancelled: nothing changes.
    const QImage before = Graph().Image();
    // The answer has to be queued before the click that opens the dialog; an empty one stands for
    // Cancel.
    m_dialogs.m_colors.push_back(std::nullopt);
    QTest::mouseClick(Graph().cmdColor, Qt::LeftButton);
    EXPECT_EQ(App().Settings.BkgGrphColor, demo::COLOR_RED);
    EXPECT_EQ(Graph().Image(), before);

    m_dialogs.m_colors.push_back(GREEN);
    QTest::mouseClick(Graph().cmdColor, Qt::LeftButton);
    EXPECT_EQ(App().Settings.BkgGrphColor, GREEN);
    EXPECT_EQ(Graph().BackColor(), GREEN);
    // The complement again: 0xFFFFFF - 0x00FF00 = 0xFF00FF. Pure red is the exception checked
    // above, with yellow in place of its complement cyan.
    EXPECT_EQ(Graph().GrphDivColor, MAGENTA);
    // Every pixel is counted, margins included, so the new colour must have wiped the axes and the
    // grid along with the trace.
    EXPECT_EQ(CountOf(Graph().Image(), GREEN, Graph().Image().rect()),
              Graph().Image().width() * Graph().Image().height());

    // The main window's "Sho&w Graph" takes the kept colour and its complement.
    ShowGraph();
    EXPECT_EQ(Graph().GrphDivColor, MAGENTA);
    EXPECT_TRUE(IsColor(Graph().Image(), Graph().Scale().PlotLeft + 3, 5, GREEN));
}

TEST_F(GraphControlsTest, VoltageUnderThePointerWhileTheButtonIsDown)
{
    ShowGraph();
    // A reference, so the geometry read after the zoom below is the current one.
    const demo::GraphScale &g = Graph().Scale();
    // Row 0 is the upper edge of the band, 5 V at 1x.
    QTest::mousePress(&Graph(), Qt::LeftButton, {}, QPoint(g.PlotLeft + 20, 0));
    ASSERT_TRUE(Graph().frmDispVoltTime->isVisible());
    EXPECT_EQ(Graph().lblVoltTime->text(), "5.000 vlts");
    EXPECT_EQ(Graph().frmDispVoltTime->palette().color(QPalette::Window), QColor(Qt::red));
    EXPECT_EQ(Graph().lblVoltTime->palette().color(QPalette::WindowText), QColor(Qt::cyan));
    QTest::mouseRelease(&Graph(), Qt::LeftButton, {}, QPoint(g.PlotLeft + 20, 0));
    EXPECT_FALSE(Graph().frmDispVoltTime->isVisible());

    QTest::mouseClick(Graph().BtnZoom, Qt::LeftButton); // 2x: 2.5 V at the top
    // The 5 V of the 2x band spread over the plot height, so with a height of 500 the row is 300,
    // which lies 3 V below the top: 2.5 - 300 / 100 = -0.5 V.
    const int y = Nearest(g.PlotHeight * 0.6);
    QTest::mousePress(&Graph(), Qt::LeftButton, {}, QPoint(g.PlotLeft + 20, y));
    EXPECT_EQ(Graph().lblVoltTime->text().toStdString(),
              demo::FormatNumber("#.000", 2.5 - y / (g.PlotHeight / 5.0)) + " vlts");
    QTest::mouseRelease(&Graph(), Qt::LeftButton, {}, QPoint(g.PlotLeft + 20, y));

    // The bottom axis is outside the plot.
    QTest::mousePress(&Graph(), Qt::LeftButton, {}, QPoint(g.PlotLeft + 20, g.PlotHeight));
    EXPECT_FALSE(Graph().frmDispVoltTime->isVisible());
}

} // namespace
} // namespace demotest
