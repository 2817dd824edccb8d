// Address entry, connecting and disconnecting the shown slot, the clock and
// the link check of every slot, and the window's load.
#include "model/AddressText.h"
#include "app/DemoApp.h"
#include "app/Dialogs.h"
#include "app/DriverEvents.h"
#include "app/DriverBinding.h"
#include "windows/MainWindow.h"
#include "windows/FrmGraph.h"
#include "windows/SimpleWindows.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTime>
#include <QTimer>

#include <vector>

namespace demo {

// The log choice is cleared for the slot shown at load; other slots are not touched here.
void CMainWindow::LoadWindow()
{
    m_bLastDigOut = 0;
    m_nLeft = x();
    m_nTop = y();
    m_szHelpFile = "RAVIXVC.hlp";
    ResetShowError();
    App().Shown().DoLogFile = false;
    ComboRate->setEnabled(false);
    ComboAvg->setEnabled(false);
}

// The list index equals the slot number, so the current board's entry is rewritten in place. IP is
// left empty when EnteredIP yields no address, and ConnectClick tests for that.
void CMainWindow::CheckEnteredIP()
{
    const int slot = App().CurrentBoard;
    IP = EnteredIP(CmbIPAddrEdit->currentText().toStdString());
    const QString entry = QString::fromStdString(BoardEntryText(slot, IP));
    CmbIPAddrEdit->setItemText(slot, entry);
    CmbIPAddrEdit->setCurrentIndex(slot);
    CmbIPAddrEdit->setEditText(entry);
}

void CMainWindow::BoardListEnter()
{
    HandlerGuard guard;
    if (!guard.Entered())
        return;
    // While connected, typed text is replaced by the address in use, so the box and the open
    // connection agree.
    if (App().Shown().Connected) {
        CmbIPAddrEdit->setEditText(QString::fromStdString(BoardEntryText(App().CurrentBoard, IP)));
        return;
    }
    CheckEnteredIP();
}

void CMainWindow::BoardListEdited(const QString &)
{
    // Changing the address of a connected board closes its connection first.
    if (!App().Shown().Connected)
        return;
    // ConnectClick goes by m_bConnectDisconnects, which ShowConnectAs must keep in step with the
    // slot's Connected flag; otherwise this call would open a connection instead of closing one.
    ConnectClick();
    // ConnectClick ends by moving the focus to cmdKeepFocus. It is brought back here so that
    // typing can go on.
    CmbIPAddrEdit->setFocus();
    CmbIPAddrEdit->setCurrentIndex(App().CurrentBoard);
}

// Optional details: a failed call leaves the slot's stored settings unchanged, and so does each
// field that the parsed text lacks.
void CMainWindow::ReadBoardNetSettings()
{
    DemoState &app = App();
    std::vector<char> buffer(2049, '\0');
    if (Drv().Pub_GetSelfTestRst(&app.ShownObj(), buffer.data()) != 0)
        return;
    // The string_view is built from a bare pointer and runs to the first zero byte. Forcing the
    // last of the 2049 bytes to zero keeps that search inside the buffer.
    buffer.back() = '\0';
    NetSettingsText net = ParseNetSettings(std::string_view(buffer.data()));
    BoardSettings &s = app.Shown();
    if (net.SubnetMask)
        s.SubnetMask = *net.SubnetMask;
    if (net.GatewayIP)
        s.GatewayIP = *net.GatewayIP;
    if (net.DHCPTimeout)
        s.DHCPTimeout = *net.DHCPTimeout;
}

void CMainWindow::ConnectClick()
{
    DemoState &app = App();
    SSCAN_OBJ &o = app.ShownObj();
    BoardSettings &s = app.Shown();
    // Both controls stay disabled while the driver works. An early return has to enable them again
    // itself, as the empty-address branch does.
    Connect->setEnabled(false);
    CmbIPAddrEdit->setEnabled(false);
    if (m_bConnectDisconnects) {
        // The scan is ended while the connection is still open, since the command has to reach the
        // board.
        Drv().Pub_EndScan(&o);
        Drv().Pub_CloseConnection(&o);
        s.Connected = false;
        o.bScanStopped = 1;
        ShowConnectAs(false);
        AddLogWnd("Disconnect " + IP);
    } else {
        CheckEnteredIP();
        if (IP.empty()) {
            Dialogs().MessageBox(this, "Invalid IP", MsgButtons::Ok);
            Connect->setEnabled(true);
            CmbIPAddrEdit->setEnabled(true);
            return;
        }
        AddLogWnd("Connecting.....Please wait");
        // This call reports success as true, unlike the commands that return 0 for success.
        if (Drv().Pub_OpenConnection(&o, IP.c_str(), app.Setup.nBoardPort)) {
            s.Connected = true;
            ReadBoardNetSettings();
            ResetShowError();
            ShowConnectAs(true);
            AddLogWnd("Connect to " + IP + " >> OK");
            // SignOn sends the rate, calibrates and sets the channel, so it must come after the
            // connection is open.
            SignOn();
            setWindowTitle(QString::fromStdString(IP));
            CmbIPAddrEdit->setItemText(app.CurrentBoard, QString::fromStdString(BoardEntryText(app.CurrentBoard, IP)));
            s.IPAddress = IP;
        } else {
            AddLogWnd("Connect to " + IP + " >> Failed");
            Drv().Pub_CloseConnection(&o);
            s.Connected = false;
        }
    }
    // The window's state is stored in the slot before the window is rebuilt from it; the other way
    // round, the changes just made could be lost.
    SaveBoardView();
    ShowBoardView();
    app.pFrmScanData->hide();
    Connect->setEnabled(true);
    CmbIPAddrEdit->setEnabled(true);
    cmdKeepFocus->setFocus();
}

void CMainWindow::ShowClock()
{
    const QTime now = QTime::currentTime();
    ClockLabel->setText(QString::fromStdString(ClockText(now.hour(), now.minute(), now.second())));
}

void CMainWindow::ClockTick()
{
    ShowClock();
    DemoState &app = App();
    // The counter runs 0 to 4 and wraps: 4 becomes 5 % 5 = 0, which makes a link check due at
    // every fifth tick.
    app.ClockTicks = static_cast<int16_t>((app.ClockTicks + 1) % 5);
    // A handler that waits on the driver (or holds a dialog open) may be
    // using a board right now: the check then runs at the first tick after it.
    if (app.ClockTicks == 0)
        m_bLinkCheckDue = true;
    if (m_bLinkCheckDue && !HandlerGuard::Busy()) {
        m_bLinkCheckDue = false;
        LinkCheck();
    }
}

void CMainWindow::AllowPolling(bool bAllowed)
{
    m_bPollAllowed = bAllowed;
    UpdatePolling();
}

// The timer serves all slots, so it runs while polling is allowed and at least one connected slot
// has an unstopped scan. Call this after a change to either condition.
void CMainWindow::UpdatePolling()
{
    const DemoState &app = App();
    bool bScanning = false;
    for (int slot = 0; slot < NUM_SLOTS; ++slot)
        bScanning = bScanning || (app.Settings.Boards[static_cast<size_t>(slot)].Connected &&
                                  app.ScanObjTable[static_cast<size_t>(slot)].bScanStopped == 0);
    // QTimer::start on a running timer begins its interval again, hence the isActive test:
    // repeated calls must not postpone the next poll.
    if (!m_bPollAllowed || !bScanning)
        Timer1->stop();
    else if (!Timer1->isActive())
        Timer1->start();
}

void CMainWindow::LinkCheck()
{
    // Entered() is not tested because ClockTick calls this after finding no handler busy. Holding
    // the guard keeps other guarded handlers out during the loop.
    HandlerGuard guard;
    DemoState &app = App();
    for (int slot = 0; slot < NUM_SLOTS; ++slot) {
        BoardSettings &s = app.Board(slot);
        if (!s.Connected || Drv().Pub_GetLastError(&app.ScanObjTable[slot]) != NOT_CONNECTED)
            continue;
        // The shown slot goes through ConnectClick so that the button, the boxes and the stored
        // view follow. A slot in the background needs just its flag and a log line.
        if (slot == app.CurrentBoard) {
            AddLogWnd("Got Disconnected");
            ConnectClick();
        } else {
            s.Connected = false;
            LogForSlot(slot, "Got Disconnected");
        }
    }
}

void CMainWindow::ShowGraphicClick()
{
    DemoState &app = App();
    const uint8_t bType = app.ShownObj().bScanType;
    // In extended scans bSelChan holds the channel in its high four bits and the sub-channel in
    // the low four: 35 is channel 2, sub-channel 3, so the graph shows channel 2.
    dispChan = (bType != SCAN_EXTENDED && bType != SCAN_EXTENDED_CAL) ? bSelChan : static_cast<uint8_t>(bSelChan / 16);
    if (!app.pFrmGraph)
        return;
    CFrmGraph &graph = *app.pFrmGraph;
    const int32_t lBack = graph.BkgGrphColor();
    graph.SetBackColor(lBack);
    // The divisions take the complement of the background, except on red, where yellow is used.
    // Both colours are set before Init and show.
    graph.GrphDivColor = lBack == COLOR_RED ? COLOR_YELLOW : ComplementColor(lBack);
    graph.Init();
    graph.show();
}

} // namespace demo
