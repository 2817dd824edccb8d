// The buttons that send one command to the shown board and log the outcome.
// The commands chain: "&Init" sends the rate, a rate change ends with a
// calibration, and a calibration ends with the channel.
#include "app/DemoApp.h"
#include "app/Dialogs.h"
#include "app/DriverBinding.h"
#include "model/ErrorText.h"
#include "windows/MainWindow.h"
#include "model/NumberFormat.h"
#include "model/BoxNumbers.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>
#include <optional>

namespace demo {

namespace {

// FormatNumber returns a std::string, and the widgets that show these values take a QString.
QString Formatted(const char *szPattern, double value) { return QString::fromStdString(FormatNumber(szPattern, value)); }

// Commands the board does not echo answer NO_ECHO_COMMAND once sent; only a
// send that failed is a failure.
bool Sent(int result) { return result == 0 || result == NO_ECHO_COMMAND; }

// The channel is a uint8_t, which std::to_string promotes to int, so channel 3 is logged as "Set
// channel >>3" and not as a control character. NO_ECHO_COMMAND counts as sent here, as it does for
// digital output.
std::string ChannelLine(int result, uint8_t bChan)
{
    return Sent(result) ? "Set channel >>" + std::to_string(bChan) : "Set channel >> FAILED -" + ErrorCodeName(result);
}

} // namespace

void CMainWindow::SignOn() { SendRate(); }

// Runs in order: rate, offset and full-scale calibration, channel. SysCal follows even when the
// rate was refused, so app.LastResult then holds the calibration's result and the rate's outcome
// remains in the log alone.
void CMainWindow::SendRate()
{
    DemoState &app = App();
    SSCAN_OBJ &o = app.ShownObj();
    cmdKeepFocus->setFocus();
    double fRate = WholeTextNumber(ComboRate->currentText().toStdString()).value_or(0.0);
    // fRate goes in by address, so whatever the call leaves in it is what gets stored, logged and
    // shown below. Text that is not wholly a number is sent as 0.0.
    app.LastResult = Drv().Pub_SetRate(&o, &fRate);
    if (app.LastResult != 0) {
        AddLogWnd("Set Rate >>FAILED -" + ErrorCodeName(app.LastResult));
    } else {
        o.fRate = fRate;
        SetNormalFace(SndRateBtn);
        AddLogWnd("Set Rate >>" + FormatNumber("##.000", fRate));
        ComboRate->setEditText(Formatted("##.0", fRate));
    }
    SysCal();
    SetNormalFace(SndRateBtn);
    cmdKeepFocus->setFocus();
}

// Both calibrations write to m_fConvReading, so the offset value must be logged before Pub_FsCal
// reuses the member. The second result also replaces the first in app.LastResult, and the
// channel's result goes to the log without being kept there.
void CMainWindow::SysCal()
{
    DemoState &app = App();
    SSCAN_OBJ &o = app.ShownObj();
    app.LastResult = Drv().Pub_OfsCal(&o, &m_fConvReading);
    AddLogWnd(app.LastResult != 0 ? "OfCal >> FAILED -" + ErrorCodeName(app.LastResult)
                                   : "OfCal >>" + FormatNumber("##0.00000", m_fConvReading));
    app.LastResult = Drv().Pub_FsCal(&o, &m_fConvReading);
    AddLogWnd(app.LastResult != 0 ? "FsCal >> FAILED -" + ErrorCodeName(app.LastResult)
                                   : "FsCal >>" + FormatNumber("##0.00000", m_fConvReading));
    bSelChan = WholeTextByte(ChanSel->currentText().toStdString()).value_or(0);
    AddLogWnd(ChannelLine(Drv().Pub_SetChan(&o, bSelChan), bSelChan));
}

void CMainWindow::SendChangeChannelCmd()
{
    DemoState &app = App();
    SSCAN_OBJ &o = app.ShownObj();
    const std::optional<uint8_t> chan = WholeTextByte(ChanSel->currentText().toStdString());
    // Unreadable text leaves bSelChan and the button's face as they were, and nothing is sent.
    if (!chan)
        return;
    bSelChan = *chan;
    SetNormalFace(BtnSendChan);
    // While an extended scan runs, the channel is sent once GetExScanSelChan agrees, and no line
    // is logged. A stopped board, or one in another scan type, gets the plain command.
    const bool bExtended = o.bScanType == SCAN_EXTENDED || o.bScanType == SCAN_EXTENDED_CAL;
    if (!bExtended || o.bScanStopped != 0) {
        AddLogWnd(ChannelLine(Drv().Pub_SetChan(&o, bSelChan), bSelChan));
    } else if (GetExScanSelChan()) {
        Drv().Pub_SetChan(&o, bSelChan);
    }
}

void CMainWindow::SendDigout()
{
    DemoState &app = App();
    SSCAN_OBJ &o = app.ShownObj();
    std::optional<double> value = WholeTextNumber(EditDigout->text().toStdString());
    if (!value) {
        // The range is tested before rounding: 254.6 passes and is sent as 255, while 255.3 and
        // -0.2 are refused.
        EditDigout->clear();
    } else if (*value < 0 || *value > 255) {
        Dialogs().MessageBox(this, "Invalid digital output. Digital output must be between 0 and 255",
                             MsgButtons::Ok);
        EditDigout->clear();
    } else {
        const bool bExtended = o.bScanType == SCAN_EXTENDED || o.bScanType == SCAN_EXTENDED_CAL;
        // In extended scans the low four bits of the selected channel are shown in this same box
        // (see StartExtendedScan), so a new output value may change the channel too. The channel
        // goes out before the output.
        if (bExtended && GetExScanSelChan())
            Drv().Pub_SetChan(&o, bSelChan);
        // Halves go to the even neighbour: 2.5 sends 2, 3.5 sends 4.
        const auto bValue = static_cast<uint8_t>(static_cast<int>(std::nearbyint(*value)) & 0xFF);
        m_bLastDigOut = bValue;
        app.LastResult = Drv().Pub_SetMaskedDigOut(&o, 255, bValue);
        AddLogWnd(Sent(app.LastResult) ? "Set digital output >>" + std::to_string(bValue)
                                       : "Set digital output >> FAILED -" + ErrorCodeName(app.LastResult));
    }
    SetNormalFace(BtnSendDigout);
    cmdKeepFocus->setFocus();
}

void CMainWindow::GetConv()
{
    DemoState &app = App();
    ResetShowError();
    // One call fills both the voltage and the digital input, so on failure both boxes are
    // overwritten with question marks and no earlier reading can pass for a new one.
    app.LastResult = Drv().Pub_GetPolledConv(&app.ShownObj(), &m_fConvReading, &bLastDigIn);
    if (app.LastResult != 0) {
        AddLogWnd("Get conversion >> FAILED -" + ErrorCodeName(app.LastResult));
        EditVoltage->setText("????????");
        EditDigin->setText("???");
    } else {
        AddLogWnd("Get conversion >> OK");
        EditVoltage->setText(Formatted("+0.000000;-0.000000", m_fConvReading));
        EditDigin->setText(QString::number(bLastDigIn));
    }
    cmdKeepFocus->setFocus();
}

void CMainWindow::ChangeAverage()
{
    DemoState &app = App();
    SSCAN_OBJ &o = app.ShownObj();
    // A changed length resets the scan record, so nothing happens while a scan runs.
    if (o.bScanStopped == 0)
        return;
    const double fAvg = WholeTextNumber(ComboAvg->currentText().toStdString()).value_or(0.0);
    if (fAvg < 0.0 || fAvg >= 256.0)
        return; // not a length the scan record can hold
    // Fractions are cut off, not rounded: 16.9 gives 16, and 255.9 passes the check above and
    // gives 255, the largest value the byte holds.
    o.bAvg = static_cast<uint8_t>(static_cast<int>(std::trunc(fAvg)) & 0xFF);
    Drv().Pub_ResetScanDataObj(&o, o.bScanType, o.bNumOfDataChan, o.bAvg, o.fRate);
    AddLogWnd("Change average to " + ComboAvg->currentText().toStdString());
}

void CMainWindow::ResetMaxMin()
{
    DemoState &app = App();
    Drv().Pub_ResetMinMax(&app.ShownObj());
    EffBitEdit->clear();
    MinReading->clear();
    MaxReading->clear();
    BoardSettings &s = app.Shown();
    // The extremes start the wrong way round, minimum at 100 and maximum at -100, so that a first
    // reading such as 2.5 lies below the one and above the other.
    s.AD0SubMin.fill(100.0);
    s.AD1SubMin.fill(100.0);
    s.AD0SubMax.fill(-100.0);
    s.AD1SubMax.fill(-100.0);
}

void CMainWindow::UpdateRTCClick()
{
    DemoState &app = App();
    app.LastResult = Drv().Pub_SetRTC(&app.ShownObj());
    AddLogWnd("Set RTC >> OK");
    // ConnectClick is a toggle: with m_bConnectDisconnects set it ends the scan and closes the
    // connection, otherwise it tries to connect.
    ConnectClick();
}

void CMainWindow::RTCDiff()
{
    DemoState &app = App();
    SSCAN_OBJ &o = app.ShownObj();
    if (!Drv().Pub_IsFirmwareVersionGreaterThanEqualTo(&o, 8, 23, 2006)) {
        Dialogs().MessageBox(this, "Not supported by this firmware version", MsgButtons::Ok);
        return;
    }
    int32_t lSeconds = 0;
    // The result stays local, so app.LastResult keeps the outcome of the previous command.
    const int result = Drv().Pub_GetTimeDiff(&o, &lSeconds);
    AddLogWnd(result != 0 ? "Call Failed  " + ErrorCodeName(result) : "Time diff   " + std::to_string(lSeconds) + "secs");
}

void CMainWindow::TestPins()
{
    DemoState &app = App();
    app.LastResult = Drv().Pub_TestPins(&app.ShownObj());
    AddLogWnd(app.LastResult == 0 ? " Test Pins -  Success" : " Test Pins -  " + ErrorCodeName(app.LastResult));
}

} // namespace demo
