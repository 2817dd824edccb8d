// Scripts against the real program: its windows, the driver and a simulated board.
#include "DemoFixture.h"

#include "script/ControlList.h"
#include "script/ScriptParser.h"
#include "script/ScriptRunner.h"

#include <QApplication>
#include <QRegularExpression>

#include <sstream>

namespace demotest {
namespace {

// Runs script texts against the program's main window, on a fixture that can add a simulated
// board, and checks the exit status, the runner's output and the state left behind. A script test
// calls Start first, then RunScript, which parses the text, hands the steps to a script runner and
// waits for it to finish. The runner writes to m_out, which the test searches afterwards. The last
// test runs no script but lists the controls and compares the window count before and after.
class ScriptEndToEndTest : public CDemoFixture {
protected:
    // Runs the script to its end; the status it ends the program with.
    int RunScript(const std::string &text)
    {
        demo::Script parse = demo::ParseScript(text);
        EXPECT_TRUE(parse.Errors.empty());
        // Stays -1 when the runner ends without calling the exit callback, so that case cannot
        // pass for status 0 or 1.
        int nStatus = -1;
        // The status is stored before the shutdown starts. The shutdown is skipped when the driver
        // is no longer loaded, so a quit that has already unloaded it does not run it twice.
        auto exitProgram = [&nStatus](int n) {
            nStatus = n;
            if (demo::App().bDriverLoaded)
                demo::CloseAllAndExit(n);
        };
        // The callback holds a reference to nStatus, so it must be called before this method
        // returns; the wait below provides for that.
        demo::CScriptRunner runner(parse.Steps, &Main(), m_out, exitProgram);
        runner.Start();
        EXPECT_TRUE(WaitFor([&] { return runner.Finished(); }, 30000)) << m_out.str();
        return nStatus;
    }

    std::ostringstream m_out;
};

TEST_F(ScriptEndToEndTest, ConnectPrintAndQuit)
{
    AddBoard("127.0.0.1");
    Start();
    EXPECT_EQ(RunScript("type CmbIPAddrEdit \"127.0.0.1\"\n"
                        "click \"Connect\"   # one slot, one board; by its caption\n"
                        "wait Connect \"&Disconnect\" 20\n"
                        "expect frmMain.ScanAcquisitionMethod \"EventThread-Timer\"\n"
                        "print BtnScan\n"
                        "quit\n"),
              0)
        << m_out.str();
    const std::string out = m_out.str();
    EXPECT_NE(out.find("click \"Connect\"\nok\n"), std::string::npos) << out;
    EXPECT_NE(out.find("BtnScan: Start Scan\n"), std::string::npos) << out;
    EXPECT_FALSE(demo::App().bDriverLoaded);
    // rfind with position 0 yields 0 just when the file begins with this text, so the address must
    // be its first line.
    EXPECT_EQ(ReadFile("Ravix.cfg").rfind("IP Address : 127.0.0.1\r\n", 0), 0u);
}

TEST_F(ScriptEndToEndTest, AFailingExpectFailsTheRun)
{
    Start();
    // The failed expect sets status 1 although print and quit still run after it.
    EXPECT_EQ(RunScript("expect ScanAcquisitionMethod \"Timer\"\nprint BtnScan\nquit\n"), 1);
    const std::string out = m_out.str();
    EXPECT_NE(out.find("expect ScanAcquisitionMethod \"Timer\"\nFAIL: "), std::string::npos) << out;
    EXPECT_NE(out.find("BtnScan: Start Scan [disabled]\n"), std::string::npos) << out;
}

TEST_F(ScriptEndToEndTest, AnUnansweredMessageBoxFailsItsStepAndAnAnsweredOneDoesNot)
{
    Start();
    // The two clicks open the same box: the first fails for want of an answer, the second passes,
    // and the status stays 1.
    EXPECT_EQ(RunScript("click Connect\nanswer ok\nclick Connect\nquit\n"), 1);
    const std::string out = m_out.str();
    EXPECT_NE(out.find("Invalid IP"), std::string::npos) << out;
    EXPECT_NE(out.find("click Connect\nmessage box (no answer queued, dismissed with ok): Invalid IP\nFAIL"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("answer ok\nok\nclick Connect\nmessage box (answered ok): Invalid IP\nok\n"),
              std::string::npos)
        << out;
}

TEST_F(ScriptEndToEndTest, TheControlListNamesEveryWindowsControlsAndLeavesNoWindowBehind)
{
    Start();
    const qsizetype nWindows = QApplication::topLevelWidgets().size();
    std::ostringstream out;
    demo::ListControls(out, demo::MakeOnDemandWindows());
    const QString text = QString::fromStdString(out.str());
    EXPECT_TRUE(text.startsWith("Controls a script can name")) << out.str();
    EXPECT_TRUE(text.contains("\n\nfrmMain \"0= \" (shown)\n")) << out.str();
    // These are regular expressions: " +" absorbs the column padding, and literal parentheses need
    // a backslash.
    for (const char *szLine : {"\n  BtnScan +button +\"Start Scan\" +disabled +visible\n",
                               "\n  Connect +button +\"Connect\" +enabled +visible\n",
                               "\n  Command1 +button +\"P\" +enabled +hidden\n",
                               "\n  ComboRate +edit combo box +\"100\" +disabled +visible\n",
                               "\n  menu \"File\": \"Show All Vorlas\", \"Exit\"\n",
                               "\n\nfrmGraph \"Graph\" \\(not shown\\)\n",
                               "\n\nCfgVorlaDlg \"Configuration Dialog\" \\(opened on demand\\)\n",
                               "\n\nfrmGraphChanSet \"Select Channels To Plot\" \\(opened on demand\\)\n"})
        EXPECT_TRUE(text.contains(QRegularExpression(szLine))) << szLine << "\n" << out.str();
    // The menus are listed with their menu bar, not as windows.
    EXPECT_FALSE(text.contains("\nmnuFile")) << out.str();
    // The windows made for the listing are gone again.
    EXPECT_EQ(QApplication::topLevelWidgets().size(), nWindows);
}

} // namespace
} // namespace demotest
