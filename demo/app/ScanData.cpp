#include "app/ScanData.h"

#include "app/DemoApp.h"
#include "app/DriverBinding.h"
#include "app/ScanLogFile.h"
#include "model/ExtScanRules.h"
#include "model/ScanLog.h"
#include "model/Thermocouple.h"

#include <QTimer>

#include <algorithm>
#include <array>
#include <memory>

namespace demo {

namespace {

IScanView *g_pView = nullptr;

constexpr int LOG_FLUSH_MS = 1000;

bool IsExtendedType(uint8_t bType) { return bType == EXTENDED_SCAN || bType == EXTENDED_CALIB_SCAN; }

// The open scan logs of the eight slots and the timer that flushes them.
class CScanLogs {
public:
    CScanLogs()
    {
        m_timer.setInterval(LOG_FLUSH_MS);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { FlushAll(); });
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
        BoardSettings &s = App().Board(slot);
        Close(slot);
        const bool bWasActive = s.LogActive;
        s.LogActive = false;
        s.DoLogFile = false;
        if (bWasActive && g_pView)
            g_pView->ShowLogFailed(slot);
    }

    std::array<CScanLogFile, NUM_SLOTS> m_files;
    QTimer m_timer;
};

// Made on first use, gone with the windows (CloseAllScanLogs).
std::unique_ptr<CScanLogs> g_pLogs;

CScanLogs &Logs()
{
    if (!g_pLogs)
        g_pLogs = std::make_unique<CScanLogs>();
    return *g_pLogs;
}

bool ValidSlot(int slot) { return slot >= 0 && slot < NUM_SLOTS; }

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
    if (g_pView)
        g_pView->ShowTriggered(slot);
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
        if (g_pView)
            g_pView->ShowDelivery(slot);
        // Each delivery takes what it reported; one that took nothing ends the round.
        const uint32_t ulGot = o.ulRecvDataPoints;
        if (ulGot == 0 || ulGot > ulCount)
            break;
        ulCount -= ulGot;
    }
}

} // namespace

void PollScanData()
{
    DemoState &app = App();
    // The driver may wait inside a read and let the window run a timer; one poll at a time.
    static bool s_bPolling = false;
    if (s_bPolling || !app.bDriverLoaded || !g_pView)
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
    if (s.ExCalScan == 2 || s.ExCalScan == 3)
        ApplyOffsetChannel(s);
    if (s.ExCalScan == 3)
        ThermoConvert(s);
    s.ExScansTotal += s.ExScanCount;
    if (s.LogActive)
        LogScanData(slot);
    if (g_pView)
        g_pView->ShowExtendedScans(slot);
}

void LogScanData(int slot)
{
    DemoState &app = App();
    if (!ValidSlot(slot) || !g_pView)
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

void SetScanView(IScanView *pView) { g_pView = pView; }

void CloseAllScanLogs() { g_pLogs.reset(); }

void OnScanData()
{
    DemoState &app = App();
    for (int slot = 0; slot < NUM_SLOTS; ++slot) {
        SSCAN_OBJ &o = app.ScanObjTable[slot];
        if (!o.bNewData)
            continue;
        o.bNewData = 0;
        if (app.Board(slot).LogActive)
            LogScanData(slot);
        if (g_pView)
            g_pView->ShowDelivery(slot);
    }
}

} // namespace demo
