// Start-up as far as the driver goes: the driver bound, the data-collection
// method chosen and every slot registered; and, at the end, every scan
// stopped, every connection closed and the driver let go.
#include "app/DemoApp.h"

#include "app/Dialogs.h"
#include "app/DriverEvents.h"
#include "app/ScanData.h"
#include "model/ConfigFileRead.h"

#include <QEventLoop>
#include <QTimer>


namespace demo {

namespace {

DemoState *g_pState = nullptr;

// "Callback.cfg" holds a few tokens; past this only its first lines count.
constexpr std::size_t CALLBACK_CFG_READ_LIMIT = 64 * 1024;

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

} // namespace

DemoState &App() { return *g_pState; }

bool HasState() { return g_pState != nullptr; }

bool StartDriver(const DemoSetup &setup)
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

    const std::string callbackCfgPath = app.DriverFolder + "Callback.cfg";
    const ConfigFileText cfg = ReadConfigFile(callbackCfgPath, CALLBACK_CFG_READ_LIMIT);
    if (cfg.State == ConfigFileState::NotRegular)
        app.StartReports.push_back(NotRegularFileMessage(callbackCfgPath));
    app.Method = ChooseMethod(cfg.State == ConfigFileState::Read ? &cfg.Text : nullptr);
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
    return true;
}

void EndEveryScanAndConnection()
{
    DemoState &app = App();
    DriverApi &drv = Drv();
    for (int slot = 0; slot < NUM_SLOTS; ++slot) {
        SSCAN_OBJ *pObj = &app.ScanObjTable[slot];
        // The polled methods answer a pending stop at once; the timers go on
        // reading the stream (the stop token comes behind the last points)
        // and the window stays alive between the repeats.
        while ((app.LastResult = drv.Pub_EndScan(pObj)) == PENDING)
            WaitWithEvents(STOP_REPEAT_MS);
        CloseScanLog(slot);
        app.Board(slot).LogActive = false;
        drv.Pub_CloseConnection(pObj);
    }
}

void ReleaseDriver()
{
    DemoState &app = App();
    RemoveDriverEvents();
    UnloadDriverLib();
    app.bDriverLoaded = false;
}

} // namespace demo
