// The board's clock as the rows' time axis. A segment is a stretch of rows
// one scan period apart by the board's own clock, from a start on until the
// board stops or the link is lost; a resumption starts the next segment.
// Its first row is placed so that the last row of its first delivery falls
// on that delivery's arrival at this machine; later arrivals move nothing
// (they carry only the host's jitter). Pure.
#pragma once

#include <cstdint>

namespace cli {

// Nanoseconds between rows at fScansPerSecond (0 when that is no rate).
double PeriodNanos(double fScansPerSecond);

// The time of a row nAfter rows after a segment's first row at llStart.
int64_t RowTimeOf(int64_t llStart, uint64_t ullAfter, double fPeriodNanos);

// The first row's time of a segment whose first delivery of nRows rows
// arrived at llArrival; never before llAfter (one period after the previous
// segment's last row), so that time runs forward across segments even
// when the host's clock was set back.
int64_t SegmentStart(int64_t llArrival, uint64_t ullRows, double fPeriodNanos, bool bAfter, int64_t llAfter);

// One board's rows placed on the axis as the run hands them over, one by
// one, each with its scan number and its delivery's arrival. A row of a
// segment's first delivery has its time only once that delivery is over:
// a row of another delivery came, or anything else happened to the board.
class CTimeAxis {
public:
    // The scan rate of the segment that the next start or resumption begins.
    void SetRate(double fScansPerSecond) { m_fPeriodNext = PeriodNanos(fScansPerSecond); }
    // The link was lost: the next row begins a segment.
    void Break() { m_bNewSegment = true; }
    // A row whose delivery reached this machine at llArrival (nanoseconds):
    // false while its time waits for its segment's first delivery to end.
    bool Place(uint64_t ullScan, int64_t llArrival);
    // The delivery being placed is over: the waiting segment's start is
    // known. True when that made it known (Start()).
    bool DeliveryOver();
    bool Waiting() const { return m_bPending; }
    // The row the last Place placed begins a segment (at the present rate,
    // Period()).
    bool Began() const { return m_bBegan; }
    // The last Place or DeliveryOver made a waiting segment's start known:
    // Start() is that start. A row that begins a segment ends the waiting
    // of the segment before it, so after such a Place, Start() is still
    // the earlier segment's while the new one waits.
    bool Settled() const { return m_bSettled; }
    // The first row's time of the latest segment whose start is known.
    int64_t Start() const { return m_llStart; }
    // Nanoseconds from row to row in the present segment.
    double Period() const { return m_fPeriod; }
    // The time of a scan of the present segment, once Place or DeliveryOver
    // said it is known.
    int64_t TimeOf(uint64_t ullScan) const { return RowTimeOf(m_llStart, ullScan - m_ullFirstScan, m_fPeriod); }

private:
    void Settle();

    bool m_bAny = false;          // a row came
    bool m_bBegan = false;        // the last row placed begins a segment
    bool m_bSettled = false;      // the last call made the waiting segment's start known
    bool m_bNewSegment = true;    // the next row begins a segment
    bool m_bPending = false;      // the segment's start waits for its first delivery's end
    bool m_bFloor = false;        // a segment came before: the start is not before m_llFloor
    double m_fPeriod = 0.0;       // of the segment, ns
    double m_fPeriodNext = 0.0;   // of the next segment, ns
    uint64_t m_ullFirstScan = 0, m_ullNextScan = 0, m_ullPendingRows = 0;
    int64_t m_llStart = 0, m_llArrival = 0, m_llFloor = 0;
};

}  // namespace cli
