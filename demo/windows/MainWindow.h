// frmMain, the operator's console: one of eight board slots at a time, with
// its own event log, options and connection.
#pragma once

#include "windows/MainView.h"

#include <QMainWindow>

#include <array>
#include <cstdint>
#include <string>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QTimer;
class QWidget;

namespace demo {

class CMainWindow : public QMainWindow, public IMainView {
    Q_OBJECT
public:
    explicit CMainWindow(QWidget *pParent = nullptr);

    // Window-level state other parts of the program use.
    std::string IP;
    uint8_t bSelChan = 0;
    uint8_t dispChan = 0;
    uint8_t bZoomIndex = 0;
    bool FlgInternalChng = false;
    std::string ScanLogFileName;
    uint8_t bLastDigIn = 0;
    uint8_t m_bLastDigOut = 0;
    double m_fConvReading = 0.0;

    // What the other windows ask of it (windows/MainView.h).
    uint8_t SelectedChannel() const override { return bSelChan; }
    uint8_t DisplayedChannel() const override { return dispChan; }
    uint8_t ZoomIndex() const override { return bZoomIndex; }
    void SetZoomIndex(uint8_t bIndex) override { bZoomIndex = bIndex; }
    bool MultiChannelChosen() const override;
    void ShowReading(EReading reading, const QString &text, int slot) override;
    void SetCalibrationScan(bool bTicked) override;
    void UntickExtendedScan() override;
    void UntickScanLog() override;
    void ShowTriggered() override;
    void ShowWindow(bool bShown) override;
    QWidget *Window() override { return this; }

    // The event log of the shown slot: the time of day, a blank and the text.
    void AddLogWnd(const std::string &text) override;
    void ShowBoardView() override;
    void SaveBoardView() override;
    void CheckEnteredIP();
    void ReadBoardNetSettings();
    bool GetExScanSelChan() override;
    void SetMenuThreadPriority(int level);
    // Ticks exactly the entry of the level (none for a level above 5).
    void TickThreadPriority(int level);
    void ResetShowError();
    void EnableShowError() override;
    // The connect button's action: connects the shown slot, or disconnects it.
    void ConnectClick() override;
    // Timer2: the clock, and every fifth second the link check of every slot.
    void ClockTick();
    void ShowClock();
    // The polled methods read scan data with Timer1 only while a slot scans,
    // and only while polling is allowed (the hidden "P" button switches it):
    // an idle program has no 10 ms tick. Run after a scan starts; the timer
    // stops itself once no slot scans.
    void UpdatePolling();
    void AllowPolling(bool bAllowed);
    bool PollingAllowed() const { return m_bPollAllowed; }
    // The window's load handler, run once when start-up shows it.
    void LoadWindow();
    // The shown slot's controls for its state (not connected, connected, scanning).
    void ApplyEnableState();
    // Board switching from the board list.
    void SwitchToBoard(int slot);
    // Board commands: "&Init" sends the rate, a rate change ends with a
    // calibration, a calibration with the channel.
    void SignOn();
    void SendRate();
    void SysCal();
    void SendChangeChannelCmd();
    void SendDigout();
    void GetConv();
    void ChangeAverage();
    void ResetMaxMin();
    void UpdateRTCClick();
    void RTCDiff();
    void TestPins();
    // The self test, the error displays and the board's error log.
    void SelfTestClick();
    void ScanErrorClick();
    void ShowErrorsClick();
    void ErrorLogToggled(bool bTicked);
    // Dialogs of the shown board.
    void CfgVorlaClick();
    void TrigScanSetupClick();
    // Scanning: "Start Scan" / "Stop Scan", the end-of-scan timer, the
    // board's record of the scan's times, the scan log's head and end, and
    // the scan options that refuse what the callback methods cannot do.
    void ScanClick();
    void EndScanTick();
    void ScanTimeReport(std::string &start, std::string &stop, double &fDuration);
    void StartScanLog();
    void ScanLogFile(int nMode); // 0 creates the log and writes its head, 1 closes it
    void ExtScanClick();
    void ExtScanSetupClick();
    void TrigScanClick();
    void LogFileToggled(bool bTicked);

    // Controls, by their names.
    QComboBox *CmbIPAddrEdit;
    QPushButton *Connect, *SelfTest, *UpdateRTC, *cfgVorla;
    QListWidget *EvtLogWnd;
    QLineEdit *EditVoltage, *EffBitEdit, *MinReading, *MaxReading;
    QPushButton *ResetMaxMinBtn, *BtnSignOn, *BtnSysCal, *BtnScan, *BtnGetConv;
    QComboBox *ChanSel;
    QPushButton *BtnSendChan;
    QLineEdit *EditDigout, *EditDigin;
    QPushButton *BtnSendDigout;
    QComboBox *ComboRate;
    QPushButton *SndRateBtn;
    QLineEdit *TxtScanRate;
    QRadioButton *OptSingleChan, *OptMultiChan;
    QComboBox *ComboScanArg;
    QCheckBox *CheckCalScan, *ChkExtScan, *ChkTrigScan;
    QPushButton *CmdExtScanSetup, *cmdTrigScanSetup;
    QComboBox *ComboAvg;
    QLineEdit *txtScansCompleted;
    QCheckBox *CheckDoLogFile;
    QLineEdit *TxtScanError;
    QPushButton *CmdScanError, *CmdShowErrors;
    QCheckBox *chkErrorLog;
    QPushButton *CmdTestPins, *CmdDiff, *ShowGraphic, *btnExit;
    QLabel *ClockLabel, *ScanAcquisitionMethod;
    QWidget *PictTrigMsg;
    QLabel *lblTrigWait;
    QPushButton *cmdKeepFocus, *Command1;
    QTimer *Timer1, *Timer2, *TmEndScan;
    QMenu *m_pMenuFile, *m_pMenuThreadPriority, *m_pMenuHelp;
    QAction *m_pActShowAllVorlas, *m_pActExit, *m_pActContents, *m_pActAbout;
    std::array<QAction *, 6> m_pActPriority{}; // by level: 0 "Idle" .. 5 "Highest"

protected:
    void closeEvent(QCloseEvent *pEvent) override;
    bool eventFilter(QObject *pWatched, QEvent *pEvent) override;

private:
    void BuildControls();
    void BuildMenus();
    void ConnectSignals();
    void MarkUnsent(QPushButton *pButton);
    void SetNormalFace(QPushButton *pButton);
    void ExitClick();
    void BoardListActivated(int index);
    void BoardListEdited(const QString &text);
    void BoardListEnter();
    void ShowGraphicClick();
    void LinkCheck();
    // The connect button's caption and what a click on it does.
    void ShowConnectAs(bool bDisconnects);
    void ShowSingleChan();
    void ShowMultiChan();
    void StartScan();
    void StartExtendedScan();
    void StopScanCallback();
    void StopScanPolled();
    void FinishStop(int slot, const std::string &start, const std::string &stop, double fDuration,
                    bool bPadTo50);
    void WaitSeconds(int nSeconds);
    void AbandonStop(int slot);
    // The scan button stops the shown slot's scan ("Stop Scan"), else starts one.
    bool m_bScanButtonStops = false;
    // The connect button disconnects the shown slot ("&Disconnect"), else connects it.
    bool m_bConnectDisconnects = false;
    uint16_t m_usEndScanTicks = 0;
    int m_nStoppingSlot = -1;
    int m_nLeft = 0, m_nTop = 0;
    std::string m_szHelpFile;
    bool m_bLinkCheckDue = false; // a link check waits for the running handler to end
    bool m_bPollAllowed = false;
};

} // namespace demo
