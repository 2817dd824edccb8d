// The program-wide state, and start-up and exit as far as the driver goes.
#pragma once

#include "model/CallbackCfg.h"
#include "app/DriverBinding.h"
#include "model/SettingsFile.h"

#include <ravix/ravix.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

class QDialog;
class QWidget;

namespace demo {

class CMainWindow;
class CFrmScanData;
class CFrmViewAllVorlas;
class CFrmError;
class CFrmGraph;
class CFrmExtScan;

// What start-up may be given besides the defaults: tests load a stand-in
// library or reach simulated boards on other ports. Operators see none of it.
struct DemoSetup {
    const char *szLibrary = DRIVER_LIBRARY;
    int nBoardPort = 23;
};

// Program-wide state. The scan records stay at these addresses from their
// registration with the driver until it has been told to exit.
struct DemoState {
    DemoSetup Setup;
    std::string DriverErrMsg;
    std::string DriverFolder;
    std::string SettingsFilePath;
    // What start-up could not use, said once the event log is there.
    std::vector<std::string> StartReports;
    std::array<SSCAN_OBJ, NUM_SLOTS> ScanObjTable{};
    // The records are packed to 4 bytes; aligned to 8, every double of the
    // volts buffers (a whole number of doubles long) is at its natural place.
    alignas(8) std::array<SSCAN_VOLTS_BUFF, NUM_SLOTS> VoltsBuffTable{};
    AppSettings Settings; // BoardSettingsTable, thread priorities, graph background, foreign lines
    int16_t CurrentBoard = 0;
    int32_t LastResult = 0;
    DeliveryMethod Method = DeliveryMethod::EventThreadTimer;
    bool FlgCallback = false;
    bool FlgEventThread = false;
    bool FlgBoardSwitch = false;
    int16_t ClockTicks = 0;
    bool bDriverLoaded = false;

    // The windows, created in this order at start-up.
    CFrmScanData *pFrmScanData = nullptr;
    CMainWindow *pFrmMain = nullptr;
    CFrmViewAllVorlas *pFrmViewAllVorlas = nullptr;
    CFrmGraph *pFrmGraph = nullptr;
    CFrmError *pFrmError = nullptr;
    CFrmExtScan *pFrmExtScan = nullptr;
    QDialog *pFrmAbout = nullptr;

    BoardSettings &Board(int slot) { return Settings.Boards[slot]; }
    BoardSettings &Shown() { return Settings.Boards[CurrentBoard]; }
    SSCAN_OBJ &ShownObj() { return ScanObjTable[CurrentBoard]; }
};

DemoState &App();

bool HasState();

// Start-up as far as the driver goes: a new state, the driver bound, the
// method chosen from "Callback.cfg", the driver's queue on the event loop and
// every slot registered. False when the program must end at once (the reason
// has been shown through the dialogs).
bool StartDriver(const DemoSetup &setup);

// Ends every slot's scan (repeating a pending stop while the windows stay
// alive) and closes its connection.
void EndEveryScanAndConnection();

// The driver's queue off the event loop and the driver unloaded.
void ReleaseDriver();

} // namespace demo
