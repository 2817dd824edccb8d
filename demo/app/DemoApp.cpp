// Start-up: the driver bound, the data-collection method chosen, every slot
// registered, the windows created and the settings read; and the way out.
#include "app/DemoApp.h"

#include "model/AddressText.h"
#include "windows/AllBoardsView.h"
#include "windows/Dialogs.h"
#include "app/DriverEvents.h"
#include "windows/MainWindow.h"
#include "app/ScanData.h"
#include "windows/FrmExtScan.h"
#include "windows/FrmGraph.h"
#include "windows/SimpleWindows.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>

#include <fstream>
#include <sstream>

namespace demo {

namespace {

DemoState *g_pState = nullptr;

std::optional<std::string> ReadWholeFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The driver calls of a method for one slot, in order; the first that
// answers false names itself.
bool RegisterBoard(DeliveryMethod method, SSCAN_OBJ *pObj, SSCAN_VOLTS_BUFF *pVolts, std::string &errMsg)
{
    DriverApi &drv = Drv();
    if (!drv.Pub_PtrTransfer(pVolts, pObj)) {
        errMsg = "Pub_PtrTransfer.....Failed";
        return false;
    }
    if (method == DeliveryMethod::EventThreadCallback || method == DeliveryMethod::EventThreadTimer) {
        if (!drv.Pub_NetworkEventThread(pObj)) {
            errMsg = "Pub_NetworkEventThread.......Failed";
            return false;
        }
    }
    if (method == DeliveryMethod::Callback || method == DeliveryMethod::EventThreadCallback) {
        if (!drv.Pub_SetCallBackFunc(pObj, OnScanData)) {
            errMsg = "Pub_SetCallBackFunc........Failed";
            return false;
        }
    } else if (!drv.Pub_NoCallback(pObj)) {
        errMsg = "Pub_NoCallback........Failed";
        return false;
    }
    return true;
}

constexpr int STOP_REPEAT_MS = 10; // pause between the repeats of a pending stop

// Waits nMs while Qt's events (and with them the program's timers) go on.
void WaitWithEvents(int nMs)
{
    QEventLoop loop;
    QTimer::singleShot(nMs, &loop, &QEventLoop::quit);
    loop.exec();
}

void StopTimers(CMainWindow *pMain)
{
    if (!pMain)
        return;
    pMain->Timer1->stop();
    pMain->Timer2->stop();
    pMain->TmEndScan->stop();
}

} // namespace

DemoState &App() { return *g_pState; }

bool StartProgram(const DemoSetup &setup)
{
    static DemoState *pPrevious = nullptr;
    delete pPrevious; // a process runs the program once; tests may run it again
    g_pState = pPrevious = new DemoState();
    DemoState &app = *g_pState;
    app.Setup = setup;
    app.Settings.ExtraCfgLines.clear();

    BindResult bind = LoadDriverLib(setup.szLibrary);
    app.DriverFolder = bind.szDriverFolder;
    if (!bind.bOk) {
        app.DriverErrMsg = bind.szDriverErrMsg;
        Dialogs().MessageBox(nullptr, app.DriverErrMsg, MsgButtons::Ok);
        ReleaseRejectedDriverLib();
        return false;
    }
    app.bDriverLoaded = true;
    app.FlgEventThread = false;
    app.SettingsFilePath = app.DriverFolder + "Ravix.cfg";

    std::optional<std::string> cfg = ReadWholeFile(app.DriverFolder + "Callback.cfg");
    app.Method = ChooseMethod(cfg ? &*cfg : nullptr);
    app.FlgCallback = app.Method == DeliveryMethod::Callback || app.Method == DeliveryMethod::EventThreadCallback;
    app.FlgEventThread =
        app.Method == DeliveryMethod::EventThreadCallback || app.Method == DeliveryMethod::EventThreadTimer;
    if (!InstallDriverEvents()) {
        Dialogs().MessageBox(nullptr, "The window thread has no message queue for the driver's callbacks",
                             MsgButtons::Ok);
        return false;
    }

    for (int slot = 0; slot < NUM_SLOTS; ++slot) {
        SetBoardDefaults(app.Board(slot));
        if (!RegisterBoard(app.Method, &app.ScanObjTable[slot], &app.VoltsBuffTable[slot], app.DriverErrMsg)) {
            // The slots registered so far stay with the driver until the
            // process ends: the driver keeps pointers to their records.
            Dialogs().MessageBox(nullptr, app.DriverErrMsg, MsgButtons::Ok);
            RemoveDriverEvents();
            app.bDriverLoaded = false;
            return false;
        }
    }

    app.pFrmScanData = new CFrmScanData();
    app.pFrmMain = new CMainWindow();
    app.pFrmViewAllVorlas = new CFrmViewAllVorlas();
    app.pFrmGraph = new CFrmGraph();
    app.pFrmError = new CFrmError();
    app.pFrmExtScan = new CFrmExtScan();
    app.pFrmExtScan->SaveOrgX();
    app.pFrmAbout = new CFrmAbout(app.pFrmMain);
    app.Settings.BkgGrphColor = COLOR_RED;

    LoadSettingsFile(app.SettingsFilePath, app.Settings);
    for (int slot = 0; slot < NUM_SLOTS; ++slot)
        if (app.Settings.ScanObjScanType[slot] >= 0)
            app.ScanObjTable[slot].bScanType = static_cast<uint8_t>(app.Settings.ScanObjScanType[slot]);

    CMainWindow &main = *app.pFrmMain;
    main.show();
    main.LoadWindow();

    main.CmbIPAddrEdit->clear();
    for (int slot = 0; slot < NUM_SLOTS; ++slot)
        main.CmbIPAddrEdit->addItem(QString::fromStdString(BoardEntryText(slot, app.Board(slot).IPAddress)));
    main.CmbIPAddrEdit->setCurrentIndex(0);
    main.IP = app.Board(0).IPAddress;
    app.CurrentBoard = 0;
    main.ShowBoardView();

    CFrmViewAllVorlas &all = *app.pFrmViewAllVorlas;
    for (int slot = 0; slot < NUM_SLOTS; ++slot)
        all.m_pVorlaID[slot]->setText(main.CmbIPAddrEdit->itemText(slot));
    all.m_onShowDetail = ShowDetailClicked;
    all.m_onHidden = [] {
        if (App().pFrmMain)
            App().pFrmMain->m_pActShowAllVorlas->setChecked(false);
    };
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
    if (app.Method == DeliveryMethod::Timer)
        main.SetMenuThreadPriority(app.Settings.PollThreadPriority);
    else if (app.FlgEventThread)
        main.SetMenuThreadPriority(app.Settings.EventThreadPriority);
    else
        main.m_pMenuThreadPriority->setEnabled(false);
    app.ClockTicks = 0;
    return true;
}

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
    if (!app.bDriverLoaded)
        return;
    CMainWindow &main = *app.pFrmMain;
    // Nothing else starts while the program closes down.
    HandlerGuard guard;
    main.AddLogWnd("WAIT.....CLOSING ALL CONNECTIONS");
    DriverApi &drv = Drv();
    for (int slot = 0; slot < NUM_SLOTS; ++slot) {
        SSCAN_OBJ *pObj = &app.ScanObjTable[slot];
        // The polled methods answer a pending stop at once; the timers go on
        // reading the stream (the stop token comes behind the last points)
        // and the window stays alive between the repeats.
        while ((app.LastResult = drv.Pub_EndScan(pObj)) == PENDING)
            WaitWithEvents(STOP_REPEAT_MS);
        drv.Pub_CloseConnection(pObj);
    }
    StopTimers(&main);
    main.SaveBoardView();
    const std::string failure = SaveSettingsFile(app.SettingsFilePath, app.Settings);
    if (!failure.empty())
        Dialogs().MessageBox(&main, failure, MsgButtons::Ok, MsgIcon::Warning);
    RemoveDriverEvents();
    UnloadDriverLib();
    app.bDriverLoaded = false;
    for (QWidget *pWindow : QApplication::topLevelWidgets())
        pWindow->hide();
    QCoreApplication::exit(nStatus);
}

void OnScanData()
{
    DemoState &app = App();
    for (int slot = 0; slot < NUM_SLOTS; ++slot) {
        SSCAN_OBJ &o = app.ScanObjTable[slot];
        if (!o.bNewData)
            continue;
        o.bNewData = 0;
        if (app.Board(slot).LogActive)
            LogScanData(slot);
        ShowDelivery(slot);
    }
}

void DestroyWindows()
{
    if (!g_pState)
        return;
    DemoState &app = *g_pState;
    delete app.pFrmAbout;
    for (QWidget *p : std::initializer_list<QWidget *>{app.pFrmExtScan, app.pFrmError, app.pFrmGraph,
                                                       app.pFrmViewAllVorlas, app.pFrmMain, app.pFrmScanData})
        delete p;
    app.pFrmAbout = nullptr;
    app.pFrmExtScan = nullptr;
    app.pFrmGraph = nullptr;
    app.pFrmError = nullptr;
    app.pFrmViewAllVorlas = nullptr;
    app.pFrmMain = nullptr;
    app.pFrmScanData = nullptr;
}

} // namespace demo
