#include "app/ScanData.h"

#include "app/DemoApp.h"
#include "app/DriverBinding.h"
#include "windows/MainWindow.h"
#include "model/ScanLog.h"
#include "app/ScanLogFile.h"
#include "app/ScanPace.h"
#include "model/ExtScanRules.h"
#include "windows/FrmExtScan.h"
#include "windows/FrmGraph.h"
#include "model/NumberFormat.h"
#include "windows/SimpleWindows.h"
#include "model/Thermocouple.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <array>

namespace demo {

namespace {

constexpr int LOG_FLUSH_MS = 1000;

bool IsExtendedType(uint8_t bType) { return bType == EXTENDED_SCAN || bType == EXTENDED_CALIB_SCAN; }

bool IsMultiType(uint8_t bType) { return bType == MULTI_CHANNEL_SCAN || bType == MULTI_CHANNEL_CALIB_SCAN; }

// The open scan logs of the eight slots and the timer that flushes them.
class CScanLogs : public QObject {
public:
    explicit CScanLogs(QObject *pParent) : QObject(pParent)
    {
        m_timer.setInterval(LOG_FLUSH_MS);
        connect(&m_timer, &QTimer::timeout, this, [this] { FlushAll(); });
    }

    bool Open(int slot, const std::string &path)
    {
        if (!m_files[static_cast<size_t>(slot)].Open(path))
            return false;
        if (!m_timer.isActive())
            m_timer.start();
        return true;
    }

    void Write(int slot, std::string_view text)
    {
        if (!m_files[static_cast<size_t>(slot)].Write(text))
            Failed(slot);
    }

    bool IsOpen(int slot) const { return m_files[static_cast<size_t>(slot)].IsOpen(); }

    void Close(int slot)
    {
        m_files[static_cast<size_t>(slot)].Close();
        if (std::none_of(m_files.begin(), m_files.end(), [](const CScanLogFile &f) { return f.IsOpen(); }))
            m_timer.stop();
    }

private:
    void FlushAll()
    {
        for (int slot = 0; slot < NUM_SLOTS; ++slot) {
            CScanLogFile &file = m_files[static_cast<size_t>(slot)];
            if (file.IsOpen() && !file.Flush())
                Failed(slot);
        }
    }

    // The disk refused the lines: logging of that scan ends with the file's
    // last whole line and the slot's "Log File" unticked; the scan goes on.
    void Failed(int slot)
    {
        DemoState &app = App();
        BoardSettings &s = app.Board(slot);
        Close(slot);
        const bool bWasActive = s.LogActive;
        s.LogActive = false;
        s.DoLogFile = false;
        if (slot == app.CurrentBoard && app.pFrmMain)
            app.pFrmMain->CheckDoLogFile->setChecked(false);
        if (bWasActive)
            LogForSlot(slot, "Error logging scans to disk");
    }

