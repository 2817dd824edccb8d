// The readings of scan data in the windows: the main window, the
// multi-channel readings window, the all-boards window, the extended sheet
// and the graph, paced so that texts reach their boxes at display ticks.
#pragma once

#include <QString>

namespace demo {

// The windows take what the scan data path shows from their creation to
// their end.
void InstallScanDisplay();
void RemoveScanDisplay();

// The display of one delivery now in a slot's records.
void ShowDelivery(int slot);

// Row 0, 1, 6 or 7 of a slot's row in the all-boards window; other rows are ignored.
void ShowInAllBoards(int slot, int row, const QString &text);

// Volts in the slot's format (by its input range).
QString SlotVolts(int slot, double value);

} // namespace demo
