// Reading a board's deliveries into rows: on the run's pace (polled, and
// extended scans) or when the driver's callback says new data came.
#include "BoardCourse.h"

#include "ravix/ravix.h"

#include <algorithm>

namespace cli {

// Both loops are bounded, at 64 extended reads or 256 normal ones a call, so a board that delivers
// without pause cannot keep the run's thread here. What is left waits for the next call.
void CBoardCourse::ReadPolled()
{
    SSCAN_OBJ* pObj = m_pBoard->Obj();
    if (!m_pBoard->Connected()) return;
    if (m_Run.opt.req.eKind == EScanKind::Extended) {
        for (int k = 0; k < 64; ++k) {
            uint32_t ulRead = 0, ulHeld = 0;
            if (!Pub_ReadExScanDataDbl(pObj, m_Run.vExValues.data(), m_Run.vExDigIn.data(), MAX_EXT_SCANS_PER_READ,
                                       &ulRead, &ulHeld) ||
                ulRead == 0)
                return;
            // The scratch buffers hold MAX_EXT_SCANS_PER_READ scans, so a larger count from the
            // driver must not reach the row loop.
            DeliverExtended(std::min(ulRead, MAX_EXT_SCANS_PER_READ));
        }
        return;
    }
    for (int k = 0; k < 256; ++k) {
        // While a triggered start waits for its edge the count stays as it
        // was given and nothing is delivered.
        uint32_t ulHeld = 0;
        // Asked with 0, the driver tells what it holds. Less than one whole scan stays there: with
        // 8 points per scan, 5 held points wait for a later call.
        if (!Pub_ReadScanData(pObj, &ulHeld) || ulHeld < m_Run.layout.bPointsPerScan) return;
        uint32_t ulWant = ulHeld;
        // Cleared so that the count of the last delivery cannot pass for a new one, which would
        // write the same rows twice.
        pObj->ulRecvDataPoints = 0;
        if (!Pub_ReadScanData(pObj, &ulWant) || pObj->ulRecvDataPoints == 0) return;
        Deliver();
    }
}

// Link timing uses the steady clock, which changes of the system time do not move, while the
// returned wall time is for the rows. The flags are taken before any row is written.
WallTime CBoardCourse::TakeDelivery()
{
    m_tLastData = Clock::now();
    m_bData = true;
    TakeFlags();
    return std::chrono::system_clock::now();
}

void CBoardCourse::Deliver()
{
    const SSCAN_OBJ* pObj = m_pBoard->Obj();
    const SSCAN_VOLTS_BUFF* pVolts = m_pBoard->Volts();
    const uint32_t ulPoints = std::min<uint32_t>(pObj->ulRecvDataPoints, MAX_DATA_POINTS);
    const uint32_t ulPer = m_Run.layout.bPointsPerScan;
    // Only whole scans become rows: 50 points at 8 per scan give 6 scans, and the last 2 points
    // are not written. A layout of 0 points gives no scans instead of a division by zero.
    const uint32_t ulScans = ulPer ? ulPoints / ulPer : 0;
    // Returning before TakeDelivery means that such a delivery does not refresh m_tLastData.
    if (ulScans == 0) return;
    const WallTime tArrival = TakeDelivery();
    const std::vector<Micros> vTimes = RowTimes(WallMicros(tArrival), ulScans, m_Rec.fScanRate, m_tPrevRow);
    for (uint32_t s = 0; s < ulScans; ++s) {
        // Scans beyond the asked number are dropped, also those that still arrive while the board
        // is stopping.
        if (m_Run.opt.optScans && m_Rec.ullScans >= *m_Run.opt.optScans) break;
        // Volts are stored by channel and then scan, but bDigIn by point: at 4 points per scan,
        // scan 2 takes its digital inputs from index 8.
        for (std::size_t p = 0; p < m_Run.layout.vRows.size(); ++p)
            m_Run.vRowVolts[p] = pVolts->fVolts[m_Run.layout.vRows[p] & 7][s];
        WriteRow(vTimes[s], tArrival, m_Run.vRowVolts.data(), pObj->bDigIn[s * ulPer]);
        m_tPrevRow = vTimes[s];
    }
}

// Values lie scan after scan, so at 10 points per scan, scan 3 starts at index 30 and its row
// points straight into the scratch.
void CBoardCourse::DeliverExtended(uint32_t ulScans)
{
    const uint32_t ulPer = m_Run.layout.bPointsPerScan;
    const WallTime tArrival = TakeDelivery();
    const std::vector<Micros> vTimes = RowTimes(WallMicros(tArrival), ulScans, m_Rec.fScanRate, m_tPrevRow);
    for (uint32_t s = 0; s < ulScans; ++s) {
        if (m_Run.opt.optScans && m_Rec.ullScans >= *m_Run.opt.optScans) break;
        WriteRow(vTimes[s], tArrival, m_Run.vExValues.data() + std::size_t(s) * ulPer,
                 m_Run.vExDigIn[std::size_t(s) * ulPer]);
        m_tPrevRow = vTimes[s];
    }
}

// The row borrows its label and voltages. The scratch behind pVolts is reused by later rows or
// reads, so a sink can rely on it only during the call.
void CBoardCourse::WriteRow(Micros tWhen, WallTime tArrival, const double* pVolts, uint8_t bDigIn)
{
    const SSCAN_OBJ* pObj = m_pBoard->Obj();
    SRow row;
    row.pBoard = &m_pBoard->Label();
    row.ullScan = ++m_Rec.ullScans;
    row.tWhen = WallTime(std::chrono::duration_cast<WallTime::duration>(tWhen));
    row.tArrival = tArrival;
    row.pVolts = pVolts;
    row.nVolts = m_Run.layout.vColumns.size();
    row.bDigIn = bDigIn;
    row.bChkSumError = pObj->bChkSumError != 0;
    row.bOverflow = pObj->bBufferOverflow != 0;
    row.bAdFault = pObj->bADChipCorrupted != 0;
    row.bGapColumn = m_Run.opt.bReconnect;
    // Only the first row after a gap carries the mark.
    row.bGap = m_bGapNext;
    m_bGapNext = false;
    m_Rec.counters.ullScans = m_Rec.ullScans;
    m_Rec.counters.ullPoints += m_Run.layout.bPointsPerScan;
    m_Run.sinks.Row(m_nIndex, row);
    if (m_Run.opt.optScans && m_Rec.ullScans >= *m_Run.opt.optScans) m_bStopWanted = true;
}

void CBoardCourse::TakeFlags()
{
    // The driver's flags stay set until the next start: each counts once
    // per segment, when it rises.
    const SSCAN_OBJ* pObj = m_pBoard->Obj();
    auto Rose = [](bool bNow, bool& bSeg, bool& bEver, uint64_t& ullCount) {
        if (!bNow || bSeg) return;
        bSeg = bEver = true;
        ++ullCount;
    };
    Rose(pObj->bChkSumError != 0, m_bSegChkSum, m_Rec.bChkSum, m_Rec.counters.ullChkSumErrors);
    Rose(pObj->bBufferOverflow != 0, m_bSegOverflow, m_Rec.bOverflow, m_Rec.counters.ullOverflows);
    Rose(pObj->bADChipCorrupted != 0, m_bSegAdFault, m_Rec.bAdFault, m_Rec.counters.ullAdFaults);
}

void CBoardCourse::OnCallback()
{
    SSCAN_OBJ* pObj = m_pBoard->Obj();
    if (!pObj->bNewData) return;
    // Cleared before the delivery, so a mark set while Deliver runs is kept. It is also cleared in
    // states that take no rows.
    pObj->bNewData = 0;
    // Rows that come between the stop request and its completion still count.
    if (m_eState == EState::Scanning || m_eState == EState::Stopping) Deliver();
}

}  // namespace cli
