// The main window against the real driver and simulated boards.
#include "DemoFixture.h"

#include "app/DriverBinding.h"
#include "windows/FrmGraph.h"
#include "windows/FrmGraphChanSet.h"
#include "windows/SimpleWindows.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTime>
#include <QTimer>

#include <sys/stat.h>

namespace demotest {
namespace {

using demo::App;
using demo::Drv;

bool Has(const std::vector<std::string> &lines, const std::string &text)
{
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

class MainWindowTest : public CDemoFixture {};

TEST_F(MainWindowTest, FirstStartWithoutFilesListsEightEmptySlotsInTheEventThreadTimerMethod)
{
    Start();
    EXPECT_EQ(Main().ScanAcquisitionMethod->text(), "EventThread-Timer");
    // Polling is allowed, but nothing scans: no 10 ms tick.
    EXPECT_TRUE(Main().PollingAllowed());
    EXPECT_FALSE(Main().Timer1->isActive());
    EXPECT_TRUE(Main().Timer2->isActive());
    // The clock shows the time from the start, before its first tick.
    const QString shown = Main().ClockLabel->text();
    const QTime now = QTime::currentTime();
    EXPECT_TRUE(shown == now.toString("HH:mm:ss") || shown == now.addSecs(-1).toString("HH:mm:ss")) << shown.toStdString();
    EXPECT_FALSE(Main().TmEndScan->isActive());
    ASSERT_EQ(Main().CmbIPAddrEdit->count(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Main().CmbIPAddrEdit->itemText(i), QString("%1= ").arg(i));
    EXPECT_EQ(Main().windowTitle(), "0= ");
    EXPECT_EQ(Main().Connect->text(), "&Connect");
    // No settings file: both priorities are 0, and the event thread's is ticked.
    EXPECT_TRUE(Main().m_pMenuThreadPriority->isEnabled());
    EXPECT_TRUE(Main().m_pActPriority[0]->isChecked());
    EXPECT_EQ(App().pFrmViewAllVorlas->m_pVorlaID[3]->text(), "3= ");
    EXPECT_EQ(App().SettingsFilePath, (m_folder / "Ravix.cfg").string());
    EXPECT_EQ(App().DriverFolder, m_folder.string() + "/");
}

// A settings file with two values that cannot be used, and a FIFO where
// "Callback.cfg" should be: start-up neither waits nor loses the other
// settings, and says once, in the event log and on standard error, what it
// could not use; the file written at exit keeps every other line.
TEST_F(MainWindowTest, FilesThatCannotBeUsedAreSaidOnceAndCostNothingElse)
{
    demo::AppSettings given;
    for (int slot = 0; slot < 8; ++slot)
        given.Boards[slot].IPAddress = "10.0.0." + std::to_string(slot + 1);
    given.EventThreadPriority = 3;
    given.ExtraCfgLines = {"DEBUG = 0"};
    const std::string szGiven = demo::WriteSettingsText(given);
    std::string szFile = szGiven;
    const auto replaceLine = [&](int nLine, const std::string &line) {
        std::size_t nStart = 0;
        for (int i = 1; i < nLine; ++i)
            nStart = szFile.find("\r\n", nStart) + 2;
        szFile.replace(nStart, szFile.find("\r\n", nStart) - nStart, line);
    };
    replaceLine(5, "Scan Avg   : -4");
    replaceLine(192 + 14, "Scan Rate  : NaN");
    WriteFile("Ravix.cfg", szFile);
    ASSERT_EQ(::mkfifo((m_folder / "Callback.cfg").c_str(), 0600), 0);

    ::testing::internal::CaptureStderr();
    Start();
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string cfgPath = (m_folder / "Ravix.cfg").string();
    const std::string fifoMessage = "Could not read " + (m_folder / "Callback.cfg").string() +
                                    ": it is not a regular file; the program goes on as if it were absent";
    const std::string settingsMessage =
        "Could not use lines 5 and 206 of " + cfgPath +
        ": the value is no number or lies outside what the setting allows, so the setting keeps its start value (or "
        "its nearest allowed value)";
    EXPECT_EQ(err, "ravix-demo: " + fifoMessage + "\nravix-demo: " + settingsMessage + "\n");
    const std::vector<std::string> log = LogTexts();
    EXPECT_EQ(std::count(log.begin(), log.end(), fifoMessage), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), settingsMessage), 1);
    EXPECT_EQ(Main().ScanAcquisitionMethod->text(), "EventThread-Timer");
    EXPECT_EQ(Main().CmbIPAddrEdit->itemText(7), "7= 10.0.0.8");
    EXPECT_TRUE(Main().m_pActPriority[3]->isChecked());

    demo::CloseAllAndExit();
    EXPECT_EQ(ReadFile("Ravix.cfg"), szGiven);
}

struct SMethodCase {
    const char *szFile;
    const char *szLabel;
    bool bPolls;
    bool bMenu;
};

class MethodTest : public CDemoFixture, public ::testing::WithParamInterface<SMethodCase> {};

TEST_P(MethodTest, CallbackCfgChoosesTheMethod)
{
    WriteFile("Callback.cfg", GetParam().szFile);
    Start();
    EXPECT_EQ(Main().ScanAcquisitionMethod->text(), GetParam().szLabel);
    EXPECT_EQ(Main().PollingAllowed(), GetParam().bPolls);
    EXPECT_FALSE(Main().Timer1->isActive());
    EXPECT_EQ(Main().m_pMenuThreadPriority->isEnabled(), GetParam().bMenu);
}

INSTANTIATE_TEST_SUITE_P(Files, MethodTest,
                         ::testing::Values(SMethodCase{"//EVENT_THREAD\r\n", "Callback", false, false},
                                           SMethodCase{"EVENT_THREAD\r\n", "EvenThread-Callback", false, true},
                                           SMethodCase{"event_thread, no_callback\r\n", "EventThread-Timer", true, true},
                                           SMethodCase{"NO_CALLBACK // polled\r\n", "Timer", true, true}),
                         [](const auto &param) {
                             std::string name = param.param.szLabel;
                             std::erase(name, '-');
                             return name;
                         });

// In the callback methods nothing polls: scan data reach the records only
// through the driver's callback, dispatched from Qt's event loop on the
// window thread, which hands each delivery on (and clears its flag).
class CallbackMethodTest : public CDemoFixture, public ::testing::WithParamInterface<const char *> {};

TEST_P(CallbackMethodTest, ScanDataArriveThroughTheCallbackOnTheWindowThread)
{
    AddBoard("127.0.0.1");
    WriteFile("Callback.cfg", GetParam());
    Start();
    ASSERT_FALSE(Main().Timer1->isActive());
    ASSERT_TRUE(ConnectSlot(0, "127.0.0.1"));
    SSCAN_OBJ &o = App().ShownObj();
    Drv().Pub_ResetScanDataObj(&o, 0x87, 0, 1, 100.0);
    ASSERT_EQ(Drv().Pub_StartScan(&o, 0x87, 0), 0);
    EXPECT_TRUE(WaitFor([&] { return o.ulScansCompleted >= 20; }));
    EXPECT_TRUE(WaitFor([&] { return o.bNewData == 0; }));
    while (Drv().Pub_EndScan(&o) == PENDING) {
    }
}

INSTANTIATE_TEST_SUITE_P(Methods, CallbackMethodTest, ::testing::Values("", "EVENT_THREAD\r\n"),
                         [](const auto &param) { return std::string(*param.param ? "EventThread" : "Callback"); });

TEST_F(MainWindowTest, HighestInTheTimerMethodGoesToThePollThreadAndTicksOnlyItself)
{
    WriteFile("Callback.cfg", "NO_CALLBACK\r\n");
    Start();
    Main().m_pActPriority[5]->trigger();
    EXPECT_EQ(App().Settings.PollThreadPriority, 5);
    EXPECT_EQ(App().Settings.EventThreadPriority, 0);
    for (int level = 0; level < 6; ++level)
        EXPECT_EQ(Main().m_pActPriority[level]->isChecked(), level == 5) << level;
    EXPECT_EQ(Main().m_pActPriority[5]->text(), "Highest");
}

TEST_F(MainWindowTest, ConnectLogsInitsAndReadsTheNetworkSettingsThenDisconnects)
{
    sim::CSimBoard &board = AddBoard("127.0.0.1");
    sim::SNetSettings net;
    net.ulMask = 0xFFFF0000;
    board.SetNetSettings(net);
    Start();
    ASSERT_TRUE(ConnectSlot(0, "127.0.0.1"));
    const std::vector<std::string> texts = LogTexts();
    ASSERT_EQ(texts.size(), 6u);
    EXPECT_EQ(texts[0], "Connecting.....Please wait");
    EXPECT_EQ(texts[1], "Connect to 127.0.0.1 >> OK");
    EXPECT_EQ(texts[2].rfind("Set Rate >>", 0), 0u) << texts[2];
    EXPECT_EQ(texts[3].rfind("OfCal >>", 0), 0u) << texts[3];
    EXPECT_EQ(texts[4].rfind("FsCal >>", 0), 0u) << texts[4];
    EXPECT_EQ(texts[5], "Set channel >>0");
    EXPECT_EQ(App().Board(0).SubnetMask, "255.255.0.0");
    EXPECT_EQ(App().Board(0).IPAddress, "127.0.0.1");
    EXPECT_EQ(Main().CmbIPAddrEdit->itemText(0), "0= 127.0.0.1");
    EXPECT_EQ(Main().windowTitle(), "0= 127.0.0.1");
    // Every line starts with the time of day.
    EXPECT_TRUE(QString::fromStdString(LogLines()[0]).contains(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d ")));

    QTest::mouseClick(Main().Connect, Qt::LeftButton);
    EXPECT_EQ(Main().Connect->text(), "&Connect");
    EXPECT_EQ(LogTexts().back(), "Disconnect 127.0.0.1");
    EXPECT_FALSE(App().Board(0).Connected);
    EXPECT_EQ(App().ScanObjTable[0].bScanStopped, 1);
}

TEST_F(MainWindowTest, AFailedConnectionIsLoggedAndTheSlotStaysUnconnected)
{
    sim::CSimBoard &board = AddBoard("127.0.0.1");
    Start();
    board.Stop();
    // The driver tries for its 30 s; its idle hook keeps the window's clock going meanwhile.
    QSignalSpy clockTicks(Main().Timer2, &QTimer::timeout);
    ConnectShown("127.0.0.1");
    EXPECT_GE(clockTicks.count(), 10);
    ASSERT_TRUE(Has(LogTexts(), "Connect to 127.0.0.1 >> Failed"));
    EXPECT_EQ(Main().Connect->text(), "&Connect");
    EXPECT_TRUE(Main().Connect->isEnabled());
    EXPECT_FALSE(App().Board(0).Connected);
}

TEST_F(MainWindowTest, AnAddressOfZerosIsAnInvalidIP)
{
    Start();
    ConnectShown("0.0.0.0");
    ASSERT_EQ(m_dialogs.m_vShown.size(), 1u);
    EXPECT_EQ(m_dialogs.m_vShown[0], "Invalid IP");
    EXPECT_TRUE(LogLines().empty());
    EXPECT_TRUE(Main().Connect->isEnabled());
}

TEST_F(MainWindowTest, EnterNormalisesTheTypedAddressIntoTheSlotsEntry)
{
    Start();
    QComboBox *pList = Main().CmbIPAddrEdit;
    emit pList->activated(2);
    pList->setEditText("10. 0. 0 .5");
    QTest::keyClick(pList->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(pList->itemText(2), "2= 10.0.0.5");
    EXPECT_EQ(Main().IP, "10.0.0.5");
    EXPECT_EQ(pList->currentIndex(), 2);
}

TEST_F(MainWindowTest, AddressEntryRules)
{
    AddBoard("127.0.0.1");
    WriteFile("Ravix.cfg", "IP Address : 10.9.9.9\r\nIP Address : \r\nIP Address : \r\nIP Address : 3.3.3.3\r\n");
    Start();
    QComboBox *pList = Main().CmbIPAddrEdit;
    QLineEdit *pEdit = pList->lineEdit();

    // What is typed is taken as typed: "3" is not completed to slot 3's entry.
    pList->setFocus();
    pEdit->selectAll();
    QTest::keyClicks(pEdit, "3");
    QTest::keyClick(pEdit, Qt::Key_Return);
    EXPECT_EQ(pList->itemText(0), "0= 3.0.0.0");

    // "n= address" takes the address after the equals sign.
    pEdit->selectAll();
    QTest::keyClicks(pEdit, "0= 10.1.2");
    QTest::keyClick(pEdit, Qt::Key_Return);
    EXPECT_EQ(pList->itemText(0), "0= 10.1.2.0");

    // Connected: Enter puts the entry back, and editing it disconnects.
    ASSERT_TRUE(ConnectSlot(0, "127.0.0.1"));
    pEdit->selectAll();
    QTest::keyClicks(pEdit, "9.9");
    QTest::keyClick(pEdit, Qt::Key_Return);
    EXPECT_EQ(Main().Connect->text(), "&Connect");
    EXPECT_EQ(LogTexts().back(), "Disconnect 127.0.0.1");
    ASSERT_TRUE(ConnectSlot(0, "127.0.0.1"));
    pEdit->setText("junk");
    QTest::keyClick(pEdit, Qt::Key_Return);
    EXPECT_EQ(pEdit->text(), "0= 127.0.0.1");
    EXPECT_EQ(Main().Connect->text(), "&Disconnect");
}

TEST_F(MainWindowTest, SwitchingSlotsKeepsEachSlotsLogAndConnection)
{
    AddBoard("127.0.0.1");
    AddBoard("127.0.0.2");
    Start();
    ASSERT_TRUE(ConnectSlot(0, "127.0.0.1"));
    const std::vector<std::string> slot0Log = LogLines();

    emit Main().CmbIPAddrEdit->activated(1);
    EXPECT_EQ(App().CurrentBoard, 1);
    EXPECT_TRUE(LogLines().empty());
    EXPECT_EQ(Main().Connect->text(), "&Connect");
    EXPECT_FALSE(Main().BtnScan->isEnabled());
    EXPECT_TRUE(App().pFrmViewAllVorlas->m_pVorlaShowDetail[1]->isChecked());
    EXPECT_FALSE(App().pFrmViewAllVorlas->m_pVorlaShowDetail[0]->isChecked());
    ASSERT_TRUE(ConnectSlot(1, "127.0.0.2"));

    emit Main().CmbIPAddrEdit->activated(0);
    EXPECT_EQ(App().CurrentBoard, 0);
    EXPECT_EQ(LogLines(), slot0Log);
    EXPECT_EQ(Main().Connect->text(), "&Disconnect");
    EXPECT_EQ(Main().windowTitle(), "0= 127.0.0.1");
    EXPECT_TRUE(Main().BtnScan->isEnabled());
}

TEST_F(MainWindowTest, ALostLinkIsNoticedWithinFiveSecondsOnTheShownSlotAndAnother)
{
    sim::CSimBoard &a = AddBoard("127.0.0.1");
    sim::CSimBoard &b = AddBoard("127.0.0.2");
    Start();
    ASSERT_TRUE(ConnectSlot(0, "127.0.0.1"));
    ASSERT_TRUE(ConnectSlot(1, "127.0.0.2"));

    a.Stop();
    b.Stop();
    ASSERT_TRUE(WaitFor([&] { return Has(LogTexts(), "Got Disconnected"); }, 7000));
    EXPECT_EQ(LogTexts().back(), "Disconnect 127.0.0.2");
    EXPECT_EQ(Main().Connect->text(), "&Connect");
    ASSERT_TRUE(WaitFor([&] { return !App().Board(0).Connected; }, 7000));
    const std::string &other = App().Board(0).EventLogText;
    EXPECT_TRUE(QString::fromStdString(other).contains(QRegularExpression("\\n\\d\\d:\\d\\d:\\d\\d Got Disconnected\\n$")))
        << other;

    emit Main().CmbIPAddrEdit->activated(0);
    EXPECT_EQ(LogTexts().back(), "Got Disconnected");
    EXPECT_EQ(Main().Connect->text(), "&Connect");
}

TEST_F(MainWindowTest, ControlsFollowTheStateOfTheShownSlot)
{
    AddBoard("127.0.0.1");
    Start();
    demo::CMainWindow &m = Main();
    const std::vector<QWidget *> idleOnly = {m.BtnSignOn, m.BtnSysCal, m.SndRateBtn, m.BtnGetConv, m.SelfTest,
                                             m.UpdateRTC, m.cfgVorla, m.CmdTestPins, m.CmdShowErrors,
                                             m.chkErrorLog, m.ComboRate, m.ComboAvg, m.OptSingleChan,
                                             m.OptMultiChan, m.CheckDoLogFile, m.ChkTrigScan, m.cmdTrigScanSetup,
                                             m.CmdDiff};
    const std::vector<QWidget *> whileConnected = {m.BtnSendChan, m.BtnSendDigout, m.ResetMaxMinBtn};
    auto expectState = [&](bool bConnected, bool bScanning, const char *szState) {
        EXPECT_EQ(m.BtnScan->isEnabled(), bConnected) << szState;
        for (QWidget *p : idleOnly)
            EXPECT_EQ(p->isEnabled(), bConnected && !bScanning) << szState << " " << p->objectName().toStdString();
        for (QWidget *p : whileConnected)
            EXPECT_EQ(p->isEnabled(), bConnected) << szState << " " << p->objectName().toStdString();
        EXPECT_EQ(m.ShowGraphic->isEnabled(), bScanning) << szState;
        EXPECT_TRUE(m.Connect->isEnabled() && m.CmbIPAddrEdit->isEnabled() && m.btnExit->isEnabled()) << szState;
    };
    expectState(false, false, "not connected");

    ASSERT_TRUE(ConnectSlot(0, "127.0.0.1"));
    expectState(true, false, "connected");
    EXPECT_EQ(m.BtnScan->text(), "Start Scan");
    // Multi-channel options only with "Multi Chan".
    EXPECT_FALSE(m.ComboScanArg->isEnabled());
    QTest::mouseClick(m.OptMultiChan, Qt::LeftButton);
    EXPECT_TRUE(m.ComboScanArg->isEnabled() && m.CheckCalScan->isEnabled() && m.ChkExtScan->isEnabled());

    // A scan started underneath the window shows as scanning at the next rebuild.
    SSCAN_OBJ &o = App().ShownObj();
    Drv().Pub_ResetScanDataObj(&o, 0x87, 0, 1, 100.0);
    ASSERT_EQ(Drv().Pub_StartScan(&o, 0x87, 0), 0);
    m.ShowBoardView();
    expectState(true, true, "scanning");
    EXPECT_EQ(m.BtnScan->text(), "Stop Scan");
    while (Drv().Pub_EndScan(&o) == PENDING) {
    }
}

TEST_F(MainWindowTest, AMultiChannelScanShowsTheDriversScanRate)
{
    AddBoard("127.0.0.1");
    Start();
    ASSERT_TRUE(ConnectSlot(0, "127.0.0.1"));
    SSCAN_OBJ &o = App().ShownObj();
    Drv().Pub_ResetScanDataObj(&o, 0x88, 3, 1, 1000.0);
    ASSERT_EQ(Drv().Pub_StartScan(&o, 0x88, 3), 0);
    App().Shown().ScanType = demo::SCAN_MULTI;
    Main().ShowBoardView();
    EXPECT_EQ(Main().TxtScanRate->text(), "66.6666666666667");
    while (Drv().Pub_EndScan(&o) == PENDING) {
    }
    Main().ShowBoardView();
    EXPECT_EQ(Main().TxtScanRate->text(), "");
}

TEST_F(MainWindowTest, ExitAsksWhileBoardsScanThenClosesAllAndWritesTheSettings)
{
    AddBoard("127.0.0.1");
    AddBoard("127.0.0.2");
    WriteFile("Ravix.cfg", "DEBUG = 0\r\n");
    Start();
    ASSERT_TRUE(ConnectSlot(0, "127.0.0.1"));
    ASSERT_TRUE(ConnectSlot(1, "127.0.0.2"));
    for (int slot : {0, 1}) {
        SSCAN_OBJ &o = App().ScanObjTable[slot];
        Drv().Pub_ResetScanDataObj(&o, 0x87, 0, 1, 100.0);
        ASSERT_EQ(Drv().Pub_StartScan(&o, 0x87, 0), 0);
    }

    m_dialogs.m_answers.push_back(demo::MsgAnswer::No);
    Main().close();
    ASSERT_EQ(m_dialogs.m_vShown.size(), 1u);
    EXPECT_EQ(m_dialogs.m_vShown[0], "127.0.0.1, 127.0.0.2,  still scanning. Do you still want to exit ?");
    EXPECT_TRUE(Main().isVisible());
    EXPECT_TRUE(App().bDriverLoaded);

    m_dialogs.m_answers.push_back(demo::MsgAnswer::Yes);
    QTest::mouseClick(Main().btnExit, Qt::LeftButton);
    EXPECT_FALSE(App().bDriverLoaded);
    EXPECT_FALSE(Main().isVisible());
    EXPECT_EQ(LogTexts().back(), "WAIT.....CLOSING ALL CONNECTIONS");
    for (auto &pBoard : m_boards) {
        EXPECT_TRUE(pBoard->WaitForDisconnect(2000));
        EXPECT_FALSE(pBoard->Scanning());
    }
    const std::string saved = ReadFile("Ravix.cfg");
    EXPECT_EQ(saved.rfind("IP Address : 127.0.0.1\r\n", 0), 0u);
    EXPECT_NE(saved.find("IP Address : 127.0.0.2\r\n"), std::string::npos);
    // A file without board blocks is not read, so its lone driver line is not kept.
    EXPECT_EQ(saved.find("DEBUG"), std::string::npos);
    EXPECT_TRUE(saved.ends_with("GRAPH_BKG_COLOR:255\r\n"));
}

TEST_F(MainWindowTest, TheMenusExitClosesWithoutAsking)
{
    AddBoard("127.0.0.1");
    Start();
    ASSERT_TRUE(ConnectSlot(0, "127.0.0.1"));
    SSCAN_OBJ &o = App().ShownObj();
    Drv().Pub_ResetScanDataObj(&o, 0x87, 0, 1, 100.0);
    ASSERT_EQ(Drv().Pub_StartScan(&o, 0x87, 0), 0);
    Main().m_pActExit->trigger();
    EXPECT_TRUE(m_dialogs.m_vShown.empty());
    EXPECT_FALSE(App().bDriverLoaded);
    EXPECT_TRUE(m_boards[0]->WaitForDisconnect(2000));
}

TEST_F(MainWindowTest, SettingsThatCannotBeWrittenAreReportedWithThePathAndTheReason)
{
    std::filesystem::create_directory(m_folder / "Ravix.cfg");
    Start();
    demo::CloseAllAndExit();
    ASSERT_EQ(m_dialogs.m_vShown.size(), 1u);
    EXPECT_NE(m_dialogs.m_vShown[0].find((m_folder / "Ravix.cfg").string() + ": Is a directory"), std::string::npos)
        << m_dialogs.m_vShown[0];
}

// The controls Tab reaches from the first, in order, until it comes round.
std::vector<std::string> TabStops(QWidget *pWindow, Qt::Key key)
{
    std::vector<std::string> stops;
    pWindow->activateWindow();
    if (!QTest::qWaitForWindowActive(pWindow))
        return stops;
    QWidget *pFirst = pWindow->nextInFocusChain();
    while (pFirst != pWindow && !(pFirst->isEnabled() && pFirst->isVisible() && (pFirst->focusPolicy() & Qt::TabFocus)))
        pFirst = pFirst->nextInFocusChain();
    pFirst->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 200; ++i) {
        QWidget *pFocus = QApplication::focusWidget();
        if (!pFocus)
            break;
        std::string name = pFocus->objectName().toStdString();
        if (!stops.empty() && name == stops.front())
            break;
        stops.push_back(name);
        QTest::keyClick(pFocus, key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
    }
    return stops;
}

TEST_F(MainWindowTest, TabAndShiftTabReachEveryEnabledControlInReadingOrder)
{
    AddBoard("127.0.0.1");
    Start();
    ASSERT_TRUE(ConnectSlot(0, "127.0.0.1"));
    // Connected, a single-channel scan chosen: the multi-channel options and
    // the controls of a running scan are disabled; of the two option buttons
    // the chosen one is the stop (the arrow keys move between them).
    const std::vector<std::string> expected = {
        "SelfTest", "UpdateRTC", "cfgVorla", "CmbIPAddrEdit", "Connect", "EvtLogWnd",
        "EditVoltage", "EffBitEdit", "MinReading", "MaxReading", "ResetMaxMinBtn",
        "BtnSignOn", "BtnSysCal", "BtnScan", "BtnGetConv", "ChanSel", "BtnSendChan", "EditDigout", "BtnSendDigout",
        "EditDigin", "ComboRate", "SndRateBtn", "TxtScanRate",
        "OptSingleChan", "ChkTrigScan", "cmdTrigScanSetup", "ComboAvg",
        "txtScansCompleted", "CheckDoLogFile", "TxtScanError", "CmdShowErrors", "chkErrorLog", "CmdTestPins",
        "CmdDiff", "btnExit"};
    EXPECT_EQ(TabStops(&Main(), Qt::Key_Tab), expected);
    std::vector<std::string> backwards = TabStops(&Main(), Qt::Key_Backtab);
    ASSERT_FALSE(backwards.empty());
    std::reverse(backwards.begin() + 1, backwards.end());
    EXPECT_EQ(backwards, expected);
}

TEST_F(MainWindowTest, EscapeClosesTheWindowsWithoutACloseButton)
{
    AddBoard("127.0.0.1");
    Start();
    ASSERT_TRUE(ConnectSlot(0, "127.0.0.1"));
    auto pressEscape = [](QWidget *pWindow) {
        pWindow->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(pWindow)) << pWindow->objectName().toStdString();
        QWidget *pFocus = QApplication::focusWidget() ? QApplication::focusWidget() : pWindow;
        QTest::keyClick(pFocus, Qt::Key_Escape);
    };

    QTest::mouseClick(Main().CmdShowErrors, Qt::LeftButton);
    auto *pLogs = Main().findChild<QWidget *>("frmShowErrorLogs");
    ASSERT_TRUE(pLogs && pLogs->isVisible());
    pLogs->findChild<QWidget *>("RichTextBox1")->setFocus();
    pressEscape(pLogs);
    EXPECT_FALSE(pLogs->isVisible());

    QWidget *pReadings = App().pFrmScanData;
    pReadings->show();
    pressEscape(pReadings);
    EXPECT_FALSE(pReadings->isVisible());

    QPointer<QWidget> pChanSet = new demo::CFrmGraphChanSet(App().pFrmGraph);
    pChanSet->show();
    pressEscape(pChanSet);
    EXPECT_TRUE(!pChanSet || !pChanSet->isVisible());

    // Any other key leaves it open.
    pReadings->show();
    QTest::keyClick(pReadings, Qt::Key_A);
    EXPECT_TRUE(pReadings->isVisible());
}

} // namespace
} // namespace demotest
