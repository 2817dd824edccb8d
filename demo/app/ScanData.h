// What the program does with scan data once the driver has put them into a
// slot's records: the 10 ms poll of the polled methods (the callback
// methods arrive through OnScanData), the scan log, extended scans with
// their offset and thermocouple conversions, and the first data of a
// triggered scan. All eight slots are served, shown or not; what is shown
// goes to the windows through the scan view they install.
#pragma once

#include <string>
#include <vector>

namespace demo {

// What the scan data path asks of the windows.
class IScanView {
public:
    virtual ~IScanView() = default;
    // A plain delivery is now in the slot's records.
    virtual void ShowDelivery(int slot) = 0;
    // Extended scans were read into the slot's settings (and logged).
    virtual void ShowExtendedScans(int slot) = 0;
    // The first data of a triggered scan are in.
    virtual void ShowTriggered(int slot) = 0;
    // The disk refused a slot's scan log; its logging has been switched off
    // and "Log File" is no longer asked for.
    virtual void ShowLogFailed(int slot) = 0;
};

// The windows' view, installed once they exist; null while there are none.
void SetScanView(IScanView *pView);

// Timer1: reads what the driver holds for every scanning slot.
void PollScanData();

// The callback the driver calls on the window thread when scan data arrived.
void OnScanData();

// Reads up to ten extended scans of a slot, corrects, converts, logs and shows them.
void ReadExtendedData(int slot);

// The data lines of the delivery now in the slot's records, into its log.
void LogScanData(int slot);

// A slot's scan log file: created with its head (false when it cannot be
// created), lines appended, closed. A write that fails switches the slot's
// logging off with a line in its event log; the scan goes on.
bool OpenScanLog(int slot, const std::string &path, const std::vector<std::string> &headLines);
void WriteScanLogLines(int slot, const std::vector<std::string> &lines);
void CloseScanLog(int slot);
// Closes every slot's log, as the windows go.
void CloseAllScanLogs();

} // namespace demo
