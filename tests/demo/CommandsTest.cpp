// The board command buttons of the main window against the real driver and a
// simulated board, with the board's faults.
#include "CommandFixture.h"

#include "app/DriverBinding.h"
#include "model/NumberFormat.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpression>

namespace demotest {
namespace {

using demo::App;
using demo::Drv;

class CommandsTest : public CCommandFixture {};

TEST_F(CommandsTest, InitAtRate100LogsTheAchievedRateBothCalibrationsAndTheChannel)
{
    sim::CSimBoard &board = ConnectBoard([](sim::CSimBoard &b) { b.SetCalibrationCounts(0x800000, 0xC00000); });
    Main().ComboRate->setEditText("10");
    Main().ComboRate->setEditText("100");
    Main().ChanSel->setEditText("3");
    ASSERT_TRUE(IsRed(Main().SndRateBtn));
    QTest::mouseClick(Main().BtnSignOn, Qt::LeftButton);

    const double fRate = App().ShownObj().fRate;
    EXPECT_NEAR(fRate, 100.0, 1.0);
    const std::vector<std::string> log = NewLog();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0], "Set Rate >>" + demo::FormatNumber("##.000", fRate));
    EXPECT_TRUE(QString::fromStdString(log[0]).contains(QRegularExpression("^Set Rate >>\\d+\\.\\d{3}$"))) << log[0];
    EXPECT_EQ(log[1], "OfCal >>0.00000");
    EXPECT_TRUE(QString::fromStdString(log[2]).contains(QRegularExpression("^FsCal >>[1-9]\\d*\\.\\d{5}$"))) << log[2];
    EXPECT_EQ(log[3], "Set channel >>3");
    EXPECT_EQ(Main().ComboRate->currentText().toStdString(), demo::FormatNumber("##.0", fRate));
    EXPECT_FALSE(IsRed(Main().SndRateBtn));
    EXPECT_EQ(Main().bSelChan, 3);
    EXPECT_TRUE(WaitFor([&] { return board.Channel() == 3; }));
    EXPECT_NEAR(board.Rate(), fRate, 1e-6);
}

TEST_F(CommandsTest, SendButtonsAreRedWhileAChangeIsUnsent)
{
    sim::CSimBoard &board = ConnectBoard();
    demo::CMainWindow &m = Main();
    EXPECT_FALSE(IsRed(m.BtnSendChan) || IsRed(m.SndRateBtn) || IsRed(m.BtnSendDigout));

    m.ChanSel->setEditText("2");
    EXPECT_TRUE(IsRed(m.BtnSendChan));
    QTest::mouseClick(m.BtnSendChan, Qt::LeftButton);
    EXPECT_FALSE(IsRed(m.BtnSendChan));
    EXPECT_EQ(NewLog(), std::vector<std::string>{"Set channel >>2"});
    EXPECT_TRUE(WaitFor([&] { return board.Channel() == 2; }));

    // A channel that is not a number is refused before sending: the button stays red.
    MarkLog();
    board.ClearReceived();
    m.ChanSel->setEditText("abc");
    QTest::mouseClick(m.BtnSendChan, Qt::LeftButton);
    EXPECT_TRUE(IsRed(m.BtnSendChan));
    EXPECT_TRUE(NewLog().empty());
    EXPECT_EQ(m.bSelChan, 2);
    RoundTrip();
    EXPECT_EQ(FramesOf(board, 0x8D), 0u);

    m.EditDigout->setText("5");
    EXPECT_TRUE(IsRed(m.BtnSendDigout));
    QTest::mouseClick(m.BtnSendDigout, Qt::LeftButton);
    EXPECT_FALSE(IsRed(m.BtnSendDigout));

    m.ComboRate->setEditText("200");
    EXPECT_TRUE(IsRed(m.SndRateBtn));
    QTest::mouseClick(m.SndRateBtn, Qt::LeftButton);
    EXPECT_FALSE(IsRed(m.SndRateBtn));
    EXPECT_NEAR(board.Rate(), 200.0, 2.0);
}

