// What the program does with scan data once the driver has put them into a
// slot's records: the 10 ms poll of the polled methods (the callback
// methods arrive through OnScanData), the scan log, the readings of the
// main window, the multi-channel readings window and the all-boards window,
// extended scans with their offset and thermocouple conversions, and the
// first data of a triggered scan. All eight slots are served, shown or not.
#pragma once

#include <QString>

#include <string>
#include <string_view>
#include <vector>

namespace demo {

// Timer1: reads what the driver holds for every scanning slot.
void PollScanData();

// The display of one delivery now in a slot's records.
void ShowDelivery(int slot);

// Reads up to ten extended scans of a slot, corrects, converts, logs and shows them.
void ReadExtendedData(int slot);

// The data lines of the delivery now in the slot's records, into its log.
void LogScanData(int slot);

// Row 0, 1, 6 or 7 of a slot's row in the all-boards window; other rows are ignored.
void ShowInAllBoards(int slot, int row, const QString &text);

// Volts in the slot's format (by its input range).
QString SlotVolts(int slot, double value);

// A slot's scan log file: created with its head (false when it cannot be
// created), lines appended, closed. A write that fails switches the slot's
// logging off with a line in its event log; the scan goes on.
bool OpenScanLog(int slot, const std::string &path, const std::vector<std::string> &headLines);
void WriteScanLogLines(int slot, const std::vector<std::string> &lines);
void CloseScanLog(int slot);

} // namespace demo
