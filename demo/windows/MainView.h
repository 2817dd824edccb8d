// What the program's other windows ask of the main window, and all they
// know of it: the channel and zoom it shows, the reading boxes of the shown
// slot, the scan options they follow, its event log and its board view.
// CMainWindow implements it; no other window reaches its widgets.
#pragma once

#include <QString>

#include <cstdint>
#include <string>

class QWidget;

namespace demo {

// The main window's boxes of the shown slot's readings.
enum class EReading { Volts, DigIn, Min, Max, EffBits, ScansCompleted };

class IMainView {
public:
    virtual ~IMainView() = default;

    // The selected channel: a row of a scan, or 16 x input + sub-channel of
    // an extended scan.
    virtual uint8_t SelectedChannel() const = 0;
    // The row the graph's single trace follows in multi-channel scans.
    virtual uint8_t DisplayedChannel() const = 0;
    // The graph's zoom steps, kept with the board's view.
    virtual uint8_t ZoomIndex() const = 0;
    virtual void SetZoomIndex(uint8_t bZoomIndex) = 0;
    // "Multi Chan" is chosen.
    virtual bool MultiChannelChosen() const = 0;
    // Makes the extended-scan channel that the channel box and the digital
    // output choose the selected one; false when they choose none.
    virtual bool GetExScanSelChan() = 0;

    // The box shows the text at the next display tick, while the slot
    // (-1: any) is still shown.
    virtual void ShowReading(EReading reading, const QString &text, int slot) = 0;
    // The "Scan Error" indication.
    virtual void EnableShowError() = 0;

    // The scan options the extended sheet and the scan log change.
    virtual void SetCalibrationScan(bool bTicked) = 0;
    virtual void UntickExtendedScan() = 0;
    virtual void UntickScanLog() = 0;

    // A triggered scan of the shown slot has started.
    virtual void ShowTriggered() = 0;
    // The event log of the shown slot: the time of day, a blank and the text.
    virtual void AddLogWnd(const std::string &text) = 0;
    // The shown slot's view saved to its settings, and rebuilt from them.
    virtual void SaveBoardView() = 0;
    virtual void ShowBoardView() = 0;
    // Connects the shown slot, or disconnects it.
    virtual void ConnectClick() = 0;
    // The main window shown or hidden, and as the parent of dialogs.
    virtual void ShowWindow(bool bShown) = 0;
    virtual QWidget *Window() = 0;
};

// The program's main window; none before start-up made it or after exit.
IMainView *MainView();

// A line about a slot: the shown slot logs in the window, any other appends
// "HH:MM:SS text" and a line feed to its record's event log.
void LogForSlot(int slot, const std::string &text);

} // namespace demo
