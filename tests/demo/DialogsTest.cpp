// The network configuration dialog, the trigger setup, the all-boards window
// and the About box, against the real driver and a simulated board.
#include "CommandFixture.h"

#include "app/DriverBinding.h"
#include "windows/CfgVorlaDlg.h"
#include "windows/FrmTrigSetup.h"
#include "windows/SimpleWindows.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

namespace demotest {
namespace {

using demo::App;
using demo::Drv;

// Acts inside the modal window the next action opens: the window's own
// event loop runs the check, so the test goes on once fn has closed it.
class CInModal {
public:
    explicit CInModal(std::function<void(QWidget *)> fn) : m_fn(std::move(fn))
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget *pModal = QApplication::activeModalWidget();
            if (!pModal)
                return;
            m_timer.stop();
            m_bOpened = true;
            m_fn(pModal);
            if (pModal->isVisible()) {
                ADD_FAILURE() << "the modal window stayed open";
                pModal->close();
            }
        });
        m_timer.start();
    }
    bool m_bOpened = false;

private:
    std::function<void(QWidget *)> m_fn;
    QTimer m_timer;
};

const char *const DOWNLOAD_QUESTION =
    "You're about downloading new setting to Vorla\nit may cause Vorla stop working, Are you sure?";

void LoseFocus(QWidget *pBox)
{
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(pBox, &out);
}

class DialogsTest : public CCommandFixture {};

TEST_F(DialogsTest, TheConfigurationDialogShowsWhatTheBoardReports)
{
    ConnectBoard([](sim::CSimBoard &b) {
        b.SetMac({0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E});
        sim::SNetSettings net;
        net.ulIp = 0xC0A80105;
        net.ulMask = 0xFFFF0000;
        net.ulGateway = 0xC0A80101;
        net.bDhcpTimeout = 30;
        b.SetNetSettings(net);
        b.SetInputRange(7);
    });
    demo::CCfgVorlaDlg dialog(&Main());
    EXPECT_EQ(dialog.windowTitle(), "Configuration Dialog");
    ASSERT_TRUE(dialog.Load());
    EXPECT_EQ(dialog.MAC_Address->text(), "00:1A:2B:3C:4D:5E");
    EXPECT_FALSE(dialog.MAC_Address->isEnabled());
    EXPECT_EQ(dialog.IP_Address->text(), "192.168.1.5");
    EXPECT_EQ(dialog.Subnet_Mask->text(), "255.255.0.0");
    EXPECT_EQ(dialog.GateWay_IP->text(), "192.168.1.1");
    EXPECT_EQ(dialog.DHCP_TimeOut->text(), "30");
    EXPECT_EQ(dialog.CmbADRange->currentText(), "   2");
    EXPECT_EQ(App().ShownObj().bADRange, 7);
    EXPECT_TRUE(NewLog().empty());
}

TEST_F(DialogsTest, TheBoardsFullScaleSelectsTheListEntryAndItsRangeCode)
{
    sim::CSimBoard &board = ConnectBoard();
    // The board's range code, the entry its full scale selects, the code that entry stores.
    struct Case { uint8_t bBoardCode; const char *szEntry; uint8_t bStored; };
    const Case cases[] = {{5, "0.045", 5}, {3, "  0.1", 3}, {4, "  0.2", 4}, {2, "   1", 2},
                          {7, "   2", 7},  {1, "   5", 1},  {6, "   7", 6},  {0, "   5", 1}};
    for (const Case &c : cases) {
        board.SetInputRange(c.bBoardCode);
        App().ShownObj().bADRange = 99;
        demo::CCfgVorlaDlg dialog(&Main());
        ASSERT_TRUE(dialog.Load());
        EXPECT_EQ(dialog.CmbADRange->currentText(), c.szEntry) << int(c.bBoardCode);
        EXPECT_EQ(App().ShownObj().bADRange, c.bStored) << int(c.bBoardCode);
    }

    // A value outside the list, and a report without the line.
    board.SetSelfTestText("A/D Full scale: 3.3\n");
    demo::CCfgVorlaDlg other(&Main());
    ASSERT_TRUE(other.Load());
    EXPECT_EQ(other.CmbADRange->currentText(), "   5");
    EXPECT_EQ(App().ShownObj().bADRange, 1);
    board.SetSelfTestText("Vorla\n");
    App().ShownObj().bADRange = 99;
    demo::CCfgVorlaDlg bare(&Main());
    ASSERT_TRUE(bare.Load());
    EXPECT_EQ(bare.CmbADRange->currentIndex(), -1);
    EXPECT_EQ(App().ShownObj().bADRange, 99);
    for (QLineEdit *pBox : {bare.MAC_Address, bare.IP_Address, bare.Subnet_Mask, bare.GateWay_IP})
        EXPECT_EQ(pBox->text(), "xx.xx.xx.xx") << pBox->objectName().toStdString();
    EXPECT_EQ(bare.DHCP_TimeOut->text(), "");

    // Choosing an entry stores its code at once.
    emit bare.CmbADRange->activated(0);
    EXPECT_EQ(App().ShownObj().bADRange, 5);
}