struct SDigoutCase {
    const char *szText;
    bool bRangeMessage;
    int nSent; // -1: nothing is sent
};

void PrintTo(const SDigoutCase &c, std::ostream *pOut) { *pOut << '"' << c.szText << '"'; }

class DigoutTest : public CCommandFixture, public ::testing::WithParamInterface<SDigoutCase> {};

TEST_P(DigoutTest, DigitalOutputIsCheckedAndRoundedHalfToEven)
{
    const SDigoutCase &c = GetParam();
    sim::CSimBoard &board = ConnectBoard();
    Main().EditDigout->setText(c.szText);
    QTest::mouseClick(Main().BtnSendDigout, Qt::LeftButton);
    if (c.bRangeMessage) {
        ASSERT_EQ(m_dialogs.m_vShown.size(), 1u);
        EXPECT_EQ(m_dialogs.m_vShown[0], "Invalid digital output. Digital output must be between 0 and 255");
    } else {
        EXPECT_TRUE(m_dialogs.m_vShown.empty());
    }
    EXPECT_FALSE(IsRed(Main().BtnSendDigout));
    if (c.nSent < 0) {
        EXPECT_EQ(Main().EditDigout->text(), "");
        EXPECT_TRUE(NewLog().empty());
        RoundTrip();
        EXPECT_EQ(FramesOf(board, 0x8F), 0u);
    } else {
        EXPECT_EQ(Main().EditDigout->text(), c.szText);
        EXPECT_EQ(NewLog(), std::vector<std::string>{"Set digital output >>" + std::to_string(c.nSent)});
        EXPECT_TRUE(WaitFor([&] { return board.DigitalOutputs() == c.nSent; })) << int(board.DigitalOutputs());
        EXPECT_EQ(Main().m_bLastDigOut, c.nSent);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, DigoutTest,
                         ::testing::Values(SDigoutCase{"256", true, -1}, SDigoutCase{"-1", true, -1},
                                           SDigoutCase{"abc", false, -1}, SDigoutCase{"2.5", false, 2},
                                           SDigoutCase{"3.5", false, 4}, SDigoutCase{"255", false, 255},
                                           SDigoutCase{"0", false, 0}));

TEST_F(CommandsTest, GetConvShowsTheReadingAndTheDigitalInputs)
{
    sim::CSimBoard &board = ConnectBoard([](sim::CSimBoard &b) {
        b.SetSignal(3, sim::SSignal::Volts(-1.25));
        b.SetDigitalInputs(0x5A);
    });
    Main().ChanSel->setEditText("3");
    QTest::mouseClick(Main().BtnSendChan, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return board.Channel() == 3; }));
    App().pFrmMain->EnableShowError();
    MarkLog();
    QTest::mouseClick(Main().BtnGetConv, Qt::LeftButton);
    EXPECT_EQ(NewLog(), std::vector<std::string>{"Get conversion >> OK"});
    const QString volts = Main().EditVoltage->text();
    EXPECT_TRUE(volts.contains(QRegularExpression("^-1\\.\\d{6}$"))) << volts.toStdString();
    EXPECT_NEAR(volts.toDouble(), -1.25, 1e-5);
    EXPECT_EQ(Main().EditDigin->text(), "90");
    // A single conversion starts without the scan error indication.
    EXPECT_FALSE(Main().CmdScanError->isEnabled());
    EXPECT_EQ(Main().TxtScanError->text(), "");
}

// A board fault on a command: the log names the command and the code, and
// the same command works the next time.
struct SFaultCase {
    const char *szName;
    std::function<void(sim::CSimBoard &)> fault;
    const char *szButton;
    const char *szFailLine;
    const char *szOkStart; // the start of the line the next press logs
};

void PrintTo(const SFaultCase &c, std::ostream *pOut) { *pOut << '"' << c.szName << '"'; }

class CommandFaultTest : public CCommandFixture, public ::testing::WithParamInterface<SFaultCase> {};

