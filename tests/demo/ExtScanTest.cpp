// The extended scan: its rules as plain functions (the selection sheet's
// ticks, the value sheet's packing, the values of a scan, the sub-channel-0
// offset), the real window's two sheets and the thermocouple settings
// dialog, and extended scans against a simulated board.
#include "ScanFixture.h"

#include "model/ExtScanRules.h"
#include "windows/FrmExtScan.h"
#include "windows/FrmThermoSetting.h"

#include <QLabel>

namespace demotest {
namespace {

using demo::App;
using demo::BoardSettings;
using demo::ExtColumn;

// At 96 dpi a pixel is 15 twips, so 100 twips are 6.67 pixels, rounded to 7.
constexpr int MARGIN = 7; // 100 twips after the last visible column

// ---- The rules ------------------------------------------------------------

TEST(ExtScanRules, TickingExtendsTheRangeAndUntickingCutsIt)
{
    // A start of -1 means that nothing is ticked; the end has no meaning then.
    int32_t start = -1, end = 0;
    struct Step {
        int n;
        bool bTicked;
        int32_t start, end;
    };
    // The steps share one range, so their order matters. Ticking 2 after 5 gives 2..5, unticking 4
    // also drops 5 and leaves 2..3, and unticking the lowest, 2, empties the range. Ticking 7 then
    // starts afresh at 7..7 and does not pick up the old end of 8.
    for (const Step &step : {Step{5, true, 5, 5}, Step{2, true, 2, 5}, Step{4, false, 2, 3}, Step{9, true, 2, 9},
                             Step{9, false, 2, 8}, Step{2, false, -1, 8}, Step{7, true, 7, 7}}) {
        demo::TickSubChannel(start, end, step.n, step.bTicked);
        EXPECT_EQ(start, step.start) << step.n << (step.bTicked ? " ticked" : " unticked");
        // The end is compared only while a range exists, so the 8 listed for the step that empties
        // the range is not checked.
        if (start >= 0) {
            EXPECT_EQ(end, step.end) << step.n;
        }
    }
}

// The flags say which columns are visible. The numbers are the expected places counted from the
// left, with -1 for a hidden column, and the count of visible ones.
struct SPackCase {
    bool bAD0, bAD1, bAD6, bAD7;
    int ad0, ad1, ad6, ad7, count;
};

// Joins the visible columns into a name such as AD0AD6AD7. Googletest does not accept an empty
// test name, so the case with no column is called None.
std::string PackName(const SPackCase &c)
{
    const std::string name = std::string(c.bAD0 ? "AD0" : "") + (c.bAD1 ? "AD1" : "") + (c.bAD6 ? "AD6" : "") +
                             (c.bAD7 ? "AD7" : "");
    return name.empty() ? "None" : name;
}

void PrintTo(const SPackCase &c, std::ostream *pOs) { *pOs << PackName(c); }

class PackTest : public ::testing::TestWithParam<SPackCase> {};

TEST_P(PackTest, VisibleColumnsGoLeftInOrder)
{
    const SPackCase &c = GetParam();
    const demo::ExtColumnPlaces places = demo::PackExtendedColumns(c.bAD0, c.bAD1, c.bAD6, c.bAD7);
    EXPECT_EQ(places.AD0, c.ad0);
    EXPECT_EQ(places.AD1, c.ad1);
    EXPECT_EQ(places.AD6, c.ad6);
    EXPECT_EQ(places.AD7, c.ad7);
    EXPECT_EQ(places.Count, c.count);
}

// In the second case AD1 is hidden and gets -1, so AD6 moves up to place 1 and AD7 to place 2,
// with a count of 3. The cases must differ in their flags, since the test names are made from
// these alone.
INSTANTIATE_TEST_SUITE_P(Cases, PackTest,
                         ::testing::Values(SPackCase{true, true, true, true, 0, 1, 2, 3, 4},
                                           SPackCase{true, false, true, true, 0, -1, 1, 2, 3},
                                           SPackCase{false, true, false, true, -1, 0, -1, 1, 2},
                                           SPackCase{false, false, true, false, -1, -1, 0, -1, 1},
                                           SPackCase{false, false, false, false, -1, -1, -1, -1, 0}),
                         [](const ::testing::TestParamInfo<SPackCase> &param) { return PackName(param.param); });

TEST(ExtScanRules, TheValuesOfAScanComeInTableOrder)
{
    BoardSettings s;
    s.ExAD0Start = 2;
    s.ExAD0End = 4;
    s.ExAD6 = 1;
    // Both ends of a range belong to it, so 2..4 gives three entries. Each entry is a channel and
    // a sub-channel; channel 6 has no sub-channels and carries 0.
    EXPECT_EQ(demo::ExtendedColumns(s), (std::vector<ExtColumn>{{0, 2}, {0, 3}, {0, 4}, {6, 0}}));
    EXPECT_EQ(demo::ExtendedChannelCount(s), 4);
    EXPECT_EQ(demo::ExtendedAD0Count(s), 3);
    s.ExAD1Start = 0;
    s.ExAD1End = 1;
    s.ExAD7 = 1;
    // The AD1 entries are inserted before AD6, not added at the end: AD6 moves from index 3 to
    // index 5. Code that picks values out of a scan must therefore work from the current settings.
    EXPECT_EQ(demo::ExtendedColumns(s),
              (std::vector<ExtColumn>{{0, 2}, {0, 3}, {0, 4}, {1, 0}, {1, 1}, {6, 0}, {7, 0}}));
    EXPECT_EQ(demo::ExtendedChannelCount(s), 7);

    // Freshly made settings select nothing, so the list is empty and the count is 0.
    BoardSettings none;
    EXPECT_EQ(demo::ExtendedChannelCount(none), 0);
    EXPECT_TRUE(demo::ExtendedColumns(none).empty());
}

TEST(ExtScanRules, RangesBeyondTheMultiplexerAreNamedAndNeverListed)
{
    BoardSettings s;
    // An empty result means that the ranges are valid; otherwise it holds the message, which is
    // why it is asserted before being dereferenced.
    EXPECT_FALSE(demo::ExtendedRangeError(s));
    s.ExAD0Start = 4;
    s.ExAD0End = 20;
    ASSERT_TRUE(demo::ExtendedRangeError(s));
    EXPECT_NE(demo::ExtendedRangeError(s)->find("AD0 sub-channels 4 to 20"), std::string::npos);
    // The two functions treat a bad range differently: the AD0 count gives 0 for the whole range,
    // while the list is cut at 15 and keeps the 12 entries from 4 on.
    EXPECT_EQ(demo::ExtendedAD0Count(s), 0);
    EXPECT_EQ(demo::ExtendedColumns(s).size(), 12u) << "sub-channels 4..15 only";
    // AD0 is given a valid range first, so that the next message can only come from AD1, whose end
    // lies before its start.
    s.ExAD0End = 6;
    s.ExAD1Start = 5;
    s.ExAD1End = 3;
    ASSERT_TRUE(demo::ExtendedRangeError(s));
    EXPECT_NE(demo::ExtendedRangeError(s)->find("AD1 sub-channels 5 to 3"), std::string::npos);
}

TEST(ExtScanRules, TheDefaultSelectionIsTheFirstScannedInput)
{
    BoardSettings s;
    // The selection is channel times 16 plus sub-channel. With nothing selected it is 7 * 16 =
    // 112, and with AD6 it is 6 * 16 = 96. The settings are added from the last channel to the
    // first and never taken back, so each step shows that the lower channel wins.
    EXPECT_EQ(demo::DefaultExtendedSelChan(s), 112);
    s.ExAD6 = 1;
    EXPECT_EQ(demo::DefaultExtendedSelChan(s), 96);
    s.ExAD1Start = 3;
    EXPECT_EQ(demo::DefaultExtendedSelChan(s), 16 + 3);
    s.ExAD0Start = 5;
    EXPECT_EQ(demo::DefaultExtendedSelChan(s), 5);
}

TEST(ApplyOffsetChannel, SubChannelsBecomeDifferencesToSubChannelZero)
{
    BoardSettings s;
    s.ExAD0Start = 0;
    s.ExAD0End = 3;
    s.ExAD1Start = 0;
    s.ExAD1End = 1;
    s.ExAD6 = 1;
    // The values lie in one flat list, and these two numbers tell where AD1 and the next scan
    // begin. They must agree with the ranges: 4 of AD0, 2 of AD1 and AD6 make 7.
    s.ExAD0Count = 4;
    s.ExValuesPerScan = 7;
    // Sets each minimum to 100 and each maximum to -100, so that the first difference replaces
    // both.
    demo::ResetSubChannelExtremes(s);
    // Two scans: AD0 0..3, AD1 0..1, AD6.
    s.ExScanValues = {0.5, 1.5, 2.0, 0.25, -1.0, 1.0, 9.0, /**/ 1.0, 1.5, 0.0, 1.0, 2.0, 2.5, 9.0};
    s.ExScanCount = 2;
    demo::ApplyOffsetChannel(s);
    // Each scan uses its own offsets. In the first, AD0 subtracts 0.5, so 0.25 becomes -0.25, and
    // AD1 subtracts -1.0, so 1.0 becomes 2.0. In the second the offsets are 1.0 and 2.0, so AD1's
    // 2.5 becomes 0.5. AD6 has no sub-channel 0 and keeps 9.0.
    EXPECT_EQ(s.ExScanValues, (std::vector<double>{0.5, 1.0, 1.5, -0.25, -1.0, 2.0, 9.0, /**/ 1.0, 0.5, -1.0, 0.0,
                                                   2.0, 0.5, 9.0}));
    // The extremes are taken from the differences, not the measured values: sub-channel 1 gave 1.0
    // and then 0.5, although both scans measured 1.5.
    EXPECT_EQ(s.AD0SubMin[1], 0.5);
    EXPECT_EQ(s.AD0SubMax[1], 1.0);
    EXPECT_EQ(s.AD0SubMin[2], -1.0);
    EXPECT_EQ(s.AD0SubMax[2], 1.5);
    EXPECT_EQ(s.AD0SubMin[3], -0.25);
    EXPECT_EQ(s.AD0SubMax[3], 0.0);
    EXPECT_EQ(s.AD1SubMin[1], 0.5);
    EXPECT_EQ(s.AD1SubMax[1], 2.0);
    // Sub-channel 0 keeps its value and feeds no extreme.
    EXPECT_EQ(s.AD0SubMin[0], 100.0);
    EXPECT_EQ(s.AD0SubMax[0], -100.0);
}

TEST(ApplyOffsetChannel, ARangeNotStartingAtZeroAndScansNotHeldAreLeftAlone)
{
    BoardSettings s;
    // The range starts at 1, so the first value is not sub-channel 0 and there is nothing to
    // subtract.
    s.ExAD0Start = 1;
    s.ExAD0End = 3;
    s.ExAD0Count = 3;
    s.ExValuesPerScan = 3;
    s.ExScanValues = {1.0, 2.0, 3.0};
    s.ExScanCount = 1;
    demo::ApplyOffsetChannel(s);
    EXPECT_EQ(s.ExScanValues, (std::vector<double>{1.0, 2.0, 3.0}));

    // The same three values now count as sub-channels 0 to 2, so 1.0 is the offset and 2.0 and 3.0
    // become 1.0 and 2.0.
    s.ExAD0Start = 0;
    s.ExAD0End = 2;
    // Five scans of 3 values would need 15, but only 3 are there. The one complete scan is
    // corrected and the loop must stop before reading past the end.
    s.ExScanCount = 5; // more than the values hold
    demo::ApplyOffsetChannel(s);
    EXPECT_EQ(s.ExScanValues, (std::vector<double>{1.0, 1.0, 2.0}));
}

// ---- The window -------------------------------------------------------------

class ExtScanWindowTest : public CScanFixture {
protected:
    demo::CFrmExtScan &Ext() { return *App().pFrmExtScan; }
    BoardSettings &Settings() { return App().Shown(); }

