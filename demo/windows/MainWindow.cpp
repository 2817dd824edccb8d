// frmMain's controls, menus and timers, and the wiring of their signals.
#include "windows/MainWindow.h"

#include "app/DemoApp.h"
#include "windows/Program.h"
#include "app/Dialogs.h"
#include "app/DriverEvents.h"
#include "app/ScanData.h"
#include "windows/SimpleWindows.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QPalette>
#include <QTimer>
#include <QVBoxLayout>

namespace demo {

namespace {

template <class T>
T *Named(T *pWidget, const char *szName)
{
    pWidget->setObjectName(szName);
    return pWidget;
}

QPushButton *Button(QWidget *pParent, const char *szName, const char *szCaption)
{
    return Named(new QPushButton(szCaption, pParent), szName);
}

QLineEdit *ReadOnlyBox(QWidget *pParent, const char *szName, int nWidth)
{
    auto *pBox = Named(new QLineEdit(pParent), szName);
    pBox->setReadOnly(true);
    pBox->setFixedWidth(nWidth);
    return pBox;
}

QComboBox *Combo(QWidget *pParent, const char *szName, const QStringList &entries, int nWidth)
{
    auto *pCombo = Named(new QComboBox(pParent), szName);
    pCombo->setEditable(true);
    pCombo->setInsertPolicy(QComboBox::NoInsert);
    // What the operator types stays as typed: no entry completes it.
    pCombo->setCompleter(nullptr);
    pCombo->addItems(entries);
    pCombo->setFixedWidth(nWidth);
    return pCombo;
}

QLabel *Label(QWidget *pParent, const char *szText, QWidget *pBuddy = nullptr)
{
    auto *pLabel = new QLabel(szText, pParent);
    if (pBuddy)
        pLabel->setBuddy(pBuddy);
    return pLabel;
}

} // namespace

CMainWindow::CMainWindow(QWidget *pParent)
    : QMainWindow(pParent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                               Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    setObjectName("frmMain");
    setWindowTitle("Vorla Demo App");
    BuildControls();
    BuildMenus();
    ConnectSignals();
    adjustSize();
    setFixedSize(sizeHint());
}

void CMainWindow::BuildControls()
{
    auto *pCentral = new QWidget(this);
    setCentralWidget(pCentral);
    auto *pGrid = new QGridLayout(pCentral);

    // Network setting and board list.
    auto *pNet = Named(new QGroupBox("Network setting", pCentral), "FrameNetwork");
    auto *pNetLayout = new QHBoxLayout(pNet);
    SelfTest = Button(pNet, "SelfTest", "Self &Test");
    UpdateRTC = Button(pNet, "UpdateRTC", "&Update RTC");
    cfgVorla = Button(pNet, "cfgVorla", "Con&fig Vorla settings");
    for (QWidget *p : {static_cast<QWidget *>(SelfTest), static_cast<QWidget *>(UpdateRTC),
                       static_cast<QWidget *>(cfgVorla)})
        pNetLayout->addWidget(p);
    pGrid->addWidget(pNet, 0, 0);

    auto *pBoard = Named(new QGroupBox("Board", pCentral), "FrameBoard");
    auto *pBoardLayout = new QHBoxLayout(pBoard);
    CmbIPAddrEdit = Combo(pBoard, "CmbIPAddrEdit", {}, 190);
    Connect = Button(pBoard, "Connect", "&Connect");
    pBoardLayout->addWidget(CmbIPAddrEdit);
    pBoardLayout->addWidget(Connect);
    pGrid->addWidget(pBoard, 0, 1);

    EvtLogWnd = Named(new QListWidget(pCentral), "EvtLogWnd");
    EvtLogWnd->setMinimumSize(420, 430);
    pGrid->addWidget(EvtLogWnd, 1, 0);

    // Readings, commands and options.
    auto *pRight = new QVBoxLayout;
    auto *pReadings = Named(new QGroupBox("Readings", pCentral), "FrameReadings");
    auto *pReadGrid = new QGridLayout(pReadings);
    EditVoltage = ReadOnlyBox(pReadings, "EditVoltage", 110);
    EffBitEdit = ReadOnlyBox(pReadings, "EffBitEdit", 60);
    MinReading = ReadOnlyBox(pReadings, "MinReading", 110);
    MaxReading = ReadOnlyBox(pReadings, "MaxReading", 110);
    pReadGrid->addWidget(Label(pReadings, "Volts"), 0, 0);
    pReadGrid->addWidget(EditVoltage, 0, 1);
    pReadGrid->addWidget(Label(pReadings, "Eff.Bits"), 0, 2);
    pReadGrid->addWidget(EffBitEdit, 0, 3);
    pReadGrid->addWidget(Label(pReadings, "Min."), 1, 0);
    pReadGrid->addWidget(MinReading, 1, 1);
    pReadGrid->addWidget(Label(pReadings, "Max."), 1, 2);
    pReadGrid->addWidget(MaxReading, 1, 3);
    ResetMaxMinBtn = Button(pReadings, "ResetMaxMinBtn", "Re&set Max/Min");
    pReadGrid->addWidget(ResetMaxMinBtn, 2, 0, 1, 4);
    pRight->addWidget(pReadings);

    auto *pCommands = Named(new QGroupBox("Commands", pCentral), "FrameCommands");
    auto *pCmdGrid = new QGridLayout(pCommands);
    BtnSignOn = Button(pCommands, "BtnSignOn", "&Init");
    BtnSysCal = Button(pCommands, "BtnSysCal", "Sy&sCal");
    BtnScan = Button(pCommands, "BtnScan", "Start Scan");
    BtnGetConv = Button(pCommands, "BtnGetConv", "&Get  Conv");
    pCmdGrid->addWidget(BtnSignOn, 0, 0);
    pCmdGrid->addWidget(BtnSysCal, 0, 1);
    pCmdGrid->addWidget(BtnScan, 1, 0);
    pCmdGrid->addWidget(BtnGetConv, 1, 1);

    ChanSel = Combo(pCommands, "ChanSel", {"0", "1", "2", "3", "4", "5", "6", "7"}, 60);
    BtnSendChan = Button(pCommands, "BtnSendChan", "S&end");
    BtnSendChan->setToolTip("Send channel");
    pCmdGrid->addWidget(Label(pCommands, "&Channel", ChanSel), 2, 0);
    auto *pChanRow = new QHBoxLayout;
    pChanRow->addWidget(ChanSel);
    pChanRow->addWidget(BtnSendChan);
    pCmdGrid->addLayout(pChanRow, 2, 1);

    EditDigout = Named(new QLineEdit(pCommands), "EditDigout");
    EditDigout->setMaxLength(3);
    EditDigout->setFixedWidth(60);
    BtnSendDigout = Button(pCommands, "BtnSendDigout", "Se&nd");
    BtnSendDigout->setToolTip("Send digital output");
    EditDigin = ReadOnlyBox(pCommands, "EditDigin", 60);
    pCmdGrid->addWidget(Label(pCommands, "Digital &Output", EditDigout), 3, 0);
    auto *pDigRow = new QHBoxLayout;
    pDigRow->addWidget(EditDigout);
    pDigRow->addWidget(BtnSendDigout);
    pCmdGrid->addLayout(pDigRow, 3, 1);
    pCmdGrid->addWidget(Label(pCommands, "Digital  Input"), 4, 0);
    pCmdGrid->addWidget(EditDigin, 4, 1);

    ComboRate = Combo(pCommands, "ComboRate",
                      {"10", "50", "100", "200", "300", "400", "450", "500", "600", "800", "1000"}, 80);
    SndRateBtn = Button(pCommands, "SndRateBtn", "Sen&d Rate");
    TxtScanRate = ReadOnlyBox(pCommands, "TxtScanRate", 130);
    pCmdGrid->addWidget(Label(pCommands, "Dev Rate", ComboRate), 5, 0);
    auto *pRateRow = new QHBoxLayout;
    pRateRow->addWidget(ComboRate);
    pRateRow->addWidget(SndRateBtn);
    pCmdGrid->addLayout(pRateRow, 5, 1);
    pCmdGrid->addWidget(Label(pCommands, "Scan  Rate  Hz"), 6, 0);
    pCmdGrid->addWidget(TxtScanRate, 6, 1);
    pRight->addWidget(pCommands);

    auto *pScan = Named(new QGroupBox("Scan", pCentral), "FrameScan");
    auto *pScanGrid = new QGridLayout(pScan);
    OptSingleChan = Named(new QRadioButton("Single Chan", pScan), "OptSingleChan");
    OptMultiChan = Named(new QRadioButton("Multi Chan", pScan), "OptMultiChan");
    OptSingleChan->setChecked(true);
    ComboScanArg = Combo(pScan, "ComboScanArg", {"1", "2", "3", "4", "5", "6", "7", "8"}, 60);
    CheckCalScan = Named(new QCheckBox("Cal Scan", pScan), "CheckCalScan");
    ChkExtScan = Named(new QCheckBox("Ext Scan", pScan), "ChkExtScan");
    CmdExtScanSetup = Button(pScan, "CmdExtScanSetup", "Setup");
    ChkTrigScan = Named(new QCheckBox("Triggered", pScan), "ChkTrigScan");
    cmdTrigScanSetup = Button(pScan, "cmdTrigScanSetup", "Setup");
    ComboAvg = Combo(pScan, "ComboAvg", {"1", "2", "4", "8", "16", "32"}, 60);
    pScanGrid->addWidget(OptSingleChan, 0, 0);
    pScanGrid->addWidget(OptMultiChan, 0, 1);
    pScanGrid->addWidget(Label(pScan, "Num Chans:", ComboScanArg), 1, 0);
    pScanGrid->addWidget(ComboScanArg, 1, 1);
    pScanGrid->addWidget(CheckCalScan, 2, 0);
    pScanGrid->addWidget(ChkExtScan, 3, 0);
    pScanGrid->addWidget(CmdExtScanSetup, 3, 1);
    pScanGrid->addWidget(ChkTrigScan, 4, 0);
    pScanGrid->addWidget(cmdTrigScanSetup, 4, 1);
    pScanGrid->addWidget(Label(pScan, "A&vg :", ComboAvg), 5, 0);
    pScanGrid->addWidget(ComboAvg, 5, 1);
    pRight->addWidget(pScan);
    pRight->addStretch();
    pGrid->addLayout(pRight, 1, 1);

    // Status row.
    auto *pStatus = Named(new QGroupBox(pCentral), "FrameStatus");
    auto *pStatusGrid = new QGridLayout(pStatus);
    txtScansCompleted = ReadOnlyBox(pStatus, "txtScansCompleted", 100);
    CheckDoLogFile = Named(new QCheckBox("Log File", pStatus), "CheckDoLogFile");
    TxtScanError = ReadOnlyBox(pStatus, "TxtScanError", 90);
    CmdScanError = Button(pStatus, "CmdScanError", "Scan Error");
    CmdShowErrors = Button(pStatus, "CmdShowErrors", "Show Errors");
    chkErrorLog = Named(new QCheckBox("Expanded Error Logging", pStatus), "chkErrorLog");
    CmdTestPins = Button(pStatus, "CmdTestPins", "Test Pins");
    CmdDiff = Button(pStatus, "CmdDiff", "RTC Diff");
    ShowGraphic = Button(pStatus, "ShowGraphic", "Sho&w Graph");
    btnExit = Button(pStatus, "btnExit", "E&xit");
    // The time from the start, not a placeholder until the first tick.
    ClockLabel = Named(new QLabel(pStatus), "ClockLabel");
    // Green on black through the palette, at a fixed size: a style sheet or a
    // new size would cost a style pass or a layout pass every second.
    QPalette clockColors = ClockLabel->palette();
    clockColors.setColor(QPalette::Window, Qt::black);
    clockColors.setColor(QPalette::WindowText, QColor(0x00, 0xff, 0x00));
    ClockLabel->setPalette(clockColors);
    ClockLabel->setAutoFillBackground(true);
    QFont clockFont = ClockLabel->font();
    clockFont.setBold(true);
    ClockLabel->setFont(clockFont);
    ClockLabel->setContentsMargins(6, 2, 6, 2);
    ClockLabel->setAlignment(Qt::AlignCenter);
    ClockLabel->setText("88:88:88");
    ClockLabel->setFixedSize(ClockLabel->sizeHint());
    ShowClock();
    ScanAcquisitionMethod = Named(new QLabel(pStatus), "ScanAcquisitionMethod");
    PictTrigMsg = Named(new QWidget(pStatus), "PictTrigMsg");
    PictTrigMsg->setStyleSheet("QWidget#PictTrigMsg { background: black; }");
    PictTrigMsg->setAttribute(Qt::WA_StyledBackground);
    auto *pTrigLayout = new QHBoxLayout(PictTrigMsg);
    lblTrigWait = Named(new QLabel("WAITING FOR THE TRIGGER", PictTrigMsg), "lblTrigWait");
    lblTrigWait->setStyleSheet("QLabel { color: red; font-weight: bold; }");
    pTrigLayout->addWidget(lblTrigWait);
    PictTrigMsg->hide();

    pStatusGrid->addWidget(Label(pStatus, "Scan # :", txtScansCompleted), 0, 0);
    pStatusGrid->addWidget(txtScansCompleted, 0, 1);
    pStatusGrid->addWidget(CheckDoLogFile, 0, 2);
    pStatusGrid->addWidget(TxtScanError, 0, 3);
    pStatusGrid->addWidget(CmdScanError, 0, 4);
    pStatusGrid->addWidget(CmdShowErrors, 0, 5);
    pStatusGrid->addWidget(chkErrorLog, 0, 6, 1, 2);
    pStatusGrid->addWidget(CmdTestPins, 1, 0);
    pStatusGrid->addWidget(CmdDiff, 1, 1);
    pStatusGrid->addWidget(ShowGraphic, 1, 2);
    pStatusGrid->addWidget(btnExit, 1, 3);
    pStatusGrid->addWidget(ClockLabel, 1, 4);
    pStatusGrid->addWidget(ScanAcquisitionMethod, 1, 5);
    pStatusGrid->addWidget(PictTrigMsg, 1, 6, 1, 2);
    pGrid->addWidget(pStatus, 2, 0, 1, 2);

    // Takes the focus from read-only boxes and after commands; looks like nothing.
    cmdKeepFocus = Button(pStatus, "cmdKeepFocus", "");
    cmdKeepFocus->setFlat(true);
    cmdKeepFocus->setFixedSize(1, 1);
    // Given the focus by the program only: Tab passes it by.
    cmdKeepFocus->setFocusPolicy(Qt::NoFocus);
    pStatusGrid->addWidget(cmdKeepFocus, 1, 8);
    Command1 = Button(pStatus, "Command1", "P");
    Command1->hide();
    for (QLineEdit *pBox : {EditDigin, EditVoltage, EffBitEdit, MinReading, MaxReading, TxtScanError,
                            txtScansCompleted})
        pBox->installEventFilter(this);
    CmbIPAddrEdit->installEventFilter(this);
    CmbIPAddrEdit->lineEdit()->installEventFilter(this);

    Timer1 = Named(new QTimer(this), "Timer1");
    Timer1->setInterval(10);
    Timer2 = Named(new QTimer(this), "Timer2");
    Timer2->setInterval(1000);
    TmEndScan = Named(new QTimer(this), "TmEndScan");
    TmEndScan->setInterval(100);
}

void CMainWindow::BuildMenus()
{
    m_pMenuFile = Named(menuBar()->addMenu("&File"), "mnuFile");
    m_pActShowAllVorlas = m_pMenuFile->addAction("&Show All Vorlas");
    m_pActShowAllVorlas->setObjectName("mnuShowAllVorlas");
    m_pActShowAllVorlas->setCheckable(true);
    m_pActExit = m_pMenuFile->addAction("E&xit");
    m_pActExit->setObjectName("mnuExit");

    m_pMenuThreadPriority = Named(menuBar()->addMenu("&Thread Priority"), "mnuThreadPriority");
    const char *entries[] = {"Highest", "Above Normal", "Normal", "Below Normal", "Lowest", "Idle"};
    for (int i = 0; i < 6; ++i) {
        const int level = 5 - i;
        QAction *pAction = m_pMenuThreadPriority->addAction(entries[i]);
        pAction->setObjectName(QString("mnuPriority%1").arg(level));
        pAction->setCheckable(true);
        m_pActPriority[level] = pAction;
        connect(pAction, &QAction::triggered, this, [this, level] {
            HandlerGuard guard;
            if (guard.Entered())
                SetMenuThreadPriority(level);
            else
                TickThreadPriority(App().FlgEventThread ? App().Settings.EventThreadPriority
                                                        : App().Settings.PollThreadPriority);
        });
    }

    m_pMenuHelp = Named(menuBar()->addMenu("&Help"), "mnuHelp");
    m_pActContents = m_pMenuHelp->addAction("&Contents");
    m_pActContents->setObjectName("mnuContents");
    m_pActAbout = m_pMenuHelp->addAction("&About VorlaDemo");
    m_pActAbout->setObjectName("mnuAbout");
}

void CMainWindow::MarkUnsent(QPushButton *pButton)
{
    if (!FlgInternalChng)
        pButton->setStyleSheet("QPushButton { background: red; }");
}

void CMainWindow::SetNormalFace(QPushButton *pButton) { pButton->setStyleSheet(QString()); }

bool CMainWindow::eventFilter(QObject *pWatched, QEvent *pEvent)
{
    if (pEvent->type() == QEvent::FocusIn && pWatched != CmbIPAddrEdit && pWatched != CmbIPAddrEdit->lineEdit()) {
        // Read-only boxes hand the focus on.
        QTimer::singleShot(0, cmdKeepFocus, [this] { cmdKeepFocus->setFocus(); });
        return false;
    }
    if (pWatched == CmbIPAddrEdit || pWatched == CmbIPAddrEdit->lineEdit()) {
        if (pEvent->type() == QEvent::KeyPress) {
            auto *pKey = static_cast<QKeyEvent *>(pEvent);
            if (pKey->key() == Qt::Key_Return || pKey->key() == Qt::Key_Enter) {
                BoardListEnter();
                return true;
            }
        } else if (pEvent->type() == QEvent::FocusOut && pWatched == CmbIPAddrEdit->lineEdit()) {
            // Its own drop-down and another window taking the focus are not
            // the operator leaving the list.
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(pEvent)->reason();
            if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason)
                return QMainWindow::eventFilter(pWatched, pEvent);
            if (!App().Shown().Connected && CmbIPAddrEdit->isEnabled()) {
                HandlerGuard guard;
                if (guard.Entered())
                    CheckEnteredIP();
            }
        }
    }
    return QMainWindow::eventFilter(pWatched, pEvent);
}

