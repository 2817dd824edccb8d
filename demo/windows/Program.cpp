// The program's windows brought up on a bound driver, with the settings
// read; and the way out, which saves them.
#include "windows/Program.h"

#include "app/DemoApp.h"
#include "app/Dialogs.h"
#include "app/DriverEvents.h"
#include "app/ScanData.h"
#include "model/AddressText.h"
#include "windows/AllBoardsView.h"
#include "windows/CfgVorlaDlg.h"
#include "windows/FrmExtScan.h"
#include "windows/FrmGraph.h"
#include "windows/FrmGraphChanSet.h"
#include "windows/FrmShowErrorLogs.h"
#include "windows/FrmThermoSetting.h"
#include "windows/FrmTrigSetup.h"
#include "windows/MainWindow.h"
#include "windows/ScanDisplay.h"
#include "windows/SimpleWindows.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>

#include <iostream>

namespace demo {

namespace {

// Accepts a null window. The three timers stop together, so that no tick starts work while the
// exit saves the settings and releases the driver.
void StopTimers(CMainWindow *pMain)
{
    if (!pMain)
        return;
    pMain->Timer1->stop();
    pMain->Timer2->stop();
    pMain->TmEndScan->stop();
}

} // namespace

// Binds the driver, creates the windows, reads the settings, and only then shows and fills the
// main window. CloseAllAndExit undoes the driver part and DestroyWindows the window part.
bool StartProgram(const DemoSetup &setup)
{
    // The driver comes first: when it fails, no window has been created here and there is nothing
    // to take down.
    if (!StartDriver(setup))
        return false;
    DemoState &app = App();

    app.pFrmScanData = new CFrmScanData();
    app.pFrmMain = new CMainWindow();
    app.pFrmViewAllVorlas = new CFrmViewAllVorlas();
    app.pFrmGraph = new CFrmGraph();
    app.pFrmError = new CFrmError();
    app.pFrmExtScan = new CFrmExtScan();
    app.pFrmExtScan->SaveOrgX();
    // The main window is this dialog's parent, so it has to exist by now; DestroyWindows deletes
    // the two in the opposite order.
    app.pFrmAbout = new CFrmAbout(app.pFrmMain);
    app.Settings.BkgGrphColor = COLOR_RED;
    InstallScanDisplay();

    // The report is queued, not logged, because the main window is not shown yet; the loop over
    // StartReports below writes it out. An empty text means there is nothing to tell.
    const std::string settingsReport =
        SettingsLoadMessage(app.SettingsFilePath, LoadSettingsFile(app.SettingsFilePath, app.Settings));
    if (!settingsReport.empty())
        app.StartReports.push_back(settingsReport);
    // A negative stored type leaves the slot's record as it is: -1 changes nothing, while 1 is
    // copied into bScanType.
    for (int slot = 0; slot < NUM_SLOTS; ++slot)
        if (app.Settings.ScanObjScanType[slot] >= 0)
            app.ScanObjTable[slot].bScanType = static_cast<uint8_t>(app.Settings.ScanObjScanType[slot]);

    CMainWindow &main = *app.pFrmMain;
    main.show();
    main.LoadWindow();

    // Items are added in slot order, so an item's index is its slot number. The all-boards window
    // relies on this when it takes its texts by itemText(slot) further down.
    main.CmbIPAddrEdit->clear();
    for (int slot = 0; slot < NUM_SLOTS; ++slot)
        main.CmbIPAddrEdit->addItem(QString::fromStdString(BoardEntryText(slot, app.Board(slot).IPAddress)));
    main.CmbIPAddrEdit->setCurrentIndex(0);
    main.IP = app.Board(0).IPAddress;
    app.CurrentBoard = 0;
    main.ShowBoardView();
    for (const std::string &szReport : app.StartReports) {
        main.AddLogWnd(szReport);
        std::cerr << "ravix-demo: " << szReport << std::endl;
    }

    CFrmViewAllVorlas &all = *app.pFrmViewAllVorlas;
    for (int slot = 0; slot < NUM_SLOTS; ++slot)
        all.m_pVorlaID[slot]->setText(main.CmbIPAddrEdit->itemText(slot));
    all.m_onShowDetail = ShowDetailClicked;
    // Runs however the window gets hidden, so the action's tick follows the window.
    all.m_onHidden = [] {
        if (App().pFrmMain)
            App().pFrmMain->m_pActShowAllVorlas->setChecked(false);
    };
    // Closing this window ends the whole program without the OkToExit question, and only if the
    // guard could be entered. CloseAllAndExit makes a guard of its own but does not test it, so it
    // still runs when called from inside this one.
    all.m_onClosed = [] {
        HandlerGuard guard;
        if (guard.Entered())
            CloseAllAndExit();
    };

    app.FlgBoardSwitch = false;
    main.Timer2->start();
    // The polled methods poll while a slot scans.
    main.AllowPolling(!app.FlgCallback);
    main.ScanAcquisitionMethod->setText(MethodLabel(app.Method));
    // The priority menu shows the setting of the thread that delivers the data, polling or event;
    // with neither in use it is greyed.
    if (app.Method == DeliveryMethod::Timer)
        main.SetMenuThreadPriority(app.Settings.PollThreadPriority);
    else if (app.FlgEventThread)
        main.SetMenuThreadPriority(app.Settings.EventThreadPriority);
    else
        main.m_pMenuThreadPriority->setEnabled(false);
    app.ClockTicks = 0;
    return true;
}

// Asks only when a board is both connected and not stopped; with no such board the answer is true
// and no box appears.
bool OkToExit()
{
    DemoState &app = App();
    std::string list;
    for (int slot = 0; slot < NUM_SLOTS; ++slot)
        if (app.Board(slot).Connected && app.ScanObjTable[slot].bScanStopped == 0)
            list += app.Board(slot).IPAddress + ", ";
    if (list.empty())
        return true;
    return Dialogs().MessageBox(app.pFrmMain, list + " still scanning. Do you still want to exit ?",
                                MsgButtons::YesNo) == MsgAnswer::Yes;
}

void CloseAllAndExit(int nStatus)
{
    DemoState &app = App();
    // Without a loaded driver nothing is done, and the event loop is not told to end either. Past
    // this point the main window must exist, since it is used unchecked.
    if (!app.bDriverLoaded)
        return;
    CMainWindow &main = *app.pFrmMain;
    // Nothing else starts while the program closes down.
    HandlerGuard guard;
    main.AddLogWnd("WAIT.....CLOSING ALL CONNECTIONS");
    // Scans and connections end while the driver is still loaded, so this has to stay ahead of
    // ReleaseDriver.
    EndEveryScanAndConnection();
    StopTimers(&main);
    // Comes before the settings are written, so that whatever it stores in them still reaches the
    // file.
    main.SaveBoardView();
    // An empty result means the file was saved. A failure is shown to the operator but does not
    // hold up the exit.
    const std::string failure = SaveSettingsFile(app.SettingsFilePath, app.Settings);
    if (!failure.empty())
        Dialogs().MessageBox(&main, failure, MsgButtons::Ok, MsgIcon::Warning);
    ReleaseDriver();
    // The windows are only hidden here, as callers may still be running inside their handlers;
    // DestroyWindows deletes them later.
    for (QWidget *pWindow : QApplication::topLevelWidgets())
        pWindow->hide();
    QCoreApplication::exit(nStatus);
}

// Each window has both a Qt parent and a unique_ptr, so the returned vector must go before the
// parents do, or the windows would be deleted twice. Windows that already exist are passed over,
// so the list holds only new ones and may be empty.
std::vector<std::unique_ptr<QWidget>> MakeOnDemandWindows()
{
    DemoState &app = App();
    std::vector<std::unique_ptr<QWidget>> windows;
    if (app.pFrmMain) {
        windows.push_back(std::make_unique<CCfgVorlaDlg>(app.pFrmMain));
        windows.push_back(std::make_unique<CFrmTrigSetup>(app.Shown(), app.pFrmMain));
        if (!app.pFrmMain->findChild<CFrmShowErrorLogs *>("frmShowErrorLogs", Qt::FindDirectChildrenOnly))
            windows.push_back(std::make_unique<CFrmShowErrorLogs>(app.pFrmMain));
    }
    if (app.pFrmGraph && !app.pFrmGraph->ChanSetWindow())
        windows.push_back(std::make_unique<CFrmGraphChanSet>(app.pFrmGraph));
    if (app.pFrmExtScan && !app.pFrmExtScan->m_pThermoSetting)
        windows.push_back(std::make_unique<CFrmThermoSetting>(app.pFrmExtScan));
    return windows;
}

void DestroyWindows()
{
    if (!HasState())
        return;
    DemoState &app = App();
    // The view is taken away first, so that no delivery is drawn into a deleted window.
    RemoveScanDisplay();
    CloseAllScanLogs();
    // Deleted ahead of its parent; the main window would otherwise delete it and leave this
    // pointer dangling for a second delete.
    delete app.pFrmAbout;
    for (QWidget *p : std::initializer_list<QWidget *>{app.pFrmExtScan, app.pFrmError, app.pFrmGraph,
                                                       app.pFrmViewAllVorlas, app.pFrmMain, app.pFrmScanData})
        delete p;
    // The display code tests several of these pointers for null, and a repeated call then deletes
    // nothing.
    app.pFrmAbout = nullptr;
    app.pFrmExtScan = nullptr;
    app.pFrmGraph = nullptr;
    app.pFrmError = nullptr;
    app.pFrmViewAllVorlas = nullptr;
    app.pFrmMain = nullptr;
    app.pFrmScanData = nullptr;
}

} // namespace demo
