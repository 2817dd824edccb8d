// Scanning from the main window: the start of every kind of scan on the
// shown slot, its stop (in the callback methods a wait that keeps the
// window alive, in the polled methods the end-of-scan timer), the board's
// record of when the scan ran, and the scan log's head and end.
#include "model/AddressText.h"
#include "app/DemoApp.h"
#include "app/Dialogs.h"
#include "app/DriverBinding.h"
#include "app/DriverEvents.h"
#include "model/ErrorText.h"
#include "windows/MainWindow.h"
#include "app/ScanData.h"
#include "model/ScanLog.h"
#include "windows/ScanPace.h"
#include "model/ExtScanRules.h"
#include "windows/FrmExtScan.h"
#include "model/NumberFormat.h"
#include "model/BoxNumbers.h"
#include "model/SettingsFile.h"
#include "windows/SimpleWindows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <cmath>
#include <cstring>
#include <optional>

namespace demo {

namespace {

// Length of each wait between two end-of-scan requests in StopScanCallback.
constexpr int STOP_WAIT_SECONDS = 2;
constexpr uint16_t PENDING_REPORT_TICKS = 20; // of TmEndScan's 100 ms: every two seconds
constexpr size_t SCAN_TIME_CHARS = 19;        // "mm/dd/yyyy hh:mm:ss"
constexpr const char *TEN_BLANKS = "          ";

constexpr const char *EXT_IN_CALLBACK = "Extended Scan not available in callback method of data collection";
constexpr const char *TRIG_IN_CALLBACK =
    "Triggered start scan not available in callback method of collecting data from the DLL. To use triggered start "
    "scan, close the demo app, edit callback.cfg to use the polled (#3,4) method, start the demo app. Read "
    "Vorladll.txt for more details on how to setup the demo app for the polled method";
constexpr const char *NO_EXT_CHANNELS =
    " No channels selected for extended scans. Click on extended scan setup and select atleast 1 channels before "
    "starting extended scan";

QString Formatted(const char *szPattern, double value) { return QString::fromStdString(FormatNumber(szPattern, value)); }

// A board time text: at most its first 19 characters, up to its end.
std::string TimeText(const char *pBuffer, size_t size)
{
    // The search stops at the smaller of the buffer size and 19, so a text without a terminator is
    // not read past its end. "08/23/2006 14:05:09.50" is cut to "08/23/2006 14:05:09".
    const size_t length = strnlen(pBuffer, std::min(size, SCAN_TIME_CHARS));
    return std::string(pBuffer, length);
}

} // namespace

// Start and stop share one button, and m_bScanButtonStops tells which it means now. Starting, and
// the polled stop request, hold the handler guard from here; the callback stop takes it piecewise.
void CMainWindow::ScanClick()
{
    const bool bStops = m_bScanButtonStops;
    if (bStops && App().FlgCallback) {
        // Takes the handler guard only around its driver calls, so the other
        // buttons stay usable during its waits.
        if (!HandlerGuard::Busy())
            StopScanCallback();
        return;
    }
    HandlerGuard guard;
    if (!guard.Entered())
        return;
    if (bStops)
        StopScanPolled();
    else
        StartScan();
}

// Order matters: the options are checked first, the scan record is reset next, then the log is
// opened, and the start command goes last. The calls after it are skipped when the driver refuses
// the start.
void CMainWindow::StartScan()
{
    DemoState &app = App();
    SSCAN_OBJ &o = app.ShownObj();
    BoardSettings &s = app.Shown();
    app.pFrmScanData->ClearScanDataWindow();
    ResetShowError();
    // The driver's trigger wait runs in its polled reads only.
    if (app.FlgCallback && ChkTrigScan->isChecked()) {
        ChkTrigScan->setChecked(false);
        Dialogs().MessageBox(this, TRIG_IN_CALLBACK, MsgButtons::Ok);
        return;
    }

    uint8_t bCode;
    int n;
    if (OptMultiChan->isChecked()) {
        if (ChkExtScan->isChecked()) {
            StartExtendedScan();
            return;
        }
        if (CheckCalScan->isChecked()) {
            bCode = SCAN_MULTI_CAL;
            // A calibration scan asks for one channel more than the box says: an entry of 2 gives
            // n = 3.
            n = LeadingWholeNumber(ComboScanArg->currentText().toStdString()) + 1;
            AddLogWnd("Sending MULTI-CHAN Calibration scan");
        } else {
            bCode = SCAN_MULTI;
            n = LeadingWholeNumber(ComboScanArg->currentText().toStdString());
            AddLogWnd("Sending MULTI-CHAN scan");
        }
        // Boxes 2 to 5 are never filled: greyed when more channels are asked for.
        app.pFrmScanData->GreyUnusedRows(LeadingWholeNumber(ComboScanArg->currentText().toStdString()));
        // At most four channels are scanned. With calibration an entry of 4 makes n = 5, which is
        // brought back to 4, and the box then shows 4 as well.
        if (n > 4) {
            n = 4;
            ComboScanArg->setEditText("4");
        }
        // A negative entry becomes 0 here. Without this, the cast to a byte below would turn -1
        // into 255 channels.
        n = std::max(n, 0);
        bSelChan = LeadingLowByte(ChanSel->currentText().toStdString());
    } else {
        if (ChanSel->currentText().isEmpty()) {
            Dialogs().MessageBox(this, "Select a channel", MsgButtons::Ok, MsgIcon::Warning);
            return;
        }
        bCode = SCAN_SINGLE;
        // The mask keeps the low three bits, so the channel is 0 to 7; an entry of 9 selects
        // channel 1. bSelChan receives the masked value.
        n = LeadingWholeNumber(ChanSel->currentText().toStdString()) & 7;
        bSelChan = static_cast<uint8_t>(n);
        AddLogWnd("Sending SINGLE-CHAN scan");
    }
    const auto bCount = static_cast<uint8_t>(n);
    // The record must be reset before the lines below, which show fScanRate from it and write the
    // log head from it.
    Drv().Pub_ResetScanDataObj(&o, bCode, bCount, LeadingLowByte(ComboAvg->currentText().toStdString()), o.fRate);
    // Several channels share the converter, so the multi-channel case shows the record's
    // fScanRate; a single channel shows the conversion rate itself.
    if (OptMultiChan->isChecked()) {
        TxtScanRate->setText(Formatted("#.000", o.fScanRate));
        app.pFrmScanData->show();
        app.pFrmScanData->activateWindow();
    } else {
        TxtScanRate->setText(Formatted("#.000", o.fRate));
    }
    if (CheckDoLogFile->isChecked())
        StartScanLog();
    // A triggered start is sent with the slot's stored input and edge and then waits for the
    // event. TrigScan tells the two kinds of start apart, so the immediate start sets it back to
    // 0.
    if (ChkTrigScan->isChecked()) {
        app.LastResult = Drv().Pub_TrigStartScan(&o, bCode, bCount, s.TrigInput, s.TrigEdge);
        s.TrigScan = 1;
        s.TrigArmed = 1;
        AddLogWnd("WAITING FOR THE TRIGGER");
    } else {
        s.ScanType = bCode;
        app.LastResult = Drv().Pub_StartScan(&o, bCode, bCount);
        s.TrigScan = 0;
    }
    // On refusal, polling is not updated and the window is not rebuilt, so the board's view stays
    // as it was before the start.
    if (app.LastResult != 0) {
        AddLogWnd("FAIL -" + ErrorCodeName(app.LastResult));
        return;
    }
    UpdatePolling();
    ScanPace().Flush();
    SaveBoardView();
    ShowBoardView();
}

// The extended start checks callback mode, channel selection and ranges before it changes the slot
// or calls the driver. StartScan has already cleared the data window and the shown error.
void CMainWindow::StartExtendedScan()
{
    DemoState &app = App();
    SSCAN_OBJ &o = app.ShownObj();
    BoardSettings &s = app.Shown();
    // The driver refuses extended scans where it delivers by callback.
    if (app.FlgCallback) {
        ChkExtScan->setChecked(false);
        Dialogs().MessageBox(this, EXT_IN_CALLBACK, MsgButtons::Ok);
        return;
    }
    // The rate is read from the box here, whereas StartScan passes the rate stored in the scan
    // record.
    const double fRate = LeadingNumber(ComboRate->currentText().toStdString());
    const uint8_t bAvg = LeadingLowByte(ComboAvg->currentText().toStdString());
    if (ExtendedChannelCount(s) == 0) {
        Dialogs().MessageBox(this, NO_EXT_CHANNELS, MsgButtons::Ok);
        return;
    }
    // An empty optional means the ranges are acceptable; otherwise it carries the text to show.
    if (std::optional<std::string> error = ExtendedRangeError(s)) {
        Dialogs().MessageBox(this, *error, MsgButtons::Ok, MsgIcon::Warning);
        return;
    }
    // The driver adds channels 6 and 7 to every calibration scan; the
    // program lays the values out the same way.
    if (s.ExCalScan == 1)
        s.ExAD6 = s.ExAD7 = 1;
    // Counted again after channels 6 and 7 may have been switched on, so that a calibration scan's
    // values per scan include them. The count tested earlier can be smaller.
    s.ExValuesPerScan = ExtendedChannelCount(s);
    Drv().Pub_ResetScanDataObj(&o, SCAN_EXTENDED, 0, bAvg, fRate);
    s.ExAD0Count = ExtendedAD0Count(s);
    const uint8_t bCal = s.ExCalScan == 1 ? 1 : 0;
    // Both the offset and the thermocouple modes keep sub-channel extremes.
    if (s.ExCalScan == 2 || s.ExCalScan == 3)
        ResetSubChannelExtremes(s);
    s.ExScanCount = 0;

    bool bOk;
    // Both extended calls return true for success, the reverse of the start calls in StartScan,
    // where 0 means success. The reason for a failure has to be fetched with Pub_GetLastError.
    if (ChkTrigScan->isChecked()) {
        bOk = Drv().Pub_TrigExtendedScan(&o, s.ExAD0Start, s.ExAD0End, s.ExAD1Start, s.ExAD1End, s.ExAD6, s.ExAD7,
                                         bCal, s.ExMuxInvert, s.TrigInput, s.TrigEdge);
        s.TrigScan = 1;
        s.TrigArmed = 1;
        AddLogWnd("WAITING FOR THE TRIGGER");
    } else {
        bOk = Drv().Pub_ExtendedScan(&o, s.ExAD0Start, s.ExAD0End, s.ExAD1Start, s.ExAD1End, s.ExAD6, s.ExAD7, bCal,
                                     s.ExMuxInvert);
    }
    if (!bOk) {
        AddLogWnd("Pub_ExtendedScan >> Failed >> " + ErrorCodeName(Drv().Pub_GetLastError(&o)));
        // A refused scan also unticks the extended option, so the next press of the button starts
        // an ordinary scan unless it is ticked again.
        app.pFrmExtScan->hide();
        ChkExtScan->setChecked(false);
        return;
    }
    s.ExScansTotal = 0;
    UpdatePolling();
    // The log is opened after the driver has accepted the scan, so a refused extended scan leaves
    // no file behind.
    if (CheckDoLogFile->isChecked())
        StartScanLog();
    if (s.ExCalScan == 1) {
        AddLogWnd("Sending EXTENDED-Calibration scan ");
    } else if (s.ExCalScan == 2) {
        AddLogWnd("Sending EXTENDED Calibration scan with -");
        AddLogWnd("- sub chan 0 as the offset channel");
    } else {
        AddLogWnd("Sending EXTENDED scan");
    }
    TxtScanRate->setText(Formatted("##.000", o.fScanRate));
    app.pFrmExtScan->UpdateGUI();
    app.pFrmExtScan->show();
    // When the boxes give no usable selection, the slot's default is taken and shown split in two:
    // 35 puts 35 / 16 = 2 in the channel box and 35 & 15 = 3 in the digital output box.
    if (!GetExScanSelChan()) {
        bSelChan = DefaultExtendedSelChan(s);
        ChanSel->setEditText(QString::number(bSelChan / 16));
        EditDigout->setText(QString::number(bSelChan & 15));
        SetNormalFace(BtnSendChan);
        SetNormalFace(BtnSendDigout);
    }
    // Sent in both cases, so the board's selected channel matches bSelChan once the scan runs.
    Drv().Pub_SetChan(&o, bSelChan);
    ScanPace().Flush();
    SaveBoardView();
    ShowBoardView();
}

// Events are still delivered during the wait: buttons work, timers fire, the board can change and
// the program can close. A caller must test its assumptions again afterwards, as StopScanCallback
// does.
void CMainWindow::WaitSeconds(int nSeconds)
{
    // Qt's timers run on the monotonic clock: midnight does not lengthen the wait.
    QEventLoop loop;
    QTimer::singleShot(nSeconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
}

// Each round asks the driver to end the scan, waits two seconds and then judges the answer.
// PENDING starts another round, with no limit on their number; other results leave the loop.
void CMainWindow::StopScanCallback()
{
    DemoState &app = App();
    SSCAN_OBJ &o = app.ShownObj();
    // Remembered because another board may be shown by the time a wait ends.
    const int slot = app.CurrentBoard;
    CmbIPAddrEdit->setEnabled(false);
    BtnScan->setEnabled(false);
    int result;
    for (;;) {
        {
            // This inner block releases the guard before the wait. Held across it, the guard would
            // lock out the other buttons and the link check.
            HandlerGuard guard;
            result = app.LastResult = Drv().Pub_EndScan(&o);
        }
        WaitSeconds(STOP_WAIT_SECONDS);
        // Must be the first test after the wait: with the driver unloaded, no further driver call
        // may follow.
        if (!app.bDriverLoaded)
            return; // the program was closed during the wait
        if (app.CurrentBoard != slot) {
            // Disconnected and left during the wait: no confirmation will be shown.
            AbandonStop(slot);
            return;
        }
        if (result != PENDING)
            break;
        AddLogWnd("PENDING");
    }
    // The waits are over, so the guard is held for the remaining driver calls and the rebuilding
    // of the window.
    HandlerGuard guard;
    std::string start, stop;
    double fDuration = 0.0;
    if (result == TIME_OUT) {
        AddLogWnd("TIMEOUT");
    } else if (result == OK) {
        AddLogWnd("STOP SCAN Confirmed");
        // Boards with older firmware give no scan times. The texts then stay empty and the
        // duration 0, and FinishStop passes them on like that.
        if (Drv().Pub_IsFirmwareVersionGreaterThanEqualTo(&o, 8, 23, 2006))
            ScanTimeReport(start, stop, fDuration);
    }
    if (ChkExtScan->isChecked()) {
        app.pFrmExtScan->hide();
        CmdExtScanSetup->setEnabled(true);
    }
    FinishStop(slot, start, stop, fDuration, true);
}

// What both stops end with: the log's end lines, the window rebuilt (the
// lines logged while stopping belong to the slot's log as well) and the
// channel sent again.
void CMainWindow::FinishStop(int slot, const std::string &start, const std::string &stop, double fDuration,
                             bool bPadTo50)
{
    // The end lines must be written before ScanLogFile(1), which closes the file.
    if (CheckDoLogFile->isChecked()) {
        WriteScanLogLines(slot, ScanLogEndLines(start, stop, fDuration, bPadTo50));
        ScanLogFile(1);
    }
    ScanPace().Flush();
    SaveBoardView();
    ShowBoardView();
    // Read after the rebuild, so the channel sent is the one the window now shows. Text with no
    // leading number depends on what LeadingLowByte returns for it.
    bSelChan = LeadingLowByte(ChanSel->currentText().toStdString());
    // Addressed through the slot given by the caller, which both stops have compared with the
    // current board beforehand.
    Drv().Pub_SetChan(&App().ScanObjTable[slot], bSelChan);
    AddLogWnd("Set channel >>" + std::to_string(bSelChan));
    CmbIPAddrEdit->setEnabled(true);
}

// Sends the first request and returns at once. EndScanTick repeats the request on each timer tick
// until a final answer comes, so the window is not held up.
void CMainWindow::StopScanPolled()
{
    DemoState &app = App();
    app.LastResult = Drv().Pub_EndScan(&app.ShownObj());
    AddLogWnd("Sending STOP SCAN");
    m_usEndScanTicks = 0;
    // EndScanTick compares this with the current board to notice that another slot has been shown
    // since the stop was requested.
    m_nStoppingSlot = app.CurrentBoard;
    // The address box and the scan button stay disabled while the stop is under way; FinishStop
    // enables the address box again.
    CmbIPAddrEdit->setEnabled(false);
    BtnScan->setEnabled(false);
    TmEndScan->start();
}

// A stop that can no longer be confirmed on the window: the slot's log ends.
void CMainWindow::AbandonStop(int slot)
{
    // Works on the slot passed in. ScanLogFile cannot be used here because it acts on the shown
    // board, which is a different one by now.
    CloseScanLog(slot);
    App().Board(slot).LogActive = false;
}

void CMainWindow::EndScanTick()
{
    // Waits for a handler that waits inside the driver: the next tick comes.
    HandlerGuard guard;
    if (!guard.Entered())
        return;
    DemoState &app = App();
    const int slot = app.CurrentBoard;
    // Tested before any driver call, as the request would otherwise go to the board now shown,
    // whose scan nobody asked to stop.
    if (slot != m_nStoppingSlot) {
        // The board was disconnected and another shown meanwhile.
        TmEndScan->stop();
        AbandonStop(m_nStoppingSlot);
        return;
    }
    SSCAN_OBJ &o = app.ShownObj();
    const int result = app.LastResult = Drv().Pub_EndScan(&o);
    // OK, TIME_OUT and NOT_CONNECTED are final. Any other result counts as still pending, and the
    // timer asks again at the next tick.
    if (result != OK && result != TIME_OUT && result != NOT_CONNECTED) {
        // The count limits the log to one PENDING line per 20 unanswered ticks; starting again
        // from 0 spaces the next line equally.
        if (++m_usEndScanTicks >= PENDING_REPORT_TICKS) {
            AddLogWnd("PENDING");
            m_usEndScanTicks = 0;
        }
        return;
    }
    // Stopped before the closing steps, so that no further tick can send another end request for a
    // scan already dealt with.
    TmEndScan->stop();
    std::string start, stop;
    double fDuration = 0.0;
    if (result == TIME_OUT) {
        AddLogWnd("TIMEOUT");
    } else if (result == NOT_CONNECTED) {
        // The link went while stopping: no confirmation will come.
        AddLogWnd("Sending STOP SCAN >> " + ErrorCodeName(result));
    } else {
        AddLogWnd("STOP SCAN Confirmation");
        if (Drv().Pub_IsFirmwareVersionGreaterThanEqualTo(&o, 8, 23, 2006))
            ScanTimeReport(start, stop, fDuration);
    }
    // The scan may have been stopped while it still waited for its trigger, in which case the
    // message would otherwise stay on the window.
    PictTrigMsg->hide();
    if (ChkExtScan->isChecked())
        app.pFrmExtScan->hide();
    FinishStop(slot, start, stop, fDuration, false);
}

// The two texts come back in AM/PM form and the duration in seconds, for the log's end lines. This
// call also replaces app.LastResult, so both callers keep the stop's own result in a local
// variable.
void CMainWindow::ScanTimeReport(std::string &start, std::string &stop, double &fDuration)
{
    DemoState &app = App();
    char szStart[50] = {};
    char szStop[50] = {};
    double fSeconds = 0.0;
    app.LastResult = Drv().Pub_GetScanTime(&app.ShownObj(), szStart, szStop, &fSeconds);
    // Emptied before the result is tested, so a failed call hands back empty texts and 0 and not
    // the caller's earlier values.
    start.clear();
    stop.clear();
    fDuration = 0.0;
    if (app.LastResult != 0) {
        AddLogWnd("Pub_GetScanTime error >> " + ErrorCodeName(app.LastResult));
        return;
    }
    // TimeText bounds the text to the buffer before the conversion, so a reply without a
    // terminating zero does no harm.
    start = ConvToAMPM(TimeText(szStart, sizeof szStart));
    stop = ConvToAMPM(TimeText(szStop, sizeof szStop));
    fDuration = fSeconds;
    // Appended in place: GCC 12 misreads a chain of temporaries here as out of bounds.
    auto LogTime = [this](const char* pszCaption, const std::string& strValue) {
        std::string strLine = pszCaption;
        strLine += TEN_BLANKS;
        strLine += strValue;
        AddLogWnd(strLine);
    };
    LogTime("Vorla Recorded Start Scan Time ", start);
    LogTime("Vorla Recorded Stop Scan Time ", stop);
    LogTime("Vorla Recorded Scan Duration", FormatNumber("####0.000", fSeconds) + " secs");
}

void CMainWindow::StartScanLog()
{
    // The clock is read once and split afterwards. Two separate readings around midnight could
    // pair the old date with the new time.
    const QDateTime now = QDateTime::currentDateTime();
    const QDate date = now.date();
    const QTime time = now.time();
    // The demo:: prefix is needed: inside the class, the plain name finds the member being
    // assigned, which hides the function.
    ScanLogFileName =
        demo::ScanLogFileName(IP, date.month(), date.day(), date.year(), time.hour(), time.minute(), time.second());
    ScanLogFile(0);
}

// Mode 0 opens the shown board's log with its head lines; another mode closes it, provided the box
// is still ticked.
void CMainWindow::ScanLogFile(int nMode)
{
    DemoState &app = App();
    BoardSettings &s = app.Shown();
    if (nMode == 0) {
        const ScanLogHeadInput head{ComboAvg->currentText().toStdString(), ChanSel->currentText().toStdString(),
                                    ComboScanArg->currentText().toStdString()};
        // If the file cannot be opened, the scan goes on without a log: the slot is marked
        // inactive and the box unticked, so FinishStop finds the box off and writes no end lines.
        if (!OpenScanLog(app.CurrentBoard, ScanLogFileName, ScanLogHeadLines(head, app.ShownObj(), s))) {
            Dialogs().MessageBox(this, "Error logging scans to disk", MsgButtons::Ok, MsgIcon::Warning);
            s.LogActive = false;
            CheckDoLogFile->setChecked(false);
            return;
        }
        s.LogActive = true;
    } else if (CheckDoLogFile->isChecked()) {
        CloseScanLog(app.CurrentBoard);
        s.LogActive = false;
    }
}

void CMainWindow::ExtScanClick()
{
    if (App().FlgCallback) {
        Dialogs().MessageBox(this, EXT_IN_CALLBACK, MsgButtons::Ok);
        ChkExtScan->setChecked(false);
        return;
    }
    // An extended scan takes its channels from the setup window, so the channel count box is of no
    // use while the option is ticked.
    ComboScanArg->setEnabled(!ChkExtScan->isChecked());
}

void CMainWindow::ExtScanSetupClick()
{
    DemoState &app = App();
    if (app.FlgCallback) {
        Dialogs().MessageBox(this, EXT_IN_CALLBACK, MsgButtons::Ok);
        ChkExtScan->setChecked(false);
        return;
    }
    // The setup window is brought up to date before it is shown, so that it does not open with the
    // values of an earlier board.
    app.pFrmExtScan->UpdateGUI();
    BtnGetConv->setFocus();
    app.pFrmExtScan->show();
}

void CMainWindow::TrigScanClick()
{
    // StartScan makes the same test again. Here the operator learns at the tick, not just at the
    // start, that triggered scans need a polled method.
    if (ChkTrigScan->isChecked() && App().FlgCallback) {
        ChkTrigScan->setChecked(false);
        Dialogs().MessageBox(this, TRIG_IN_CALLBACK, MsgButtons::Ok);
    }
}

void CMainWindow::LogFileToggled(bool bTicked)
{
    // The box shows the slot's choice; ShowBoardView sets it from there.
    if (FlgInternalChng)
        return;
    // The choice belongs to the shown slot, so each board keeps its own. FlgInternalChng must be
    // set while code fills the box; otherwise showing another board would count as the operator's
    // click.
    BoardSettings &s = App().Shown();
    s.DoLogFile = bTicked;
    if (!bTicked)
        s.LogActive = false;
}

} // namespace demo
