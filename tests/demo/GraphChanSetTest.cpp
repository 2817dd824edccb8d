// "Select Channels To Plot": which entries each scan kind lets the operator
// change, ticks and colours going into the board's settings at once, and a
// cancelled colour dialog.
#include "GraphFixture.h"

#include "windows/FrmGraphChanSet.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <ostream>
#include <set>
#include <string>

namespace demotest {
namespace {

using demo::App;
using demo::CFrmGraphChanSet;

class GraphChanSetTest : public CGraphFixture {
protected:
    void SetUp() override
    {
        CGraphFixture::SetUp();
        Start();
    }

    CFrmGraphChanSet &Open()
    {
        ShowGraph();
        QTest::mouseClick(Graph().cmdChanColorSettings, Qt::LeftButton);
        CFrmGraphChanSet *pSet = Graph().ChanSetWindow();
        EXPECT_NE(pSet, nullptr);
        EXPECT_TRUE(pSet->isVisible());
        return *pSet;
    }

    // Names of the enabled controls among the check boxes or the colour buttons.
    template <class T> static std::set<std::string> Enabled(const CFrmGraphChanSet &set)
    {
        std::set<std::string> names;
        for (T *p : set.findChildren<T *>())
            if (p->isEnabled() && p->objectName() != "CmdOK" && p->objectName() != "cmdFocusSink")
                names.insert(p->objectName().toStdString());
        return names;
    }
};

struct SEnableCase {
    const char *szName;
    uint8_t bType;
    uint8_t bChanOrCount;
    uint8_t bSelChan;
    int32_t lAD0Start, lAD0End, lAD1Start, lAD1End;
    uint8_t bAD6, bAD7;
    std::set<std::string> checks;  // enabled check boxes
    std::set<std::string> colors;  // enabled colour buttons
};

std::ostream &operator<<(std::ostream &os, const SEnableCase &c) { return os << c.szName; }

std::set<std::string> Rows(const char *szPattern, int nFirst, int nLast)
{
    std::set<std::string> names;
    for (int n = nFirst; n <= nLast; ++n)
        names.insert(QString(szPattern).arg(n).toStdString());
    return names;
}

std::set<std::string> Joined(std::initializer_list<std::set<std::string>> sets)
{
    std::set<std::string> all;
    for (const auto &s : sets)
        all.insert(s.begin(), s.end());
    return all;
}

const std::set<std::string> ALL_COLORS =
    Joined({Rows("cmdAD0Color(%1)", 0, 15), Rows("CmdAD1Color(%1)", 0, 15), {"CmdAD6Color", "cmdAD7Color"}});

class ChanSetEnablingTest : public GraphChanSetTest, public ::testing::WithParamInterface<SEnableCase> {};

TEST_P(ChanSetEnablingTest, EntriesTheScanCanDraw)
{
    const SEnableCase &c = GetParam();
    SetScan(c.bType, c.bChanOrCount, 100.0, 10.0);
    demo::BoardSettings &s = App().Board(0);
    s.ExAD0Start = c.lAD0Start;
    s.ExAD0End = c.lAD0End;
    s.ExAD1Start = c.lAD1Start;
    s.ExAD1End = c.lAD1End;
    s.ExAD6 = c.bAD6;
    s.ExAD7 = c.bAD7;
    Main().bSelChan = c.bSelChan;
    CFrmGraphChanSet &set = Open();
    EXPECT_EQ(Enabled<QCheckBox>(set), c.checks);
    EXPECT_EQ(Enabled<QPushButton>(set), c.colors);
}

SEnableCase Plain(const char *szName, uint8_t bType, uint8_t bChanOrCount, uint8_t bSelChan,
                  const std::set<std::string> &checks, const std::set<std::string> &colors)
{
    return SEnableCase{szName, bType, bChanOrCount, bSelChan, -1, 0, -1, 0, 0, 0, checks, colors};
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ChanSetEnablingTest,
    ::testing::Values(
        Plain("single_channel6", demo::SCAN_SINGLE, 6, 6, {"chkAD6Chan"}, {"CmdAD6Color"}),
        Plain("single_channel1", demo::SCAN_SINGLE, 1, 1, {"ChkAD1Chan(0)"}, {"CmdAD1Color(0)"}),
        Plain("single_channel3", demo::SCAN_SINGLE, 3, 3, {}, {}),
        Plain("multi_1", demo::SCAN_MULTI, 1, 0, {"ChkAD0Chan(0)"}, {"cmdAD0Color(0)"}),
        Plain("multi_2", demo::SCAN_MULTI, 2, 0, {"ChkAD0Chan(0)", "ChkAD1Chan(0)"},
              {"cmdAD0Color(0)", "CmdAD1Color(0)"}),
        Plain("multi_3", demo::SCAN_MULTI, 3, 0, {"ChkAD0Chan(0)", "ChkAD1Chan(0)", "chkAD6Chan"},
              {"cmdAD0Color(0)", "CmdAD1Color(0)", "CmdAD6Color"}),
        Plain("multi_4", demo::SCAN_MULTI, 4, 0, {"ChkAD0Chan(0)", "ChkAD1Chan(0)", "chkAD6Chan", "chkAD7chan"},
              {"cmdAD0Color(0)", "CmdAD1Color(0)", "CmdAD6Color", "cmdAD7Color"}),
        Plain("calibration_2", demo::SCAN_MULTI_CAL, 2, 0, {"ChkAD0Chan(0)", "chkAD7chan"},
              {"cmdAD0Color(0)", "cmdAD7Color"}),
        Plain("calibration_3", demo::SCAN_MULTI_CAL, 3, 0, {"ChkAD0Chan(0)", "ChkAD1Chan(0)", "chkAD7chan"},
              {"cmdAD0Color(0)", "CmdAD1Color(0)", "cmdAD7Color"}),
        Plain("calibration_4", demo::SCAN_MULTI_CAL, 4, 0,
              {"ChkAD0Chan(0)", "ChkAD1Chan(0)", "chkAD6Chan", "chkAD7chan"},
              {"cmdAD0Color(0)", "CmdAD1Color(0)", "CmdAD6Color", "cmdAD7Color"}),
        // Extended scans: the check boxes of the selection; every colour button.
        SEnableCase{"extended_ad0_3_to_7_and_7", demo::SCAN_EXTENDED, 6, 0x03, 3, 7, -1, 0, 0, 1,
                    Joined({Rows("ChkAD0Chan(%1)", 3, 7), {"chkAD7chan"}}), ALL_COLORS},
        SEnableCase{"extended_ad1_all_and_6", demo::SCAN_EXTENDED_CAL, 18, 0x10, -1, 0, 0, 15, 1, 0,
                    Joined({Rows("ChkAD1Chan(%1)", 0, 15), {"chkAD6Chan"}}), ALL_COLORS}),
    [](const auto &p) { return std::string(p.param.szName); });

TEST_F(GraphChanSetTest, TitleLayoutAndTheShownFlagsAndColours)
{
    SetScan(demo::SCAN_MULTI, 4, 100.0, 10.0);
    demo::BoardSettings &s = App().Board(0);
    s.AD0ChanShow[0] = 0; // the graph's first init showed it
    s.AD1ChanShow[0] = 1;
    s.AD1ChanClr[0] = 0x123456;
    s.AD7ChanClr = 0x00FF00;
    CFrmGraphChanSet &set = Open();
    EXPECT_EQ(set.windowTitle(), "Select Channels To Plot");
    EXPECT_EQ(set.CmdOK->text(), "HIDE");
    EXPECT_EQ(set.minimumSize(), set.maximumSize());
    EXPECT_FALSE(set.ChkAD0Chan[0]->isChecked());
    EXPECT_TRUE(set.ChkAD1Chan[0]->isChecked());
    EXPECT_EQ(CFrmGraphChanSet::FaceColor(set.CmdAD1Color[0]), 0x123456);
    EXPECT_EQ(CFrmGraphChanSet::FaceColor(set.cmdAD7Color), 0x00FF00);
    EXPECT_EQ(CFrmGraphChanSet::FaceColor(set.CmdAD6Color), demo::COLOR_BLUE);
    QStringList captions;
    for (QLabel *pLabel : set.findChildren<QLabel *>())
        captions << pLabel->text();
    for (const char *szCaption : {"A/D CHANNELS", "0", "1", "6", "7", "15", "S", "U", "B", "L"})
        EXPECT_TRUE(captions.contains(szCaption)) << szCaption;
}

TEST_F(GraphChanSetTest, TicksAndColoursTakeEffectAtOnceAndACancelledDialogChangesNothing)
{
    SetScan(demo::SCAN_MULTI, 4, 100.0, 10.0);
    demo::BoardSettings &s = App().Board(0);
    CFrmGraphChanSet &set = Open();
    ASSERT_EQ(s.AD6ChanShow, 0);
    QTest::mouseClick(set.chkAD6Chan, Qt::LeftButton);
    EXPECT_EQ(s.AD6ChanShow, 1);
    QTest::mouseClick(set.chkAD6Chan, Qt::LeftButton);
    EXPECT_EQ(s.AD6ChanShow, 0);

    m_dialogs.m_colors.push_back(std::nullopt);
    QTest::mouseClick(set.CmdAD6Color, Qt::LeftButton);
    EXPECT_EQ(s.AD6ChanClr, demo::COLOR_BLUE);
    EXPECT_EQ(CFrmGraphChanSet::FaceColor(set.CmdAD6Color), demo::COLOR_BLUE);
    EXPECT_EQ(set.focusWidget(), set.cmdFocusSink);

    m_dialogs.m_colors.push_back(0x0080FF);
    QTest::mouseClick(set.CmdAD6Color, Qt::LeftButton);
    EXPECT_EQ(s.AD6ChanClr, 0x0080FF);
    EXPECT_EQ(CFrmGraphChanSet::FaceColor(set.CmdAD6Color), 0x0080FF);

    // Closed by its title bar: what was changed stays.
    QPointer<CFrmGraphChanSet> pSet(&set);
    QTest::mouseClick(set.ChkAD1Chan[0], Qt::LeftButton);
    set.close();
    ASSERT_TRUE(WaitFor([&] { return pSet.isNull(); })) << "unloaded when closed";
    EXPECT_EQ(s.AD1ChanShow[0], 1);
    EXPECT_EQ(s.AD6ChanClr, 0x0080FF);
}

TEST_F(GraphChanSetTest, HideStoresEveryEntryAndTheNextOpeningLoadsAgain)
{
    SetScan(demo::SCAN_EXTENDED, 3, 100.0, 10.0);
    demo::BoardSettings &s = App().Board(0);
    s.ExAD0Start = 0;
    s.ExAD0End = 2;
    CFrmGraphChanSet &set = Open();
    // What the controls show is what HIDE stores, also for entries a
    // program changed behind the window.
    set.ChkAD0Chan[2]->setChecked(true);
    s.AD0ChanClr[1] = 0x111111;
    QPointer<CFrmGraphChanSet> pSet(&set);
    QTest::mouseClick(set.CmdOK, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return pSet.isNull(); }));
    EXPECT_EQ(s.AD0ChanShow[2], 1);
    EXPECT_EQ(s.AD0ChanClr[1], demo::COLOR_BLUE);

    s.AD0ChanShow[1] = 1;
    CFrmGraphChanSet &again = *[&] {
        QTest::mouseClick(Graph().cmdChanColorSettings, Qt::LeftButton);
        return Graph().ChanSetWindow();
    }();
    EXPECT_TRUE(again.ChkAD0Chan[1]->isChecked());
    EXPECT_TRUE(again.ChkAD0Chan[2]->isChecked());
}

} // namespace
} // namespace demotest