    // Gives the ticked rows in ascending order, so that a whole column can be compared with one
    // list and a stray tick shows up too.
    std::vector<int> Ticked(const std::array<QCheckBox *, 16> &boxes)
    {
        std::vector<int> rows;
        for (size_t n = 0; n < boxes.size(); ++n)
            if (boxes[n]->isChecked())
                rows.push_back(static_cast<int>(n));
        return rows;
    }

    // The value sheet, as a running scan shows it.
    void ShowValueSheet()
    {
        // UpdateGUI chooses the sheet by this flag, so clearing it for the one call is enough to
        // get the value sheet without a scan.
        App().ShownObj().bScanStopped = 0;
        Ext().UpdateGUI();
        // Put back without another update: the value sheet stays in view, and the next UpdateGUI
        // returns to the selection sheet.
        App().ShownObj().bScanStopped = 1;
    }

    // The first pixel right of the widget. QRect::right() would give one less and the width checks
    // would be off by one.
    int RightEdge(QWidget *p) { return p->x() + p->width(); }
};

TEST_F(ExtScanWindowTest, TheSelectionSheetFollowsTheTickRules)
{
    Start();
    Main().ExtScanSetupClick(); // "Setup" (enabled once a board is connected)
    ASSERT_TRUE(Ext().isVisible());
    EXPECT_EQ(Ext().windowTitle(), "EXTENDED SCAN");
    Click(Ext().ChkAD0[5]);
    EXPECT_EQ(Settings().ExAD0Start, 5);
    EXPECT_EQ(Settings().ExAD0End, 5);
    Click(Ext().ChkAD0[2]);
    // Only 5 and 2 were clicked; the boxes between them are ticked because the settings hold a
    // start and an end, not single rows.
    EXPECT_EQ(Ticked(Ext().ChkAD0), (std::vector<int>{2, 3, 4, 5}));
    Click(Ext().ChkAD0[4]);
    // Unticking 4 takes 5 with it, since a range cannot have a gap.
    EXPECT_EQ(Ticked(Ext().ChkAD0), (std::vector<int>{2, 3}));
    Click(Ext().ChkAD0[2]);
    EXPECT_TRUE(Ticked(Ext().ChkAD0).empty());
    EXPECT_EQ(Settings().ExAD0Start, -1);

    // The click on 9 has to extend the range from 2..4 to 2..9, filling in five rows that were
    // never clicked.
    Click(Ext().ChkAD1[2]);
    Click(Ext().ChkAD1[4]);
    Click(Ext().ChkAD1[9]);
    EXPECT_EQ(Ticked(Ext().ChkAD1), (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9}));
    Click(Ext().ChkAD6);
    EXPECT_EQ(Settings().ExAD6, 1);
    Click(Ext().ChkAD6);
    EXPECT_EQ(Settings().ExAD6, 0);
    Click(Ext().ChkMuxInv);
    EXPECT_EQ(Settings().ExMuxInvert, 1);
    // Columns 2 to 5 have no multiplexer.
    EXPECT_FALSE(Ext().ChkAD2[0]->isEnabled());
    EXPECT_FALSE(Ext().Chk5[15]->isEnabled());

