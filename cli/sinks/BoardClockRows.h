// The rows of every board handed on to a sink that writes them one by one,
// each with its time by the board's clock (CTimeAxis), the same time the
// HDF5 recording gives the row. The rows of a segment's first delivery
// wait, copied, until that delivery is over, so that its last row can fall
// on its arrival; every other row goes on at once. The run hands over a
// delivery whole, so the rows of one board at most wait at a time, and a
// row of another board or any other call to the sink ends the delivery
// (Release). Called from the scan loop only.
#pragma once

#include "TimeAxis.h"
#include "sinks/Row.h"

#include <cstddef>
#include <vector>

namespace cli {

class CBoardClockRows {
public:
    explicit CBoardClockRows(std::size_t nBoards) : m_vAxes(nBoards) {}

    // At the board's start and each resumption: its scan rate from then on.
    void SetRate(std::size_t nBoard, double fScansPerSecond) { m_vAxes[nBoard].SetRate(fScansPerSecond); }
    // The board's link was lost: its next row begins a segment.
    void Break(std::size_t nBoard) { m_vAxes[nBoard].Break(); }

    // Hands on the rows that were waiting and are no longer, then this row
    // unless it waits: fnWrite(nBoard, row, tHost) with row.tWhen the
    // board's time and tHost the time the run gave the row.
    template <class FWrite> void Row(std::size_t nBoard, const SRow& row, FWrite&& fnWrite);
    // The delivery is over: the rows that wait go on.
    template <class FWrite> void Release(FWrite&& fnWrite);

private:
    static constexpr std::size_t NO_BOARD = ~std::size_t(0);
    void Hold(std::size_t nBoard, const SRow& row);

    std::vector<CTimeAxis> m_vAxes;   // per board
    std::size_t m_nWaiting = NO_BOARD;   // the board whose rows wait
    std::vector<SRow> m_vHeld;           // their pVolts index m_vHeldVolts
    std::vector<double> m_vHeldVolts;
};

template <class FWrite> void CBoardClockRows::Row(std::size_t nBoard, const SRow& row, FWrite&& fnWrite)
{
    if (m_nWaiting != NO_BOARD && (m_nWaiting != nBoard || row.tArrival != m_vHeld.back().tArrival ||
                                   row.ullScan != m_vHeld.back().ullScan + 1))
        Release(fnWrite);
    CTimeAxis& a = m_vAxes[nBoard];
    if (!a.Place(row.ullScan, NanosOf(row.tArrival))) {
        Hold(nBoard, row);
        return;
    }
    SRow timed = row;
    timed.tWhen = WallTimeOf(a.TimeOf(row.ullScan));
    fnWrite(nBoard, timed, row.tWhen);
}

template <class FWrite> void CBoardClockRows::Release(FWrite&& fnWrite)
{
    if (m_nWaiting == NO_BOARD) return;
    const std::size_t nBoard = m_nWaiting;
    m_nWaiting = NO_BOARD;
    CTimeAxis& a = m_vAxes[nBoard];
    a.DeliveryOver();
    std::size_t nVolts = 0;
    for (SRow& row : m_vHeld) {
        const WallTime tHost = row.tWhen;
        row.tWhen = WallTimeOf(a.TimeOf(row.ullScan));
        row.pVolts = m_vHeldVolts.data() + nVolts;
        nVolts += row.nVolts;
        fnWrite(nBoard, static_cast<const SRow&>(row), tHost);
    }
    m_vHeld.clear();
    m_vHeldVolts.clear();
}

}  // namespace cli