sim::SAnswerFault Fault(sim::EAnswerFault eKind, int nCmd, uint32_t ulParam = 0)
{
    sim::SAnswerFault f;
    f.eKind = eKind;
    f.nCmd = nCmd;
    f.ulParam = ulParam;
    return f;
}

std::function<void(sim::CSimBoard &)> Once(sim::EAnswerFault eKind, int nCmd, uint32_t ulParam = 0)
{
    return [=](sim::CSimBoard &b) { b.AddAnswerFault(Fault(eKind, nCmd, ulParam)); };
}

TEST_P(CommandFaultTest, TheFailureIsLoggedWithItsCodeNameAndTheNextCommandWorks)
{
    const SFaultCase &c = GetParam();
    sim::CSimBoard &board = ConnectBoard([](sim::CSimBoard &b) { b.SetClockOffset(-90); });
    auto *pButton = Main().findChild<QPushButton *>(c.szButton);
    ASSERT_NE(pButton, nullptr);
    c.fault(board);
    QTest::mouseClick(pButton, Qt::LeftButton);
    const std::vector<std::string> failed = NewLog();
    EXPECT_TRUE(Has(failed, c.szFailLine)) << ::testing::PrintToString(failed);
    EXPECT_EQ(Main().Connect->text(), "&Disconnect");

    board.ClearFaults();
    board.SetPinTestFails(false);
    MarkLog();
    QTest::mouseClick(pButton, Qt::LeftButton);
    const std::vector<std::string> next = NewLog();
    ASSERT_FALSE(next.empty());
    EXPECT_EQ(next[0].rfind(c.szOkStart, 0), 0u) << ::testing::PrintToString(next);
    for (const std::string &line : next)
        EXPECT_EQ(line.find("FAILED"), std::string::npos) << line;
}

using sim::EAnswerFault;
INSTANTIATE_TEST_SUITE_P(
    Faults, CommandFaultTest,
    ::testing::Values(
        SFaultCase{"PinsPower", Once(EAnswerFault::ECHO_STATUS, 0xA6, 9), "CmdTestPins", " Test Pins -  CHECK_POWER",
                   " Test Pins -  Success"},
        SFaultCase{"PinsFail", [](sim::CSimBoard &b) { b.SetPinTestFails(true); }, "CmdTestPins",
                   " Test Pins -  IO_ERROR", " Test Pins -  Success"},
        SFaultCase{"Code17", Once(EAnswerFault::ECHO_STATUS, 0xA6, 17), "CmdTestPins", " Test Pins -  17",
                   " Test Pins -  Success"},
        SFaultCase{"Code20", Once(EAnswerFault::ECHO_STATUS, 0xA6, 20), "CmdTestPins", " Test Pins -  ",
                   " Test Pins -  Success"},
        SFaultCase{"ConvEchoSum", Once(EAnswerFault::ECHO_CHECKSUM, 0x81), "BtnGetConv",
                   "Get conversion >> FAILED -CHKSUM_ERROR", "Get conversion >> OK"},
        SFaultCase{"ConvEchoCmd", Once(EAnswerFault::ECHO_COMMAND, 0x81), "BtnGetConv",
                   "Get conversion >> FAILED -ECHO_ERROR", "Get conversion >> OK"},
        SFaultCase{"ConvReplySum", Once(EAnswerFault::REPLY_CHECKSUM, 0x81), "BtnGetConv",
                   "Get conversion >> FAILED -CHKSUM_ERROR", "Get conversion >> OK"},
        SFaultCase{"SelfTestSum", Once(EAnswerFault::REPLY_CHECKSUM, 0xA5), "SelfTest",
                   "Self test >> FAILED - CHKSUM_ERROR", "Self test >> OK"},
        SFaultCase{"OfsCal", Once(EAnswerFault::ECHO_STATUS, 0x82, 1), "BtnSysCal",
                   "OfCal >> FAILED -CALIBRATION_ERROR", "OfCal >>"},
        SFaultCase{"FsCal", Once(EAnswerFault::ECHO_COMMAND, 0x83), "BtnSysCal", "FsCal >> FAILED -ECHO_ERROR",
                   "OfCal >>"},
        SFaultCase{"Rate", Once(EAnswerFault::ECHO_STATUS, 0x8C, 8), "SndRateBtn",
                   "Set Rate >>FAILED -SET_RATE_FAILURE", "Set Rate >>"},
        SFaultCase{"TimeDiff", Once(EAnswerFault::ECHO_STATUS, 0x92, 9), "CmdDiff", "Call Failed  CHECK_POWER",
                   "Time diff   "}),
    [](const auto &param) { return std::string(param.param.szName); });