TEST_F(DialogsTest, AddressBoxesAreNormalisedWhenTheyLoseTheFocus)
{
    ConnectBoard();
    demo::CCfgVorlaDlg dialog(&Main());
    ASSERT_TRUE(dialog.Load());
    struct Case { const char *in, *out; };
    const Case cases[] = {{"192.168. 1", "192.168.1.0"}, {"1.2.3.4.5", "1.2.3.4"}, {"abc", "0.0.0.0"}};
    for (QLineEdit *pBox : {dialog.IP_Address, dialog.Subnet_Mask, dialog.GateWay_IP}) {
        for (const Case &c : cases) {
            pBox->setText(c.in);
            LoseFocus(pBox);
            EXPECT_EQ(pBox->text(), c.out) << pBox->objectName().toStdString() << " " << c.in;
        }
    }
    dialog.DHCP_TimeOut->setText("1.2");
    LoseFocus(dialog.DHCP_TimeOut);
    EXPECT_EQ(dialog.DHCP_TimeOut->text(), "1.2");
}

TEST_F(DialogsTest, DownloadSendsTheSettingsAsSignedNumbersAndClosesTheConnection)
{
    sim::CSimBoard &board = ConnectBoard();
    demo::CCfgVorlaDlg dialog(&Main());
    ASSERT_TRUE(dialog.Load());
    dialog.show();
    dialog.IP_Address->setText("10.1.2.3");
    dialog.Subnet_Mask->setText("255.255.255.0");
    dialog.GateWay_IP->setText("10.1.2.254");
    dialog.DHCP_TimeOut->setText("30");
    emit dialog.CmbADRange->activated(4);

    m_dialogs.m_answers.push_back(demo::MsgAnswer::Yes);
    QTest::mouseClick(dialog.DownloadBtn, Qt::LeftButton);
    EXPECT_EQ(m_dialogs.m_vShown, std::vector<std::string>{DOWNLOAD_QUESTION});
    EXPECT_EQ(NewLog(), (std::vector<std::string>{"SetNewIpAddr >> OK", "Disconnect 127.0.0.1"}));
    EXPECT_EQ(Main().Connect->text(), "&Connect");
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The board takes the settings without an answer; the connection closes behind them.
    ASSERT_TRUE(WaitFor([&] { return FramesOf(board, 0x91) == 1; }));
    const sim::SNetSettings net = board.NetSettings();
    EXPECT_EQ(net.ulIp, 0x0A010203u);
    EXPECT_EQ(net.ulMask, 0xFFFFFF00u); // sent as -256
    EXPECT_EQ(net.ulGateway, 0x0A0102FEu);
    EXPECT_EQ(net.bDhcpTimeout, 30);
    EXPECT_EQ(board.InputRange(), 7);
}

