// The shown slot: its event log, filling the window from its records and
// back, the enabling of controls by state, and switching between slots.
#include "model/AddressText.h"
#include "app/DemoApp.h"
#include "app/DriverBinding.h"
#include "windows/MainWindow.h"
#include "windows/FrmExtScan.h"
#include "windows/FrmGraph.h"
#include "model/NumberFormat.h"
#include "model/BoxNumbers.h"
#include "model/SettingsFile.h"
#include "windows/SimpleWindows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTime>

#include <algorithm>
#include <charconv>
#include <optional>

namespace demo {

namespace {

std::string NowText()
{
    const QTime now = QTime::currentTime();
    return ClockText(now.hour(), now.minute(), now.second());
}

// A number as the platform writes one: 100 as "100", 12.5 as "12.5", at
// most 15 significant digits (so a multi-channel scan rate of 5.000394743
// does not show as 5.000394742999999, wider than its box).
QString NumberText(double value)
{
    char sz[32];
    auto [ptr, ec] = std::to_chars(sz, sz + sizeof sz, value, std::chars_format::general, 15);
    return ec == std::errc() ? QString::fromLatin1(sz, static_cast<int>(ptr - sz)) : QString();
}

void SetEnabled(std::initializer_list<QWidget *> widgets, bool bOn)
{
    for (QWidget *p : widgets)
        p->setEnabled(bOn);
}

} // namespace

void CMainWindow::AddLogWnd(const std::string &text)
{
    EvtLogWnd->addItem(QString::fromStdString(NowText() + " " + text));
    EvtLogWnd->setCurrentRow(EvtLogWnd->count() - 1);
}

void LogForSlot(int slot, const std::string &text)
{
    DemoState &app = App();
    if (slot == app.CurrentBoard && app.pFrmMain) {
        app.pFrmMain->AddLogWnd(text);
        return;
    }
    const QTime now = QTime::currentTime();
    app.Board(slot).EventLogText += ClockText(now.hour(), now.minute(), now.second()) + " " + text + "\n";
}

void CMainWindow::SaveBoardView()
{
    DemoState &app = App();
    BoardSettings &s = app.Shown();
    const SSCAN_OBJ &o = app.ShownObj();
    s.IPAddress = IP;
    s.Connected = m_bConnectDisconnects;
    s.EventLogText.clear();
    for (int i = 0; i < EvtLogWnd->count(); ++i)
        s.EventLogText += EvtLogWnd->item(i)->text().toStdString() + "\n";
    s.ErrOverflow = o.bBufferOverflow != 0;
    s.ErrChecksum = o.bChkSumError != 0;
    s.ErrDataMissing = o.bADChipCorrupted != 0;
    if (!OptMultiChan->isChecked())
        s.ScanType = SCAN_SINGLE;
    else if (ChkExtScan->isChecked())
        s.ScanType = SCAN_EXTENDED;
    else if (CheckCalScan->isChecked())
        s.ScanType = SCAN_MULTI_CAL;
    else
        s.ScanType = SCAN_MULTI;
    s.SelChan = bSelChan;
    s.DispChan = dispChan;
    s.ZoomIndex = bZoomIndex;
    // The numbers the texts begin with; no number reads as 0, which the
    // settings file turns into 1 channel and an average of 1.
    s.ScanAvg = LeadingLimitedByte(ComboAvg->currentText().toStdString());
    s.NumberChan = LeadingLimitedByte(ComboScanArg->currentText().toStdString());
    s.ScanRate = LeadingNumber(ComboRate->currentText().toStdString());
    s.ExpandedErrLog = chkErrorLog->isChecked();
    s.TrigScan = ChkTrigScan->isChecked() ? 1 : 0;
}

void CMainWindow::ShowBoardView()
{
    DemoState &app = App();
    const int slot = app.CurrentBoard;
    BoardSettings &s = app.Shown();
    const SSCAN_OBJ &o = app.ShownObj();
    const SSCAN_VOLTS_BUFF &v = app.VoltsBuffTable[slot];
    const bool bScanning = o.bScanStopped == 0;

    FlgInternalChng = true;
    bZoomIndex = s.ZoomIndex;
    const QString entry = QString::fromStdString(BoardEntryText(slot, s.IPAddress));
    CmbIPAddrEdit->setItemText(slot, entry);
    CmbIPAddrEdit->setCurrentIndex(slot);
    CmbIPAddrEdit->setEditText(entry);
    // The all-boards view lists the same entries; it follows an address change.
    app.pFrmViewAllVorlas->m_pVorlaID[slot]->setText(entry);
    IP = s.IPAddress;

    app.pFrmScanData->hide();
    if (app.pFrmExtScan)
        app.pFrmExtScan->hide();
    PictTrigMsg->hide();
    ComboRate->setEditText(NumberText(s.ScanRate));
    ShowConnectAs(true);
    setWindowTitle(entry);

    EvtLogWnd->clear();
    for (size_t pos = 0, lf; (lf = s.EventLogText.find('\n', pos)) != std::string::npos; pos = lf + 1)
        EvtLogWnd->addItem(QString::fromStdString(s.EventLogText.substr(pos, lf - pos)));
    if (EvtLogWnd->count() > 0)
        EvtLogWnd->setCurrentRow(EvtLogWnd->count() - 1);

    ComboAvg->setEditText(QString::number(s.ScanAvg));
    ComboScanArg->setEditText(QString::number(s.NumberChan));
    CheckDoLogFile->setChecked(s.DoLogFile);
    chkErrorLog->setChecked(s.ExpandedErrLog);
    ChkTrigScan->setChecked(s.TrigScan == 1);
    bSelChan = s.SelChan;
    EditVoltage->clear();

    auto showStats = [&](int chan) {
        EffBitEdit->setText(QString::fromStdString(FormatNumber("##0.0", v.fEffBits[chan])));
        MinReading->setText(QString::fromStdString(FormatNumber(" #0.000000;-#0.000000", v.fMin[chan])));
        MaxReading->setText(QString::fromStdString(FormatNumber(" #0.000000;-#0.000000", v.fMax[chan])));
    };
    if (s.ScanType == SCAN_MULTI || s.ScanType == SCAN_MULTI_CAL) {
        ShowMultiChan();
        ChanSel->setEditText(QString::number(bSelChan));
        ChkExtScan->setChecked(false);
        CheckCalScan->setChecked(s.ScanType == SCAN_MULTI_CAL);
        if (bScanning) {
            app.pFrmScanData->setWindowTitle(entry);
            app.pFrmScanData->show();
            // The driver's scans per second, set when the scan was reset for its channels.
            TxtScanRate->setText(o.bSelChanOrNumOfChan ? NumberText(o.fScanRate) : QString());
        } else {
            TxtScanRate->clear();
        }
        app.pFrmScanData->ClearScanDataWindow();
        if (s.SelChan < 8) {
            showStats(s.SelChan);
            EditDigin->setText(QString::number(o.bDigIn[0]));
        }
    } else if (s.ScanType == SCAN_EXTENDED) {
        ChanSel->setCurrentIndex(bSelChan / 16 < ChanSel->count() ? bSelChan / 16 : 0);
        ShowMultiChan();
        ChkExtScan->setChecked(true);
        CheckCalScan->setChecked(s.ExCalScan == 1);
        if (bScanning) {
            TxtScanRate->setText(NumberText(o.fScanRate));
            if (app.pFrmExtScan) {
                app.pFrmExtScan->UpdateGUI(); // the window shows the slot it is opened for
                app.pFrmExtScan->show();
            }
        }
        EditDigin->setText(QString::number(s.ExDigIn));
    } else {
        ShowSingleChan();
        ChanSel->setEditText(QString::number(bSelChan));
        CheckCalScan->setChecked(false);
        ChkExtScan->setChecked(false);
        CheckCalScan->setEnabled(false);
        TxtScanRate->setText(bScanning ? NumberText(o.fRate) : QString());
        if (o.bNumOfDataChan < 8)
            showStats(o.bNumOfDataChan);
        EditDigin->setText(QString::number(o.bDigIn[0]));
    }
    txtScansCompleted->setText(QString::number(o.ulScansCompleted));

    ApplyEnableState();
    if (bScanning && app.pFrmGraph)
        app.pFrmGraph->Init();
    if (bScanning && s.TrigScan == 1) {
        const bool bExtended = o.bScanType == SCAN_EXTENDED || o.bScanType == SCAN_EXTENDED_CAL;
        if ((bExtended ? s.ExScanCount : o.ulScansCompleted) == 0)
            PictTrigMsg->show();
    }
    if (s.ErrOverflow || s.ErrChecksum || s.ErrDataMissing)
        EnableShowError();
    else
        ResetShowError();
    SetNormalFace(BtnSendChan);
    SetNormalFace(SndRateBtn);
    SetNormalFace(CmdShowErrors);

    if (!s.Connected) {
        ShowConnectAs(false);
        txtScansCompleted->clear();
        chkErrorLog->setChecked(false);
        ApplyEnableState();
    }
    FlgInternalChng = false;
}

void CMainWindow::ApplyEnableState()
{
    DemoState &app = App();
    const bool bConnected = app.Shown().Connected;
    const bool bScanning = bConnected && app.ShownObj().bScanStopped == 0;
    const bool bIdle = bConnected && !bScanning;

    BtnScan->setEnabled(bConnected);
    m_bScanButtonStops = bScanning;
    BtnScan->setText(bScanning ? "Stop Scan" : "Start Scan");
    SetEnabled({BtnSignOn, BtnSysCal, SndRateBtn, BtnGetConv, SelfTest, UpdateRTC, cfgVorla, CmdTestPins,
                CmdShowErrors, chkErrorLog, ComboRate, ComboAvg, OptSingleChan, OptMultiChan, CheckDoLogFile,
                ChkTrigScan, cmdTrigScanSetup, CmdDiff},
               bIdle);
    SetEnabled({BtnSendChan, BtnSendDigout, ResetMaxMinBtn}, bConnected);
    SetEnabled({CheckCalScan, ComboScanArg, ChkExtScan, CmdExtScanSetup}, bIdle && OptMultiChan->isChecked());
    ShowGraphic->setEnabled(bScanning);
    if (bScanning)
        ChanSel->setEnabled(true);
}

void CMainWindow::ShowConnectAs(bool bDisconnects)
{
    m_bConnectDisconnects = bDisconnects;
    Connect->setText(bDisconnects ? "&Disconnect" : "&Connect");
}

void CMainWindow::ShowSingleChan()
{
    OptSingleChan->setChecked(true);
    SetEnabled({ComboScanArg, CheckCalScan, ChkExtScan, CmdExtScanSetup}, false);
}

void CMainWindow::ShowMultiChan()
{
    OptMultiChan->setChecked(true);
    SetEnabled({ComboScanArg, CheckCalScan, ChkExtScan, CmdExtScanSetup}, true);
}

void CMainWindow::ResetShowError()
{
    CmdScanError->setEnabled(false);
    TxtScanError->clear();
}

void CMainWindow::EnableShowError()
{
    CmdScanError->setEnabled(true);
    TxtScanError->setText("Scan Error");
}

void CMainWindow::SwitchToBoard(int slot)
{
    DemoState &app = App();
    if (slot == app.CurrentBoard || slot < 0 || slot >= NUM_SLOTS)
        return;
    CmbIPAddrEdit->setEnabled(false);
    app.FlgBoardSwitch = true;
    app.pFrmViewAllVorlas->m_pVorlaShowDetail[app.CurrentBoard]->setChecked(false);
    app.pFrmViewAllVorlas->m_pVorlaShowDetail[slot]->setChecked(true);
    app.FlgBoardSwitch = false;
    SaveBoardView();
    app.CurrentBoard = static_cast<int16_t>(slot);
    CmbIPAddrEdit->setEditText(CmbIPAddrEdit->itemText(slot));
    ShowBoardView();
    CmbIPAddrEdit->setEnabled(true);
}

void CMainWindow::BoardListActivated(int index)
{
    if (index == App().CurrentBoard) {
        CmbIPAddrEdit->setEditText(CmbIPAddrEdit->itemText(index));
        return;
    }
    SwitchToBoard(index);
}

bool CMainWindow::GetExScanSelChan()
{
    const BoardSettings &s = App().Shown();
    // Only the board's channels 0..7 make a selection.
    auto chan = WholeTextInteger(ChanSel->currentText().toStdString());
    if (!chan || *chan < 0 || *chan > 7)
        return false;
    const int v = 16 * *chan;
    if (v == 96 || v == 112) {
        bSelChan = static_cast<uint8_t>(v);
        return true;
    }
    if ((v == 0 && s.ExAD0Start == 0 && s.ExAD0End == 0) || (v == 16 && s.ExAD1Start == 0 && s.ExAD1End == 0))
        return true;
    auto digout = WholeTextInteger(EditDigout->text().toStdString());
    if (!digout)
        return false;
    bSelChan = static_cast<uint8_t>(v + (*digout & 15));
    return true;
}

void CMainWindow::TickThreadPriority(int level)
{
    for (int i = 0; i < 6; ++i)
        m_pActPriority[i]->setChecked(i == level);
}

void CMainWindow::SetMenuThreadPriority(int level)
{
    DemoState &app = App();
    TickThreadPriority(level);
    const uint8_t bLevel = static_cast<uint8_t>(level);
    if (app.FlgEventThread) {
        app.Settings.EventThreadPriority = bLevel;
        Drv().Pub_SetThreadPriority(1, bLevel);
    } else {
        app.Settings.PollThreadPriority = bLevel;
        Drv().Pub_SetThreadPriority(0, bLevel);
    }
}

} // namespace demo
