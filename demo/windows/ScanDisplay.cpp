/*
 * Turns the records of one slot into readings for the windows. ShowDelivery splits on the current
 * board: another slot only has its error flags remembered and its row in the all-boards window
 * filled, while the current board also gets the graph, the main window's readings and, for
 * multi-channel scans, the readings window. Texts for the all-boards and readings boxes go through
 * ScanPace(), so they change at a display tick and not during the call. InstallScanDisplay
 * connects this to the scan data path and RemoveScanDisplay disconnects it.
 */
#include "windows/ScanDisplay.h"

#include "app/DemoApp.h"
#include "app/ScanData.h"
#include "model/NumberFormat.h"
#include "windows/FrmExtScan.h"
#include "windows/FrmGraph.h"
#include "windows/MainView.h"
#include "windows/ScanPace.h"
#include "windows/SimpleWindows.h"

#include <QCheckBox>
#include <QLineEdit>

namespace demo {

namespace {

bool IsMultiType(uint8_t bType) { return bType == MULTI_CHANNEL_SCAN || bType == MULTI_CHANNEL_CALIB_SCAN; }

bool ValidSlot(int slot) { return slot >= 0 && slot < NUM_SLOTS; }

// Shows the row's first stored point. A row outside the table gives 0.0, so a channel number taken
// straight from the scan records cannot index past fVolts.
double Point0(const SSCAN_VOLTS_BUFF &v, int row) { return row >= 0 && row < MAX_CHAN_ROWS ? v.fVolts[row][0] : 0.0; }

// The slot's readings in the main window, the readings window, the
// all-boards window, the extended sheet and the graph.
class CScanDisplay final : public IScanView {
public:
    void ShowDelivery(int slot) override { demo::ShowDelivery(slot); }

    void ShowExtendedScans(int slot) override
    {
        DemoState &app = App();
        const SSCAN_OBJ &o = app.ScanObjTable[static_cast<size_t>(slot)];
        // Extended errors light the indication whichever slot they come from.
        if (o.bBufferOverflow || o.bChkSumError || o.bADChipCorrupted)
            ScanPace().ShowError();
        if (slot == app.CurrentBoard && app.pFrmExtScan)
            app.pFrmExtScan->ShowExtendedScans();
        // Extended scans reach the graph also while it is hidden.
        if (slot == app.CurrentBoard && app.pFrmGraph)
            app.pFrmGraph->Plot(slot);
    }

    void ShowTriggered(int slot) override
    {
        DemoState &app = App();
        // The main window's indication speaks for the current board, so a trigger of another slot
        // goes to that slot's log line instead.
        if (slot == app.CurrentBoard) {
            if (IMainView *pMain = MainView())
                pMain->ShowTriggered();
        } else {
            LogForSlot(slot, "TRIGGERED  ");
        }
    }

    void ShowLogFailed(int slot) override
    {
        DemoState &app = App();
        IMainView *pMain = MainView();
        // The tick belongs to the shown board and is left alone for other slots; the log line is
        // written either way.
        if (slot == app.CurrentBoard && pMain)
            pMain->UntickScanLog();
        LogForSlot(slot, "Error logging scans to disk");
    }
};

CScanDisplay g_display;

} // namespace

void InstallScanDisplay() { SetScanView(&g_display); }

void RemoveScanDisplay() { SetScanView(nullptr); }

// The slot indexes the table unchecked, so callers test it first, as ShowDelivery does with
// ValidSlot.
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
    // Queued without a slot: the box belongs to this board's row whichever board is shown, so a
    // switch before the tick must not drop the text.
    if (pBox)
        ScanPace().SetText(pBox, text);
}

void ShowDelivery(int slot)
{
    DemoState &app = App();
    IMainView *pMain = MainView();
    if (!pMain || !ValidSlot(slot))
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
        // In a single-channel scan this field is the row itself. In a multi-channel scan it is a
        // count: 4 matches no box, and 1 writes row 1's own volts, which the loop below writes
        // again.
        ShowInAllBoards(slot, o.bSelChanOrNumOfChan, volts(o.bSelChanOrNumOfChan));
        if (bMulti) {
            if (bCal)
                ShowInAllBoards(slot, 7, volts(7));
            for (int row : {0, 1, 6, 7})
                ShowInAllBoards(slot, row, volts(row));
        }
        return;
    }

    IMainView &main = *pMain;
    CScanPace &pace = ScanPace();
    if (o.bBufferOverflow || o.bChkSumError || o.bADChipCorrupted)
        pace.ShowError(slot);
    const uint32_t t = o.ulScansCompleted;
    if (app.pFrmGraph && app.pFrmGraph->isVisible())
        app.pFrmGraph->Plot(slot);
    const int sel = main.SelectedChannel();
    // Keeps the direct indexing of fEffBits, fMin and fMax below the end of the rows. A selection
    // beyond it leaves the channel readings as they were, while the digital input and scan count
    // still update.
    if (sel < MAX_CHAN_ROWS) {
        const QString text = volts(sel);
        main.ShowReading(EReading::Volts, text, slot);
        ShowInAllBoards(slot, sel, text);
        main.ShowReading(EReading::EffBits, QString::fromStdString(FormatNumber("##0.0", v.fEffBits[sel])), slot);
        main.ShowReading(EReading::Min, SlotVolts(slot, v.fMin[sel]), slot);
        main.ShowReading(EReading::Max, SlotVolts(slot, v.fMax[sel]), slot);
    }
    main.ShowReading(EReading::DigIn, QString::number(o.bDigIn[0]), slot);
    main.ShowReading(EReading::ScansCompleted, QString::number(t), slot);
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
    // The count includes the calibration position, already shown in row 7. With n = 3 a plain scan
    // fills rows 0, 1 and 6, a calibration scan rows 7, 0 and 1; rows not reached keep their
    // earlier text.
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

} // namespace demo