TEST_F(DialogsTest, NoToTheDownloadQuestionSendsNothingAndLeavesTheDialogOpen)
{
    sim::CSimBoard &board = ConnectBoard();
    demo::CCfgVorlaDlg dialog(&Main());
    ASSERT_TRUE(dialog.Load());
    dialog.show();
    m_dialogs.m_answers.push_back(demo::MsgAnswer::No);
    QTest::mouseClick(dialog.DownloadBtn, Qt::LeftButton);
    EXPECT_EQ(m_dialogs.m_vShown, std::vector<std::string>{DOWNLOAD_QUESTION});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(NewLog().empty());
    RoundTrip();
    EXPECT_EQ(FramesOf(board, 0x91), 0u);
    EXPECT_EQ(Main().Connect->text(), "&Disconnect");

    QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

struct SRefusedCase {
    const char *szBox;
    const char *szText;
    const char *szMessage;
};

void PrintTo(const SRefusedCase &c, std::ostream *pOut) { *pOut << c.szBox << " \"" << c.szText << '"'; }

class RefusedDownloadTest : public CCommandFixture, public ::testing::WithParamInterface<SRefusedCase> {};

TEST_P(RefusedDownloadTest, BoxesThatCannotBeSentAreNamedAndNothingIsAsked)
{
    const SRefusedCase &c = GetParam();
    sim::CSimBoard &board = ConnectBoard();
    demo::CCfgVorlaDlg dialog(&Main());
    ASSERT_TRUE(dialog.Load());
    dialog.show();
    auto *pBox = dialog.findChild<QLineEdit *>(c.szBox);
    ASSERT_NE(pBox, nullptr);
    pBox->setText(c.szText);
    QTest::mouseClick(dialog.DownloadBtn, Qt::LeftButton);
    EXPECT_EQ(m_dialogs.m_vShown, std::vector<std::string>{c.szMessage});
    EXPECT_TRUE(dialog.isVisible());
    RoundTrip();
    EXPECT_EQ(FramesOf(board, 0x91), 0u);
}

const char *const DHCP_MESSAGE = "Invalid DHCP timeout. DHCP timeout must be a whole number between 0 and 255";
INSTANTIATE_TEST_SUITE_P(
    Boxes, RefusedDownloadTest,
    ::testing::Values(SRefusedCase{"DHCP_TimeOut", "256", DHCP_MESSAGE}, SRefusedCase{"DHCP_TimeOut", "-1", DHCP_MESSAGE},
                      SRefusedCase{"DHCP_TimeOut", "2.5", DHCP_MESSAGE}, SRefusedCase{"DHCP_TimeOut", "", DHCP_MESSAGE},
                      SRefusedCase{"IP_Address", "xx.xx.xx.xx", "Invalid IP"},
                      SRefusedCase{"Subnet_Mask", "255.255.255", "Invalid IP"},
                      SRefusedCase{"GateWay_IP", "300.1.1.1", "Invalid IP"}));

TEST_F(DialogsTest, ConfigButtonOpensTheDialogOnlyWhenTheBoardAnswers)
{
    sim::CSimBoard &board = ConnectBoard();
    std::string ipShown;
    CInModal exitAtOnce([&](QWidget *pModal) {
        auto *pDialog = qobject_cast<demo::CCfgVorlaDlg *>(pModal);
        ASSERT_NE(pDialog, nullptr);
        ipShown = pDialog->IP_Address->text().toStdString();
        QTest::mouseClick(pDialog->OKButton, Qt::LeftButton);
    });
    QTest::mouseClick(Main().cfgVorla, Qt::LeftButton);
    EXPECT_TRUE(exitAtOnce.m_bOpened);
    EXPECT_EQ(ipShown, "127.0.0.1");
    EXPECT_EQ(FramesOf(board, 0x91), 0u);

    sim::SAnswerFault fault;
    fault.eKind = sim::EAnswerFault::ECHO_STATUS;
    fault.nCmd = 0x92;
    fault.ulParam = 9;
    board.AddAnswerFault(fault);
    CInModal none([](QWidget *pModal) { static_cast<QDialog *>(pModal)->reject(); });
    QTest::mouseClick(Main().cfgVorla, Qt::LeftButton);
    EXPECT_FALSE(none.m_bOpened);
    EXPECT_EQ(NewLog(), std::vector<std::string>{"Self test >> FAILED -CHECK_POWER"});
}

TEST_F(DialogsTest, TriggerSetupEditsTheBoardsInputAndEdge)
{
    Start();
    demo::BoardSettings &s = App().Board(0);
    s.TrigInput = 3;
    s.TrigEdge = 1; // from a settings file: any value but 0 is the rising edge
    {
        demo::CFrmTrigSetup dialog(s, &Main());
        EXPECT_EQ(dialog.windowTitle(), "Trigger Setup");
        dialog.Load();
        EXPECT_EQ(dialog.CmbDigitalInput->currentText(), "3");
        EXPECT_TRUE(dialog.OptUpEdge->isChecked());
        QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
        EXPECT_EQ(s.TrigInput, 3);
        EXPECT_EQ(s.TrigEdge, 255);
    }
    {
        demo::CFrmTrigSetup dialog(s, &Main());
        dialog.Load();
        dialog.CmbDigitalInput->setCurrentIndex(6);
        dialog.OptDownEdge->setChecked(true);
        QTest::mouseClick(dialog.CancelButton, Qt::LeftButton);
        EXPECT_EQ(s.TrigInput, 3);
        EXPECT_EQ(s.TrigEdge, 255);
    }
    EXPECT_TRUE(m_dialogs.m_vShown.empty());
}

TEST_F(DialogsTest, AStoredTriggerInputOf8OrMoreIsReportedAndZeroOffered)
{
    Start();
    demo::BoardSettings &s = App().Board(0);
    s.TrigInput = 9;
    s.TrigEdge = 0;
    demo::CFrmTrigSetup cancelled(s, &Main());
    cancelled.Load();
    EXPECT_EQ(m_dialogs.m_vShown, std::vector<std::string>{"Invalid trigger input. Trigger input must be between 0 - 7"});
    EXPECT_EQ(cancelled.CmbDigitalInput->currentText(), "0");
    EXPECT_TRUE(cancelled.OptDownEdge->isChecked());
    QTest::mouseClick(cancelled.CancelButton, Qt::LeftButton);
    EXPECT_EQ(s.TrigInput, 9);

    demo::CFrmTrigSetup accepted(s, &Main());
    accepted.Load();
    QTest::mouseClick(accepted.OKButton, Qt::LeftButton);
    EXPECT_EQ(s.TrigInput, 0);
    EXPECT_EQ(s.TrigEdge, 0);
}

TEST_F(DialogsTest, TheTriggeredScanSetupButtonOpensTheTriggerSetup)
{
    ConnectBoard();
    CInModal choose([](QWidget *pModal) {
        auto *pDialog = qobject_cast<demo::CFrmTrigSetup *>(pModal);
        ASSERT_NE(pDialog, nullptr);
        pDialog->CmbDigitalInput->setCurrentIndex(5);
        pDialog->OptUpEdge->setChecked(true);
        QTest::mouseClick(pDialog->OKButton, Qt::LeftButton);
    });
    QTest::mouseClick(Main().cmdTrigScanSetup, Qt::LeftButton);
    EXPECT_TRUE(choose.m_bOpened);
    EXPECT_EQ(App().Shown().TrigInput, 5);
    EXPECT_EQ(App().Shown().TrigEdge, 255);
}

TEST_F(DialogsTest, TheAllBoardsWindowSwitchesBoardsAndHidesTheMainWindow)
{
    ConnectBoard();
    demo::BoardSettings &three = App().Board(3);
    three.IPAddress = "10.0.0.3";
    three.EventLogText = "10:00:00 board three\n";
    const std::vector<std::string> slot0Log = LogLines();
    Main().m_pActShowAllVorlas->trigger();
    demo::CFrmViewAllVorlas &all = *App().pFrmViewAllVorlas;
    ASSERT_TRUE(all.isVisible());
    EXPECT_TRUE(Main().m_pActShowAllVorlas->isChecked());
    all.m_pVorlaShowDetail[0]->setChecked(true);

    all.m_pVorlaShowDetail[3]->click();
    EXPECT_EQ(App().CurrentBoard, 3);
    EXPECT_FALSE(all.m_pVorlaShowDetail[0]->isChecked());
    EXPECT_TRUE(all.m_pVorlaShowDetail[3]->isChecked());
    EXPECT_TRUE(Main().isVisible());
    EXPECT_EQ(LogLines(), std::vector<std::string>{"10:00:00 board three"});
    EXPECT_EQ(Main().windowTitle(), "3= 10.0.0.3");
    EXPECT_EQ(Main().Connect->text(), "&Connect");

    // Unticking the ticked board leaves the all-boards window alone on the screen.
    all.m_pVorlaShowDetail[3]->click();
    EXPECT_FALSE(Main().isVisible());
    std::vector<QWidget *> shown;
    for (QWidget *pWindow : QApplication::topLevelWidgets())
        if (pWindow->isVisible())
            shown.push_back(pWindow);
    EXPECT_EQ(shown, std::vector<QWidget *>{&all});

    // And back to board 0, as it was.
    all.m_pVorlaShowDetail[0]->click();
    EXPECT_EQ(App().CurrentBoard, 0);
    EXPECT_TRUE(Main().isVisible());
    EXPECT_FALSE(all.m_pVorlaShowDetail[3]->isChecked());
    EXPECT_EQ(LogLines(), slot0Log);
    EXPECT_EQ(Main().Connect->text(), "&Disconnect");

    // A tick that arrives while the main window switches boards itself does not switch again.
    App().FlgBoardSwitch = true;
    all.m_onShowDetail(5, true);
    App().FlgBoardSwitch = false;
    EXPECT_EQ(App().CurrentBoard, 0);
    EXPECT_EQ(LogLines(), slot0Log);
}

TEST_F(DialogsTest, AboutShowsTheVersionDateAndOkClosesIt)
{
    Start();
    QDialog *pAbout = App().pFrmAbout;
    ASSERT_NE(pAbout, nullptr);
    EXPECT_EQ(pAbout->windowTitle(), "About");
    auto *pTitle = pAbout->findChild<QLabel *>("lblTitle");
    ASSERT_NE(pTitle, nullptr);
    EXPECT_TRUE(pTitle->text().contains("01.29.2008")) << pTitle->text().toStdString();
    CInModal ok([](QWidget *pModal) {
        auto *pOk = pModal->findChild<QPushButton *>("Command1");
        ASSERT_NE(pOk, nullptr);
        EXPECT_EQ(pOk->text(), "OK");
        QTest::mouseClick(pOk, Qt::LeftButton);
    });
    Main().m_pActAbout->trigger();
    EXPECT_TRUE(ok.m_bOpened);
    EXPECT_FALSE(pAbout->isVisible());
}

} // namespace
} // namespace demotest