TEST_F(CommandsTest, AFailedSendOfChannelOrDigitalOutputIsLoggedAsFailed)
{
    ConnectBoard();
    // The connection is gone before the link check has noticed.
    Drv().Pub_CloseConnection(&App().ShownObj());
    Main().ChanSel->setEditText("1");
    QTest::mouseClick(Main().BtnSendChan, Qt::LeftButton);
    Main().EditDigout->setText("7");
    QTest::mouseClick(Main().BtnSendDigout, Qt::LeftButton);
    const std::vector<std::string> log = NewLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].rfind("Set channel >> FAILED -", 0), 0u) << log[0];
    EXPECT_EQ(log[1].rfind("Set digital output >> FAILED -", 0), 0u) << log[1];
    EXPECT_GT(log[0].size(), std::string("Set channel >> FAILED -").size()) << "the code has a name";
}

struct SFirmwareCase {
    const char *szDate;
    bool bSupported;
};

void PrintTo(const SFirmwareCase &c, std::ostream *pOut) { *pOut << '"' << c.szDate << '"'; }

class RtcDiffTest : public CCommandFixture, public ::testing::WithParamInterface<SFirmwareCase> {};

TEST_P(RtcDiffTest, RtcDiffNeedsTheFirmwareOf08232006)
{
    sim::CSimBoard &board = ConnectBoard([](sim::CSimBoard &b) {
        b.SetFirmwareDate(GetParam().szDate);
        b.SetClockOffset(-90);
    });
    QTest::mouseClick(Main().CmdDiff, Qt::LeftButton);
    if (!GetParam().bSupported) {
        EXPECT_EQ(m_dialogs.m_vShown, std::vector<std::string>{"Not supported by this firmware version"});
        EXPECT_TRUE(NewLog().empty());
        RoundTrip();
        EXPECT_EQ(FramesOf(board, 0x92), 0u);
        return;
    }
    EXPECT_TRUE(m_dialogs.m_vShown.empty());
    const std::vector<std::string> log = NewLog();
    ASSERT_EQ(log.size(), 1u);
    const QRegularExpressionMatch match =
        QRegularExpression("^Time diff   (-?\\d+)secs$").match(QString::fromStdString(log[0]));
    ASSERT_TRUE(match.hasMatch()) << log[0];
    EXPECT_NEAR(match.captured(1).toInt(), 90, 1);
}

INSTANTIATE_TEST_SUITE_P(Firmware, RtcDiffTest,
                         ::testing::Values(SFirmwareCase{"08-22-2006", false}, SFirmwareCase{"08-23-2006", true},
                                           SFirmwareCase{"01-29-2008", true}));

TEST_F(CommandsTest, UpdateRtcSetsTheBoardClockThenDisconnects)
{
    sim::CSimBoard &board = ConnectBoard([](sim::CSimBoard &b) { b.SetClockOffset(-3600); });
    QTest::mouseClick(Main().UpdateRTC, Qt::LeftButton);
    EXPECT_EQ(NewLog(), (std::vector<std::string>{"Set RTC >> OK", "Disconnect 127.0.0.1"}));
    EXPECT_EQ(Main().Connect->text(), "&Connect");
    EXPECT_TRUE(WaitFor([&] { return std::abs(board.ClockOffset()) <= 2; })) << board.ClockOffset();
}