    // Clearing sets both range starts back to -1 and both single channels to 0; the sum below is 0
    // only if neither flag is left set.
    Click(Ext().CmdClearALL);
    EXPECT_EQ(Settings().ExAD0Start, -1);
    EXPECT_EQ(Settings().ExAD1Start, -1);
    EXPECT_EQ(Settings().ExAD6 + Settings().ExAD7, 0);
    EXPECT_TRUE(Ticked(Ext().ChkAD1).empty());
    Click(Ext().CmdOK);
    EXPECT_FALSE(Ext().isVisible());
}

// All modes share the field ExCalScan, which is what makes them exclude each other: 0 is none, 1
// the calibration scan, 2 sub-channel 0 as offset and 3 the thermocouple scan.
TEST_F(ExtScanWindowTest, TheModeBoxesExcludeEachOtherAndSelectWhatTheyNeed)
{
    Start();
    // The window is shown directly here and not through the setup button, so its boxes are first
    // brought in line with the settings.
    Ext().UpdateGUI();
    Ext().show();
    // One click has to set the mode, select channels 6 and 7, tick the box of the main window and
    // change the title.
    Click(Ext().ChkCalScan);
    EXPECT_EQ(Settings().ExCalScan, 1);
    EXPECT_EQ(Settings().ExAD6, 1);
    EXPECT_EQ(Settings().ExAD7, 1);
    EXPECT_TRUE(Main().CheckCalScan->isChecked());
    EXPECT_EQ(Ext().windowTitle(), "EXTENDED CALIBRATION SCAN");
    // A calibration scan needs channels 6 and 7: unticking one leaves it ticked.
    Click(Ext().ChkAD6);
    EXPECT_TRUE(Ext().ChkAD6->isChecked());
    EXPECT_EQ(Settings().ExAD6, 1);

    // Writing to the settings does not move the boxes, so UpdateGUI must follow before the next
    // click.
    Settings().ExAD0Start = 3;
    Settings().ExAD0End = 6;
    Ext().UpdateGUI();
    // This mode needs sub-channel 0 on both multiplexed channels: AD0 is widened from 3..6 to 0..6
    // and keeps its end, while AD1, which had no range, gets 0..0.
    Click(Ext().chkSubChan0CalScan);
    EXPECT_EQ(Settings().ExCalScan, 2);
    EXPECT_FALSE(Ext().ChkCalScan->isChecked());
    EXPECT_FALSE(Main().CheckCalScan->isChecked());
    EXPECT_EQ(Settings().ExAD0Start, 0);
    EXPECT_EQ(Settings().ExAD0End, 6);
    EXPECT_EQ(Settings().ExAD1Start, 0);
    EXPECT_EQ(Settings().ExAD1End, 0);
    // The two spaces before AS belong to the title and are compared with it.
    EXPECT_EQ(Ext().windowTitle(), "EXTENDED CALIBRATION SCAN WITH SUB CHAN 0  AS OFFSET");

    // The thermocouple buttons are usable only in mode 3; the same button is checked before,
    // during and after that mode.
    EXPECT_FALSE(Ext().CmdAD0TCS[1]->isEnabled());
    Click(Ext().ChkThermo);
    EXPECT_EQ(Settings().ExCalScan, 3);
    EXPECT_FALSE(Ext().chkSubChan0CalScan->isChecked());
    EXPECT_TRUE(Ext().CmdAD0TCS[1]->isEnabled());
    EXPECT_TRUE(Ext().cmdAD1TCS[15]->isEnabled());
    EXPECT_TRUE(Ext().ChkFaren->isEnabled());
    Click(Ext().ChkFaren);
    EXPECT_EQ(Settings().Faren, 1);
    EXPECT_EQ(Ext().windowTitle(), "EXTENDED THERMOCOUPLE SCAN");

    // Changes straight from mode 3 to mode 1, without unticking first, so the old box and its
    // buttons must be switched off by the new choice.
    Click(Ext().ChkCalScan);
    EXPECT_EQ(Settings().ExCalScan, 1);
    EXPECT_FALSE(Ext().ChkThermo->isChecked());
    EXPECT_FALSE(Ext().CmdAD0TCS[1]->isEnabled());
    // A click on the box of the current mode leads back to mode 0 and the plain title.
    Click(Ext().ChkCalScan);
    EXPECT_EQ(Settings().ExCalScan, 0);
    EXPECT_FALSE(Main().CheckCalScan->isChecked());
    EXPECT_EQ(Ext().windowTitle(), "EXTENDED SCAN");
}

TEST_F(ExtScanWindowTest, TheValueSheetPacksTheVisibleColumnsAndEndsAfterTheLast)
{
    Start();
    demo::CFrmExtScan &ext = Ext();
    ext.show();
    // A copy of the headings' unpacked positions. It serves both sheets: place n on the value
    // sheet is orgX[n], and the selection sheet puts column c back at orgX[c].
    const std::array<int, 8> orgX = ext.OrgX;
    for (size_t c = 1; c < 8; ++c)
        EXPECT_GT(orgX[c], orgX[c - 1]) << c;
    Settings().ExAD0Start = 0;
    Settings().ExAD0End = 1;
    Settings().ExAD6 = 1;
    Settings().ExAD7 = 1;
    ShowValueSheet();
    // AD1 is not scanned: channels 6 and 7 stand right of AD0.
    EXPECT_FALSE(ext.LblADChan[1]->isVisibleTo(&ext));
    // isVisibleTo asks whether the widget would show if the window did, so the result does not
    // depend on the window being on screen.
    for (size_t c = 2; c <= 5; ++c)
        EXPECT_FALSE(ext.LblADChan[c]->isVisibleTo(&ext)) << c;
    // AD0 takes place 0, so AD6 gets place 1 and AD7 place 2; heading and value box must move
    // together.
    EXPECT_EQ(ext.LblADChan[6]->x(), orgX[1]);
    EXPECT_EQ(ext.TxtAD6->x(), orgX[1]);
    EXPECT_EQ(ext.LblADChan[7]->x(), orgX[2]);
    EXPECT_EQ(ext.TxtAD7->x(), orgX[2]);
    EXPECT_EQ(ext.width(), RightEdge(ext.TxtAD7) + MARGIN);
    // AD0 is scanned from 0 to 1, so row 1 is the last one enabled and row 2 the first one not.
    EXPECT_TRUE(ext.TxtAD0[1]->isEnabled());
    EXPECT_FALSE(ext.TxtAD0[2]->isEnabled());
    EXPECT_FALSE(ext.ChkAD0[0]->isVisibleTo(&ext));
    EXPECT_FALSE(ext.CmdOK->isVisibleTo(&ext));
    EXPECT_FALSE(ext.CmdClearALL->isEnabled());
    EXPECT_TRUE(ext.TxtScanRate->isVisibleTo(&ext));

    // Back to the selection sheet: every heading at its own place again.
    ext.UpdateGUI();
    for (size_t c = 0; c < 8; ++c) {
        EXPECT_EQ(ext.LblADChan[c]->x(), orgX[c]) << c;
        EXPECT_TRUE(ext.LblADChan[c]->isVisibleTo(&ext)) << c;
    }
    // The heading alone could be right while its box stayed at the packed place; the same distance
    // as in column 0 proves that the box moved back too.
    EXPECT_EQ(ext.ChkAD7->x() - ext.LblADChan[7]->x(), ext.ChkAD0[0]->x() - ext.LblADChan[0]->x());
    EXPECT_GT(ext.width(), RightEdge(ext.LblADChan[7]));
    EXPECT_TRUE(ext.CmdOK->isVisibleTo(&ext));
    EXPECT_FALSE(ext.TxtScanRate->isVisibleTo(&ext));

    // After "CLEAR ALL" only what is selected afterwards appears.
    Click(ext.CmdClearALL);
    // The ranges are written after the clearing, so AD0, AD6 and AD7 are gone and AD1 alone moves
    // to the first place.
    Settings().ExAD1Start = 3;
    Settings().ExAD1End = 4;
    ShowValueSheet();
    EXPECT_FALSE(ext.LblADChan[0]->isVisibleTo(&ext));
    EXPECT_FALSE(ext.LblADChan[6]->isVisibleTo(&ext));
    EXPECT_FALSE(ext.TxtAD6->isVisibleTo(&ext));
    EXPECT_EQ(ext.TxtAD1[3]->x(), orgX[0]);
    // One column: the window keeps room for the scan rate beneath it.
    EXPECT_EQ(ext.width(), std::max(RightEdge(ext.TxtAD1[3]), RightEdge(ext.LblHz)) + MARGIN);
}

TEST_F(ExtScanWindowTest, ClosingTheWindowUnticksExtScan)
{
    Start();
    // Setting the state from code emits no clicked signal, so the window is opened separately on
    // the next line.
    Main().ChkExtScan->setChecked(true);
    Ext().show();
    Ext().close();
    EXPECT_FALSE(Main().ChkExtScan->isChecked());
}

// One run of the dialog: the sub-channel whose button is pressed, the texts as typed, and the
// expected message. The name also becomes the test's name, so it may hold only letters, digits and
// underscores and must be unique.
struct SThermoCase {
    const char *szName;
    int sub;
    const char *szK, *szG, *szType;
    const char *szMessage; // nullptr: stored and closed
};

void PrintTo(const SThermoCase &c, std::ostream *pOs) { *pOs << c.szName; }

class ThermoSettingTest : public ExtScanWindowTest, public ::testing::WithParamInterface<SThermoCase> {};

TEST_P(ThermoSettingTest, TheDialogChecksBeforeItStores)
{
    const SThermoCase &c = GetParam();
    Start();
    // The buttons are enabled only in thermocouple mode, and only once UpdateGUI has taken the
    // mode over; a click on a disabled button would do nothing.
    Settings().ExCalScan = 3;
    Ext().UpdateGUI();
    Ext().show();
    QPushButton *pTcs = Ext().cmdAD1TCS[static_cast<size_t>(c.sub)];
    ASSERT_TRUE(pTcs->isEnabled());
    Click(pTcs);
    demo::CFrmThermoSetting *pDialog = Ext().m_pThermoSetting;
    ASSERT_NE(pDialog, nullptr);
    EXPECT_TRUE(pDialog->isVisible());
    // Because the dialog is not modal, the click returns while it is still open and the test can
    // fill it in.
    EXPECT_FALSE(pDialog->isModal());
    EXPECT_EQ(pDialog->windowTitle(), "TC Settings");
    EXPECT_EQ(pDialog->lblTitle->text(), QString("Settings for TC %1 on  AD1").arg(c.sub));
    // The starting values are 1, 1 and J, the same ones that a refused entry must leave in the
    // settings.
    EXPECT_EQ(pDialog->TxtK->text(), "1");
    EXPECT_EQ(pDialog->TxtG->text(), "1");
    EXPECT_EQ(pDialog->CmbType->currentText(), "J");
    pDialog->TxtK->setText(c.szK);
    pDialog->TxtG->setText(c.szG);
    pDialog->CmbType->setCurrentText(c.szType);
    Click(pDialog->CmdOK);
    const size_t n = static_cast<size_t>(c.sub);
    // A refused entry shows one message, leaves the dialog open for correction and stores none of
    // the three values, not even the valid ones. It takes Cancel to close it, so the visibility
    // check after the branches holds for both.
    if (c.szMessage) {
        ASSERT_EQ(m_dialogs.m_vShown.size(), 1u);
        EXPECT_EQ(m_dialogs.m_vShown[0], c.szMessage);
        EXPECT_TRUE(pDialog->isVisible());
        EXPECT_EQ(Settings().AD1ThermK[n], 1.0);
        EXPECT_EQ(Settings().AD1ThermG[n], 1.0);
        EXPECT_EQ(Settings().AD1ThermType[n], "J");
        Click(pDialog->CmdCancel);
    } else {
        EXPECT_TRUE(m_dialogs.m_vShown.empty());
        EXPECT_EQ(Settings().AD1ThermK[n], QString(c.szK).toDouble());
        EXPECT_EQ(Settings().AD1ThermG[n], QString(c.szG).toDouble());
        EXPECT_EQ(Settings().AD1ThermType[n], c.szType);
    }
    EXPECT_FALSE(pDialog->isVisible());
    // The same index is checked in AD0's list, because a mix-up of the two channels would land
    // there.
    EXPECT_EQ(Settings().AD0ThermK[n], 1.0) << "AD0 untouched";
}

// A K of 0 is refused on sub-channel 3 but stored on sub-channel 2. In each refused case only one
// field is bad, so the message can be traced to it; "1,5" fails because of its comma.
INSTANTIATE_TEST_SUITE_P(
    Cases, ThermoSettingTest,
    ::testing::Values(SThermoCase{"Stored", 1, "0.5", "250", "K", nullptr},
                      SThermoCase{"ColdJunctionStored", 3, "0.01", "1", "T", nullptr},
                      SThermoCase{"KNotANumber", 1, "abc", "1", "K", "Enter a valid value for K"},
                      SThermoCase{"ColdJunctionKOfZero", 3, "0", "1", "K", "Enter a valid value for K"},
                      SThermoCase{"ThermocoupleKOfZeroIsUnused", 2, "0", "1", "E", nullptr},
                      SThermoCase{"GNotANumber", 4, "2", "1,5", "K", "Enter a valid value for G"}),
    [](const ::testing::TestParamInfo<SThermoCase> &param) { return std::string(param.param.szName); });

// ---- Against a board --------------------------------------------------------

class ExtScanBoardTest : public CScanFixture {
protected:
    // Brings the program to the point just before the start of an extended scan. The board must
    // have been added before the call, because slot 0 is connected here; ranges, mode and channel
    // are set by the caller afterwards.
    void StartExtended(sim::CSimBoard &board)
    {
        (void)board;
        StartWith(METHOD_EVENT_TIMER);
        ConnectSlot(0, "127.0.0.1");
        Click(Main().OptMultiChan);
        Click(Main().ChkExtScan);
    }
};

TEST_F(ExtScanBoardTest, TheVoltageBoxFollowsTheSelectedSubChannel)
{
    sim::CSimBoard &board = AddBoard("127.0.0.1");
    // Three clearly different voltages, so that a box showing a neighbouring sub-channel cannot
    // pass by chance.
    board.SetSubSignal(1, 1, sim::SSignal::Volts(1.0));
    board.SetSubSignal(1, 2, sim::SSignal::Volts(-2.0));
    board.SetSubSignal(1, 3, sim::SSignal::Volts(3.0));
    StartExtended(board);
    App().Shown().ExAD1Start = 1;
    App().Shown().ExAD1End = 3;
    Main().ChanSel->setEditText("1");
    Main().EditDigout->setText("2");
    Click(Main().BtnScan);
    ASSERT_TRUE(Scanning());
    // The channel goes into the upper four bits and the sub-channel into the lower: channel 1 and
    // sub-channel 2 give 1 * 16 + 2 = 0x12.
    EXPECT_EQ(Main().bSelChan, 0x12);
    demo::CFrmExtScan &ext = *App().pFrmExtScan;
    // The value sheet is waited for first, since the voltage box of the main window takes its text
    // from there.
    ASSERT_TRUE(WaitFor([&] { return Str(ext.TxtAD1[2]) == "-2.000000"; }));
    EXPECT_TRUE(WaitFor([&] { return Str(Main().EditVoltage) == "-2.000000"; }));
    // Each new scan copies the sub-channel's text again.
    board.SetSubSignal(1, 2, sim::SSignal::Volts(-1.5));
    EXPECT_TRUE(WaitFor([&] { return Str(Main().EditVoltage) == "-1.500000"; }));
    EXPECT_EQ(Str(Main().EditVoltage), Str(ext.TxtAD1[2]));
    EXPECT_TRUE(ext.TxtAD1[1]->isEnabled());
    EXPECT_FALSE(ext.TxtAD1[0]->isEnabled());
    // Both numbers grow while the scan runs, so they are compared repeatedly until they agree and
    // not just once.
    EXPECT_TRUE(WaitFor([&] { return Main().txtScansCompleted->text().toUInt() == App().Shown().ExScansTotal; }));
    EXPECT_TRUE(StopScan());
}

TEST_F(ExtScanBoardTest, WithSubChannelZeroAsOffsetMinAndMaxAreTheCorrectedOnes)
{
    sim::CSimBoard &board = AddBoard("127.0.0.1");
    board.SetSubSignal(0, 0, sim::SSignal::Volts(0.5));
    board.SetSubSignal(0, 1, sim::SSignal::Volts(1.5));
    StartExtended(board);
    App().Shown().ExAD0Start = 0;
    App().Shown().ExAD0End = 1;
    // Writing the mode directly skips the window, which would have moved the range to sub-channel
    // 0; the test has to set that start itself.
    App().Shown().ExCalScan = 2;
    Main().ChanSel->setEditText("0");
    Main().EditDigout->setText("1");
    Click(Main().BtnScan);
    ASSERT_TRUE(Scanning());
    // The board delivers 0.5 and 1.5 volts, so the box must show the difference of 1.0. A positive
    // value has a space where a negative one has its minus sign.
    ASSERT_TRUE(WaitFor([&] { return Str(Main().EditVoltage) == " 1.000000"; }));
    // An uncorrected minimum or maximum would read 1.5 here. They are waited for separately, as
    // they may be filled in after the voltage.
    EXPECT_TRUE(WaitFor([&] { return Str(Main().MinReading) == " 1.000000" && Str(Main().MaxReading) == " 1.000000"; }));
    EXPECT_EQ(App().Shown().AD0SubMin[1], App().Shown().AD0SubMax[1]);
    EXPECT_TRUE(StopScan());
}

TEST_F(ExtScanBoardTest, ARefusedStartClosesTheWindowAndUnticksExtScan)
{
    sim::CSimBoard &board = AddBoard("127.0.0.1");
    StartExtended(board);
    App().Shown().ExAD7 = 1;
    // The faulty answer is set up only after the connection stands, so it is the start of the scan
    // that is refused.
    board.AddAnswerFault(sim::SAnswerFault{sim::EAnswerFault::ECHO_STATUS, 0xA2, 10, false});
    Click(Main().BtnScan);
    EXPECT_FALSE(Scanning());
    const std::vector<std::string> log = LogTexts();
    // back() on an empty list is undefined, so the test must stop here if nothing was logged.
    ASSERT_FALSE(log.empty());
    // Only the beginning of the line is compared; the reason that follows it is left open.
    EXPECT_EQ(log.back().rfind("Pub_ExtendedScan >> Failed >> ", 0), 0u) << log.back();
    EXPECT_FALSE(Main().ChkExtScan->isChecked());
    EXPECT_FALSE(App().pFrmExtScan->isVisible());
    // The refusal has to undo the whole start: the box is unticked, the window closed and the
    // button offers to start again.
    EXPECT_EQ(Main().BtnScan->text(), "Start Scan");
}

} // namespace
} // namespace demotest