void CMainWindow::ConnectSignals()
{
    // Every operator action runs under the handler guard: a click that
    // arrives while the driver waits inside another handler does nothing.
    auto guarded = [this](auto fn) {
        return [this, fn] {
            HandlerGuard guard;
            if (guard.Entered())
                (this->*fn)();
        };
    };
    connect(Connect, &QPushButton::clicked, this, guarded(&CMainWindow::ConnectClick));
    connect(btnExit, &QPushButton::clicked, this, guarded(&CMainWindow::ExitClick));
    connect(ShowGraphic, &QPushButton::clicked, this, guarded(&CMainWindow::ShowGraphicClick));
    connect(BtnSignOn, &QPushButton::clicked, this, guarded(&CMainWindow::SignOn));
    connect(SndRateBtn, &QPushButton::clicked, this, guarded(&CMainWindow::SendRate));
    connect(BtnSysCal, &QPushButton::clicked, this, guarded(&CMainWindow::SysCal));
    connect(BtnSendChan, &QPushButton::clicked, this, guarded(&CMainWindow::SendChangeChannelCmd));
    connect(BtnSendDigout, &QPushButton::clicked, this, guarded(&CMainWindow::SendDigout));
    connect(BtnGetConv, &QPushButton::clicked, this, guarded(&CMainWindow::GetConv));
    connect(ComboAvg, &QComboBox::activated, this, guarded(&CMainWindow::ChangeAverage));
    connect(ResetMaxMinBtn, &QPushButton::clicked, this, guarded(&CMainWindow::ResetMaxMin));
    connect(UpdateRTC, &QPushButton::clicked, this, guarded(&CMainWindow::UpdateRTCClick));
    connect(CmdDiff, &QPushButton::clicked, this, guarded(&CMainWindow::RTCDiff));
    connect(CmdTestPins, &QPushButton::clicked, this, guarded(&CMainWindow::TestPins));
    connect(SelfTest, &QPushButton::clicked, this, guarded(&CMainWindow::SelfTestClick));
    connect(CmdScanError, &QPushButton::clicked, this, guarded(&CMainWindow::ScanErrorClick));
    connect(CmdShowErrors, &QPushButton::clicked, this, guarded(&CMainWindow::ShowErrorsClick));
    connect(chkErrorLog, &QCheckBox::toggled, this, &CMainWindow::ErrorLogToggled); // guards itself
    connect(cfgVorla, &QPushButton::clicked, this, guarded(&CMainWindow::CfgVorlaClick));
    connect(cmdTrigScanSetup, &QPushButton::clicked, this, guarded(&CMainWindow::TrigScanSetupClick));
    connect(OptSingleChan, &QRadioButton::clicked, this, guarded(&CMainWindow::ShowSingleChan));
    connect(OptMultiChan, &QRadioButton::clicked, this, guarded(&CMainWindow::ShowMultiChan));
    connect(BtnScan, &QPushButton::clicked, this, &CMainWindow::ScanClick); // guards itself
    connect(ChkExtScan, &QCheckBox::clicked, this, guarded(&CMainWindow::ExtScanClick));
    connect(CmdExtScanSetup, &QPushButton::clicked, this, guarded(&CMainWindow::ExtScanSetupClick));
    connect(ChkTrigScan, &QCheckBox::clicked, this, guarded(&CMainWindow::TrigScanClick));
    connect(CheckDoLogFile, &QCheckBox::toggled, this, &CMainWindow::LogFileToggled);
    // Timers run also in the middle of a handler that waits on the driver.
    connect(Timer2, &QTimer::timeout, this, &CMainWindow::ClockTick);
    connect(Timer1, &QTimer::timeout, this, [this] {
        PollScanData();
        UpdatePolling();
    });
    connect(TmEndScan, &QTimer::timeout, this, &CMainWindow::EndScanTick);
    connect(m_pActExit, &QAction::triggered, this, [] {
        HandlerGuard guard;
        if (guard.Entered())
            CloseAllAndExit();
    });
    connect(m_pActShowAllVorlas, &QAction::triggered, this, [this] {
        QWidget *pAll = App().pFrmViewAllVorlas;
        if (pAll->isVisible()) {
            pAll->hide();
            m_pActShowAllVorlas->setChecked(false);
        } else {
            pAll->show();
            m_pActShowAllVorlas->setChecked(true);
        }
    });
    connect(m_pActAbout, &QAction::triggered, this, [this] {
        HandlerGuard guard;
        if (!guard.Entered())
            return;
        if (App().pFrmAbout)
            App().pFrmAbout->exec();
    });
    connect(Command1, &QPushButton::clicked, this, [this] { AllowPolling(!m_bPollAllowed); });
    connect(EvtLogWnd, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *pItem) {
        HandlerGuard guard;
        if (guard.Entered())
            Dialogs().MessageBox(this, pItem->text().toStdString(), MsgButtons::Ok);
    });
    connect(CmbIPAddrEdit, &QComboBox::activated, this, [this](int index) {
        HandlerGuard guard;
        if (guard.Entered())
            BoardListActivated(index);
    });
    connect(CmbIPAddrEdit->lineEdit(), &QLineEdit::textEdited, this, [this](const QString &text) {
        HandlerGuard guard;
        if (guard.Entered())
            BoardListEdited(text);
    });
    connect(ChanSel, &QComboBox::editTextChanged, this, [this] { MarkUnsent(BtnSendChan); });
    connect(ChanSel, &QComboBox::activated, this, [this] { MarkUnsent(BtnSendChan); });
    connect(ComboRate, &QComboBox::editTextChanged, this, [this] { MarkUnsent(SndRateBtn); });
    connect(ComboRate, &QComboBox::activated, this, [this] { MarkUnsent(SndRateBtn); });
    connect(EditDigout, &QLineEdit::textChanged, this, [this] { MarkUnsent(BtnSendDigout); });
}

void CMainWindow::closeEvent(QCloseEvent *pEvent)
{
    pEvent->ignore();
    HandlerGuard guard;
    if (!guard.Entered() || !App().bDriverLoaded)
        return;
    if (OkToExit()) {
        CloseAllAndExit();
        pEvent->accept();
    }
}

void CMainWindow::ExitClick()
{
    if (OkToExit())
        CloseAllAndExit();
}

} // namespace demo