    std::array<CScanLogFile, NUM_SLOTS> m_files;
    QTimer m_timer;
};

CScanLogs &Logs()
{
    static QPointer<CScanLogs> s_pLogs;
    if (!s_pLogs)
        s_pLogs = new CScanLogs(App().pFrmMain);
    return *s_pLogs;
}

bool ValidSlot(int slot) { return slot >= 0 && slot < NUM_SLOTS; }

double Point0(const SSCAN_VOLTS_BUFF &v, int row) { return row >= 0 && row < MAX_CHAN_ROWS ? v.fVolts[row][0] : 0.0; }

// A failed or armed read has told nothing: the trigger has fired when the
// scan's first data are in.
void NoticeTrigger(int slot, bool bExtended)
{
    DemoState &app = App();
    BoardSettings &s = app.Board(slot);
    const SSCAN_OBJ &o = app.ScanObjTable[static_cast<size_t>(slot)];
    if (s.TrigArmed != 1 || s.TrigScan != 1 || (bExtended ? s.ExScansTotal : o.ulScansCompleted) < 1)
        return;
    s.TrigArmed = 0;
    if (slot == app.CurrentBoard) {
        app.pFrmMain->PictTrigMsg->hide();
        app.pFrmMain->AddLogWnd("TRIGGERED");
    } else {
        LogForSlot(slot, "TRIGGERED  ");
    }
}

// Reads every whole delivery the driver holds for a non-extended scan.
void ReadPlainData(int slot)
{
    DemoState &app = App();
    SSCAN_OBJ &o = app.ScanObjTable[static_cast<size_t>(slot)];
    uint32_t ulCount = 0;
    if (!Drv().Pub_ReadScanData(&o, &ulCount))
        return;
    while (ulCount != 0) {
        if (!Drv().Pub_ReadScanData(&o, &ulCount))
            break;
        if (app.Board(slot).LogActive)
            LogScanData(slot);
        ShowDelivery(slot);
        // Each delivery takes what it reported; one that took nothing ends the round.
        const uint32_t ulGot = o.ulRecvDataPoints;
        if (ulGot == 0 || ulGot > ulCount)
            break;
        ulCount -= ulGot;
    }
}

} // namespace

QString SlotVolts(int slot, double value)
{
    return QString::fromStdString(FormatVolts(App().ScanObjTable[static_cast<size_t>(slot)].bADRange, value));
}

void ShowInAllBoards(int slot, int row, const QString &text)
{
    CFrmViewAllVorlas *pAll = App().pFrmViewAllVorlas;
    if (!pAll || !ValidSlot(slot))
        return;
    const size_t i = static_cast<size_t>(slot);
    QLineEdit *pBox = row == 0   ? pAll->m_pVorlaChan0[i]
                      : row == 1 ? pAll->m_pVorlaChan1[i]
                      : row == 6 ? pAll->m_pVorlaChan6[i]
                      : row == 7 ? pAll->m_pVorlaChan7[i]
                                 : nullptr;
    if (pBox)
        ScanPace().SetText(pBox, text);
}

void PollScanData()
{
    DemoState &app = App();
    // The driver may wait inside a read and let the window run a timer; one poll at a time.
    static bool s_bPolling = false;
    if (s_bPolling || !app.bDriverLoaded || !app.pFrmMain)
        return;
    s_bPolling = true;
    for (int slot = 0; slot < NUM_SLOTS; ++slot) {
        const SSCAN_OBJ &o = app.ScanObjTable[static_cast<size_t>(slot)];
        if (o.bScanStopped != 0 || !app.Board(slot).Connected)
            continue;
        const bool bExtended = IsExtendedType(o.bScanType);
        if (bExtended)
            ReadExtendedData(slot);
        else
            ReadPlainData(slot);
        NoticeTrigger(slot, bExtended);
    }
    s_bPolling = false;
}

void ShowDelivery(int slot)
{
    DemoState &app = App();
    if (!app.pFrmMain || !ValidSlot(slot))
        return;
    const SSCAN_OBJ &o = app.ScanObjTable[static_cast<size_t>(slot)];
    const SSCAN_VOLTS_BUFF &v = app.VoltsBuffTable[static_cast<size_t>(slot)];
    BoardSettings &s = app.Board(slot);
    const bool bMulti = IsMultiType(o.bScanType);
    const bool bCal = o.bScanType == MULTI_CHANNEL_CALIB_SCAN;
    auto volts = [&](int row) { return SlotVolts(slot, Point0(v, row)); };

    if (slot != app.CurrentBoard) {
        // Remembered for when the slot is shown; never cleared here.
        s.ErrOverflow = s.ErrOverflow || o.bBufferOverflow;
        s.ErrChecksum = s.ErrChecksum || o.bChkSumError;
        s.ErrDataMissing = s.ErrDataMissing || o.bADChipCorrupted;
        ShowInAllBoards(slot, o.bSelChanOrNumOfChan, volts(o.bSelChanOrNumOfChan));
        if (bMulti) {
            if (bCal)
                ShowInAllBoards(slot, 7, volts(7));
            for (int row : {0, 1, 6, 7})
                ShowInAllBoards(slot, row, volts(row));
        }
        return;
    }

    CMainWindow &main = *app.pFrmMain;
    CScanPace &pace = ScanPace();
    if (o.bBufferOverflow || o.bChkSumError || o.bADChipCorrupted)
        pace.ShowError(slot);
    const uint32_t t = o.ulScansCompleted;
    if (app.pFrmGraph && app.pFrmGraph->isVisible())
        app.pFrmGraph->Plot(slot);
    const int sel = main.bSelChan;
    if (sel < MAX_CHAN_ROWS) {
        const QString text = volts(sel);
        pace.SetText(main.EditVoltage, text, slot);
        ShowInAllBoards(slot, sel, text);
        pace.SetText(main.EffBitEdit, QString::fromStdString(FormatNumber("##0.0", v.fEffBits[sel])), slot);
        pace.SetText(main.MinReading, SlotVolts(slot, v.fMin[sel]), slot);
        pace.SetText(main.MaxReading, SlotVolts(slot, v.fMax[sel]), slot);
    }
    pace.SetText(main.EditDigin, QString::number(o.bDigIn[0]), slot);
    pace.SetText(main.txtScansCompleted, QString::number(t), slot);
    if (!bMulti)
        return;

    CFrmScanData &readings = *app.pFrmScanData;
    pace.SetText(readings.m_pTxtActualScanRate, QString::fromStdString(FormatNumber("##0.00", o.fScanRate)), slot);
    auto row = [&](int r) {
        const QString text = volts(r);
        pace.SetText(readings.m_pTxtScanVolts[static_cast<size_t>(r)], text, slot);
        ShowInAllBoards(slot, r, text);
    };
    // Positions fill rows 0, 1, 6, 7 in turn; a calibration scan's last
    // position is row 7, shown first.
    const int n = o.bSelChanOrNumOfChan;
    if (bCal)
        row(7);
    row(0);
    if (n == 1 || (n == 2 && bCal))
        return;
    row(1);
    if (n == 2 || (n == 3 && bCal))
        return;
    row(6);
    if (n == 3 || (n == 4 && bCal))
        return;
    row(7);
}

void ReadExtendedData(int slot)
{
    DemoState &app = App();
    if (!ValidSlot(slot))
        return;
    SSCAN_OBJ &o = app.ScanObjTable[static_cast<size_t>(slot)];
    BoardSettings &s = app.Board(slot);
    if (o.bScanStopped != 0)
        return;
    // The driver writes (scans wanted) x (values per scan) values; a scan has at most 34.
    const size_t capacity = EX_MAX_SCANS_PER_READ * EX_MAX_VALUES_PER_SCAN;
    if (s.ExScanValues.size() < capacity)
        s.ExScanValues.resize(capacity);
    if (s.ExScanDigIn.size() < capacity)
        s.ExScanDigIn.resize(capacity);

    uint32_t ulScratch = 0, ulHeld = 0;
    if (!Drv().Pub_ReadExScanDataDbl(&o, s.ExScanValues.data(), s.ExScanDigIn.data(), 0, &ulScratch, &ulHeld) ||
        ulHeld == 0)
        return;
    uint32_t ulRead = 0;
    if (!Drv().Pub_ReadExScanDataDbl(&o, s.ExScanValues.data(), s.ExScanDigIn.data(),
                                     std::min(ulHeld, EX_MAX_SCANS_PER_READ), &ulRead, &ulHeld))
        return;
    s.ExScanCount = std::min(ulRead, EX_MAX_SCANS_PER_READ);
    // Extended errors light the indication whichever slot they come from.
    if (o.bBufferOverflow || o.bChkSumError || o.bADChipCorrupted)
        ScanPace().ShowError();
    if (s.ExCalScan == 2 || s.ExCalScan == 3)
        ApplyOffsetChannel(s);
    if (s.ExCalScan == 3)
        ThermoConvert(s);
    s.ExScansTotal += s.ExScanCount;
    if (slot == app.CurrentBoard && app.pFrmExtScan)
        app.pFrmExtScan->ShowExtendedScans();
    if (s.LogActive)
        LogScanData(slot);
    // Extended scans reach the graph also while it is hidden.
    if (slot == app.CurrentBoard && app.pFrmGraph)
        app.pFrmGraph->Plot(slot);
}

void LogScanData(int slot)
{
    DemoState &app = App();
    if (!ValidSlot(slot) || !app.pFrmMain)
        return;
    // One buffer for every delivery: its room is kept between them.
    static std::string s_text;
    s_text.clear();
    AppendScanLogLines(s_text, app.ScanObjTable[static_cast<size_t>(slot)],
                       app.VoltsBuffTable[static_cast<size_t>(slot)], app.Board(slot));
    Logs().Write(slot, s_text);
}

bool OpenScanLog(int slot, const std::string &path, const std::vector<std::string> &headLines)
{
    if (!ValidSlot(slot) || !Logs().Open(slot, path))
        return false;
    WriteScanLogLines(slot, headLines);
    return Logs().IsOpen(slot);
}

void WriteScanLogLines(int slot, const std::vector<std::string> &lines)
{
    if (!ValidSlot(slot))
        return;
    std::string text;
    for (const std::string &line : lines)
        text += line + LOG_LINE_END;
    Logs().Write(slot, text);
}

void CloseScanLog(int slot)
{
    if (ValidSlot(slot))
        Logs().Close(slot);
}

} // namespace demo
