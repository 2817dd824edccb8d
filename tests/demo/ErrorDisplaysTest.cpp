// The scan error window, the board's error log in the self test and in its
// window, clearing it, and the board's expanded error logging.
#include "CommandFixture.h"

#include "app/DriverBinding.h"
#include "windows/FrmShowErrorLogs.h"
#include "windows/SimpleWindows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWindow>

namespace demotest {
namespace {

using demo::App;
using demo::Drv;

// Builds a log record in which only the second, the code and the text differ between calls. The
// minute is not set here, and the expected texts rely on it reading 00.
sim::SLogRecord Record(uint8_t bSecond, uint8_t bCode, const std::string &text)
{
    sim::SLogRecord r;
    r.bMonth = 1;
    r.bDay = 29;
    r.bHour = 10;
    r.bSecond = bSecond;
    r.bCode = bCode;
    r.strText = text;
    return r;
}

// The first record stays out of the log text.
void AddTwoRecords(sim::CSimBoard &board)
{
    // Whatever the log held before goes first, so that it holds exactly three records afterwards;
    // the size checks of 3 in the clearing test depend on this.
    board.ClearLog();
    board.AddLogRecord(Record(0, sim::LOG_CAUSE_OF_RESTARTS, "power up"));
    board.AddLogRecord(Record(1, sim::LOG_DBG_INFO, "first"));
    // The empty text is deliberate: such a record must give its time and code line only, with no
    // dashed line under it.
    board.AddLogRecord(Record(5, sim::LOG_BUFFER_OVERFLOW, ""));
}

// Each record begins with a line break and a space before its time, which leaves a blank line
// between the two. The record at second 1 has a text and gets a "------- " line; the one at second
// 5 has none.
const char *const TWO_RECORDS_TEXT = "\n 01/29 10:00:01, DBG_INFO\n------- first\n\n 01/29 10:00:05, ERROR_BUFFER_OVERFLOW\n";
const char *const CORRUPT_TEXT = "Corrupt Log Memory, Click Clear Error Logs to resume error logging";

class ErrorDisplaysTest : public CCommandFixture {
protected:
    // Looks the window up by its object name each time and gives nullptr while no such child
    // exists, so the first use after opening it is worth an ASSERT.
    demo::CFrmShowErrorLogs *LogsWindow()
    {
        return Main().findChild<demo::CFrmShowErrorLogs *>("frmShowErrorLogs");
    }
};

TEST_F(ErrorDisplaysTest, ScanErrorShowsTheShownBoardsStickyFlags)
{
    ConnectBoard();
    demo::CFrmError &errors = *App().pFrmError;
    EXPECT_EQ(errors.windowTitle(), "ERRORS");
    EXPECT_EQ(errors.m_pChkScanOverFlow->text(), "Buffer Overflow");
    EXPECT_EQ(errors.m_pChkCheckSum->text(), "CheckSum Error");
    EXPECT_EQ(errors.m_pChkADChip->text(), "DataMissing");
    struct Case { uint8_t bOverflow, bChecksum, bADChip; };
    // The cases run on the same window, so they also prove that boxes are cleared: overflow goes
    // from 1 to 0 in the second case and checksum from 1 to 0 in the third.
    for (const Case &c : {Case{1, 0, 0}, Case{0, 1, 1}, Case{0, 0, 1}}) {
        // The flags are written straight into the shown board's object, so no faulty scan has to
        // be produced.
        SSCAN_OBJ &o = App().ShownObj();
        o.bBufferOverflow = c.bOverflow;
        o.bChkSumError = c.bChecksum;
        o.bADChipCorrupted = c.bADChip;
        Main().EnableShowError();
        EXPECT_EQ(Main().TxtScanError->text(), "Scan Error");
        QTest::mouseClick(Main().CmdScanError, Qt::LeftButton);
        EXPECT_TRUE(errors.isVisible());
        EXPECT_EQ(errors.m_pChkScanOverFlow->isChecked(), c.bOverflow != 0);
        EXPECT_EQ(errors.m_pChkCheckSum->isChecked(), c.bChecksum != 0);
        EXPECT_EQ(errors.m_pChkADChip->isChecked(), c.bADChip != 0);
    }
    // The boxes only show the flags: a click on the window does not reach them.
    QCheckBox *pBox = errors.m_pChkScanOverFlow;
    // The click goes to the native window at the box's centre, so Qt itself picks the receiving
    // widget. Sent to the box directly, it would skip that choice. The last case left this box
    // unticked, so a click that got through would tick it.
    QTest::mouseClick(errors.windowHandle(), Qt::LeftButton, {}, pBox->mapTo(&errors, pBox->rect().center()));
    EXPECT_FALSE(pBox->isChecked());
    errors.close();
    EXPECT_FALSE(errors.isVisible());
}

TEST_F(ErrorDisplaysTest, SelfTestReportsErrorLogsAndShowErrorsShowsThem)
{
    sim::CSimBoard &board = ConnectBoard();
    QTest::mouseClick(Main().SelfTest, Qt::LeftButton);
    // The first self test is the counter-check: without the two added records there is neither a
    // report nor a red button.
    EXPECT_FALSE(Has(NewLog(), "Error logs present"));
    EXPECT_FALSE(IsRed(Main().CmdShowErrors));

    AddTwoRecords(board);
    MarkLog();
    QTest::mouseClick(Main().SelfTest, Qt::LeftButton);
    // The report has to be the last line of the self test, hence back() and not a search.
    EXPECT_EQ(NewLog().back(), "Error logs present");
    EXPECT_TRUE(IsRed(Main().CmdShowErrors));

    QTest::mouseClick(Main().CmdShowErrors, Qt::LeftButton);
    ASSERT_NE(LogsWindow(), nullptr);
    EXPECT_TRUE(LogsWindow()->isVisible());
    EXPECT_EQ(LogsWindow()->windowTitle(), "Error Logs");
    EXPECT_EQ(LogsWindow()->RichTextBox1->toPlainText().toStdString(), TWO_RECORDS_TEXT);
    // Opening the window takes the red off the button again, although the records are still on the
    // board.
    EXPECT_FALSE(IsRed(Main().CmdShowErrors));
    EXPECT_EQ(App().LastResult, 0);
}

TEST_F(ErrorDisplaysTest, TheMemoryLineFollowsTheLogText)
{
    sim::CSimBoard &board = ConnectBoard();
    board.ClearLog();
    // This record is left out of the text, so the record at second 1 comes first there. With its
    // 10 bytes the sum would be 3510 of 10000, still 35 whole percent.
    board.AddLogRecord(Record(0, sim::LOG_CAUSE_OF_RESTARTS, ""));
    // 14 records of 10 + 240 bytes: 3500 of the 10000 bytes.
    for (uint8_t i = 1; i <= 14; ++i)
        ASSERT_TRUE(board.AddLogRecord(Record(i, sim::LOG_DBG_INFO, std::string(240, 'x'))));
    QTest::mouseClick(Main().CmdShowErrors, Qt::LeftButton);
    const std::string text = LogsWindow()->RichTextBox1->toPlainText().toStdString();
    const std::string line = "\nError log memory used 35%";
    // Without this check a shorter text would make the unsigned subtraction below wrap around, and
    // substr would throw instead of failing the test.
    ASSERT_GT(text.size(), line.size());
    EXPECT_EQ(text.substr(text.size() - line.size()), line);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test that gives 0 or npos.
    EXPECT_EQ(text.rfind("\n 01/29 10:00:01, DBG_INFO\n------- xxx", 0), 0u) << text.substr(0, 60);
}

// A firmware date and whether the log window then reports the corruption instead of listing the
// records.
struct SCorruptCase {
    const char *szDate;
    bool bReportsCorrupt;
};

// Googletest finds this by its argument's type and prints the date for a failing case instead of
// the raw bytes.
void PrintTo(const SCorruptCase &c, std::ostream *pOut) { *pOut << c.szDate; }

class CorruptLogTest : public ErrorDisplaysTest, public ::testing::WithParamInterface<SCorruptCase> {};

TEST_P(CorruptLogTest, OnlyTheSecondReportCanSayTheLogMemoryIsCorrupt)
{
    sim::CSimBoard &board = ConnectBoard([](sim::CSimBoard &b) {
        b.SetFirmwareDate(GetParam().szDate);
        b.SetCorruptedLogMemory(true);
    });
    // There are records besides the corruption, so a window that does not report the corruption
    // has a known text to show.
    AddTwoRecords(board);
    QTest::mouseClick(Main().SelfTest, Qt::LeftButton);
    EXPECT_TRUE(Has(NewLog(), "Corrupted Log Memory"));
    // The self test names the corruption for every date, but "Error logs present" follows only
    // where the window would still list the records.
    EXPECT_EQ(Has(NewLog(), "Error logs present"), !GetParam().bReportsCorrupt);
    QTest::mouseClick(Main().CmdShowErrors, Qt::LeftButton);
    EXPECT_EQ(LogsWindow()->RichTextBox1->toPlainText().toStdString(),
              GetParam().bReportsCorrupt ? CORRUPT_TEXT : TWO_RECORDS_TEXT);
}

// The first two dates are neighbours and pin the change to 05-02-2007. The third is later but has
// a smaller month, so comparing the dates as month-first text would put it on the wrong side.
INSTANTIATE_TEST_SUITE_P(Firmware, CorruptLogTest,
                         ::testing::Values(SCorruptCase{"05-01-2007", false}, SCorruptCase{"05-02-2007", true},
                                           SCorruptCase{"01-29-2008", true}));

TEST_F(ErrorDisplaysTest, ClearErrorLogsAsksFirstThenClearsTheBoardsLog)
{
    sim::CSimBoard &board = ConnectBoard();
    AddTwoRecords(board);
    QTest::mouseClick(Main().CmdShowErrors, Qt::LeftButton);
    demo::CFrmShowErrorLogs &logs = *LogsWindow();

    // The answer must be queued before the click, because the question is asked and answered while
    // the click is being handled.
    m_dialogs.m_answers.push_back(demo::MsgAnswer::No);
    QTest::mouseClick(logs.CmdClearErrorLogs, Qt::LeftButton);
    EXPECT_EQ(m_dialogs.m_vShown, std::vector<std::string>{"Are you sure you want to clear error logs ?"});
    EXPECT_EQ(logs.RichTextBox1->toPlainText().toStdString(), TWO_RECORDS_TEXT);
    // A clear command sent by mistake gets time to reach the board here; counting at once could
    // pass too early.
    RoundTrip();
    EXPECT_EQ(board.LogRecords().size(), 3u);

    m_dialogs.m_answers.push_back(demo::MsgAnswer::Yes);
    QTest::mouseClick(logs.CmdClearErrorLogs, Qt::LeftButton);
    EXPECT_EQ(m_dialogs.m_vShown.back(), "All error logs cleared");
    EXPECT_EQ(logs.RichTextBox1->toPlainText(), "");
    // The window is emptied at once, but the board handles the command on its own time, so its log
    // has to be waited for.
    EXPECT_TRUE(WaitFor([&] { return board.LogRecords().empty(); }));

    // A board that cannot be reached changes nothing and says nothing.
    AddTwoRecords(board);
    // The window reads the new records while the connection still stands. The reference taken
    // earlier is used again, so the test relies on the same window object being reused.
    QTest::mouseClick(Main().CmdShowErrors, Qt::LeftButton);
    Drv().Pub_CloseConnection(&App().ShownObj());
    // Earlier messages are dropped so that the comparison below proves the question was the only
    // one this time.
    m_dialogs.m_vShown.clear();
    m_dialogs.m_answers.push_back(demo::MsgAnswer::Yes);
    QTest::mouseClick(logs.CmdClearErrorLogs, Qt::LeftButton);
    EXPECT_EQ(m_dialogs.m_vShown, std::vector<std::string>{"Are you sure you want to clear error logs ?"});
    EXPECT_EQ(logs.RichTextBox1->toPlainText().toStdString(), TWO_RECORDS_TEXT);
    EXPECT_EQ(board.LogRecords().size(), 3u);
}

TEST_F(ErrorDisplaysTest, ExpandedErrorLoggingSwitchesTheBoardsLog)
{
    // Logging starts switched off, so the first click has to cause a visible change on the board.
    sim::CSimBoard &board = ConnectBoard([](sim::CSimBoard &b) { b.SetLogEnabled(false); });
    Main().chkErrorLog->click();
    EXPECT_TRUE(WaitFor([&] { return board.LogEnabled(); }));
    Main().chkErrorLog->click();
    EXPECT_TRUE(WaitFor([&] { return !board.LogEnabled(); }));
    EXPECT_TRUE(m_dialogs.m_vShown.empty());

    // Failures are said in a message box; the box keeps the operator's choice.
    Drv().Pub_CloseConnection(&App().ShownObj());
    Main().chkErrorLog->click();
    EXPECT_EQ(m_dialogs.m_vShown, std::vector<std::string>{"Failed to enable error logging"});
    EXPECT_TRUE(Main().chkErrorLog->isChecked());
    Main().chkErrorLog->click();
    EXPECT_EQ(m_dialogs.m_vShown.back(), "Failed to disable error logging");
    EXPECT_FALSE(Main().chkErrorLog->isChecked());
}

TEST_F(ErrorDisplaysTest, SwitchingToABoardWithExpandedLoggingTicksTheBoxWithoutSending)
{
    AddBoard("127.0.0.1");
    sim::CSimBoard &second = AddBoard("127.0.0.2");
    Start();
    // The signal is emitted by hand because setting a combo box's index from code does not emit
    // activated.
    emit Main().CmbIPAddrEdit->activated(1);
    ConnectShown("127.0.0.2");
    ASSERT_EQ(Main().Connect->text(), "&Disconnect");
    Main().chkErrorLog->click();
    // The frame must have arrived before the list of received frames is cleared below, or it could
    // come in late and be counted as sent by the switch.
    ASSERT_TRUE(WaitFor([&] { return FramesOf(second, 0x96) == 1; }));

    emit Main().CmbIPAddrEdit->activated(0);
    EXPECT_FALSE(Main().chkErrorLog->isChecked()) << "slot 0 is not connected";
    // From here on the board's list holds only what switching back to it causes, which must be
    // neither of the two logging frames.
    second.ClearReceived();
    emit Main().CmbIPAddrEdit->activated(1);
    EXPECT_TRUE(Main().chkErrorLog->isChecked());
    MarkLog();
    RoundTrip();
    EXPECT_EQ(FramesOf(second, 0x96) + FramesOf(second, 0x97), 0u);
    EXPECT_TRUE(m_dialogs.m_vShown.empty());
}

} // namespace
} // namespace demotest
