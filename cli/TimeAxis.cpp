#include "TimeAxis.h"

#include <algorithm>
#include <cmath>

namespace cli {

double PeriodNanos(double fScansPerSecond)
{
    if (!(fScansPerSecond > 0.0) || !std::isfinite(fScansPerSecond)) return 0.0;
    return std::min(1e9 / fScansPerSecond, 1e15);
}

int64_t RowTimeOf(int64_t llStart, uint64_t ullAfter, double fPeriodNanos)
{
    const double f = std::round(static_cast<double>(ullAfter) * fPeriodNanos);
    // Beyond about three centuries of rows the offset no longer fits: held there.
    return llStart + (f < 1e19 / 2 ? static_cast<int64_t>(f) : INT64_MAX / 2);
}

int64_t SegmentStart(int64_t llArrival, uint64_t ullRows, double fPeriodNanos, bool bAfter, int64_t llAfter)
{
    const uint64_t ullBack = ullRows > 0 ? ullRows - 1 : 0;
    const double fBack = std::round(static_cast<double>(ullBack) * fPeriodNanos);
    const int64_t llStart = llArrival - (fBack < 1e18 ? static_cast<int64_t>(fBack) : INT64_MAX / 4);
    return bAfter ? std::max(llStart, llAfter) : llStart;
}

bool CTimeAxis::Place(uint64_t ullScan, int64_t llArrival)
{
    m_bSettled = false;
    if (m_bAny && llArrival != m_llArrival) Settle();
    // A scan number that does not follow is a new start of the board.
    m_bBegan = m_bNewSegment || ullScan != m_ullNextScan;
    if (m_bBegan) {
        Settle();
        // The earliest this segment may start: a period after the last row.
        m_bFloor = m_bAny;
        if (m_bAny)
            m_llFloor = RowTimeOf(m_llStart, m_ullNextScan - 1 - m_ullFirstScan, m_fPeriod) +
                        static_cast<int64_t>(std::max(m_fPeriodNext, 1.0));
        m_bNewSegment = false;
        m_bPending = true;
        m_fPeriod = m_fPeriodNext;
        m_ullFirstScan = ullScan;
        m_ullPendingRows = 0;
    }
    if (m_bPending) ++m_ullPendingRows;
    m_llArrival = llArrival;
    m_bAny = true;
    m_ullNextScan = ullScan + 1;
    return !m_bPending;
}

bool CTimeAxis::DeliveryOver()
{
    m_bSettled = false;
    Settle();
    return m_bSettled;
}

void CTimeAxis::Settle()
{
    if (!m_bPending) return;
    m_bPending = false;
    m_bSettled = true;
    m_llStart = SegmentStart(m_llArrival, m_ullPendingRows, m_fPeriod, m_bFloor, m_llFloor);
}

}  // namespace cli