TEST_F(CommandsTest, SelfTestLogsWholeLinesWithTheClockInTwelveHourForm)
{
    sim::CSimBoard &board = ConnectBoard();
    board.SetSelfTestText("Vorla 24-bit data acquisition board\nRTC Reading: 01/29/2008 00:10:00\n"
                          "Self test complete\nno line feed after this");
    QTest::mouseClick(Main().SelfTest, Qt::LeftButton);
    EXPECT_EQ(NewLog(), (std::vector<std::string>{"Self test >> OK", "=========Self test======",
                                                  "Vorla 24-bit data acquisition board",
                                                  "RTC Reading: 01/29/2008 12:10:00 AM", "Self test complete"}));
    EXPECT_EQ(App().LastResult, 0);
    EXPECT_FALSE(IsRed(Main().CmdShowErrors));
}

struct SReportCase {
    const char *szDate;
    size_t nFirstReports, nSecondReports;
};

void PrintTo(const SReportCase &c, std::ostream *pOut) { *pOut << '"' << c.szDate << '"'; }

class SelfTestReportTest : public CCommandFixture, public ::testing::WithParamInterface<SReportCase> {};

TEST_P(SelfTestReportTest, TheSecondReportFromFirmwareOf05022007On)
{
    sim::CSimBoard &board = ConnectBoard([](sim::CSimBoard &b) { b.SetFirmwareDate(GetParam().szDate); });
    QTest::mouseClick(Main().SelfTest, Qt::LeftButton);
    EXPECT_EQ(NewLog().at(0), "Self test >> OK");
    EXPECT_EQ(FramesOf(board, 0x92), GetParam().nFirstReports);
    // Newer boards are asked once more, for the log-memory check.
    EXPECT_EQ(FramesOf(board, 0xA5), GetParam().nSecondReports);
}

INSTANTIATE_TEST_SUITE_P(Firmware, SelfTestReportTest,
                         ::testing::Values(SReportCase{"05-01-2007", 1, 0}, SReportCase{"05-02-2007", 0, 2}));

TEST_F(CommandsTest, AnAverageChosenWhileScanningChangesNothing)
{
    ConnectBoard();
    SSCAN_OBJ &o = App().ShownObj();
    Main().ComboAvg->setCurrentIndex(3);
    emit Main().ComboAvg->activated(3);
    EXPECT_EQ(NewLog(), std::vector<std::string>{"Change average to 8"});
    EXPECT_EQ(o.bAvg, 8);

    Drv().Pub_ResetScanDataObj(&o, 0x87, 0, 8, 100.0);
    ASSERT_EQ(Drv().Pub_StartScan(&o, 0x87, 0), 0);
    MarkLog();
    Main().ComboAvg->setCurrentIndex(5);
    emit Main().ComboAvg->activated(5);
    EXPECT_TRUE(NewLog().empty());
    EXPECT_EQ(o.bAvg, 8);
    while (Drv().Pub_EndScan(&o) == PENDING) {
    }
}

TEST_F(CommandsTest, ResetMaxMinClearsTheBoxesAndTheSubChannelExtremes)
{
    ConnectBoard();
    Main().EffBitEdit->setText("20.1");
    Main().MinReading->setText(" 1.000000");
    Main().MaxReading->setText(" 2.000000");
    App().Shown().AD0SubMin.fill(0.5);
    App().Shown().AD1SubMax.fill(0.5);
    QTest::mouseClick(Main().ResetMaxMinBtn, Qt::LeftButton);
    EXPECT_EQ(Main().EffBitEdit->text(), "");
    EXPECT_EQ(Main().MinReading->text(), "");
    EXPECT_EQ(Main().MaxReading->text(), "");
    for (int i = 0; i < demo::NUM_SUB_CHANS; ++i) {
        EXPECT_EQ(App().Shown().AD0SubMin[i], 100.0);
        EXPECT_EQ(App().Shown().AD1SubMin[i], 100.0);
        EXPECT_EQ(App().Shown().AD0SubMax[i], -100.0);
        EXPECT_EQ(App().Shown().AD1SubMax[i], -100.0);
    }
}

} // namespace
} // namespace demotest
