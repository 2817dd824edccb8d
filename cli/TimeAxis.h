// The board's clock as the rows' time axis. A segment is a stretch of rows
// one scan period apart by the board's own clock, from a start on until the
// board stops or the link is lost; a resumption starts the next segment.
// Its first row is placed so that the last row of its first delivery falls
// on that delivery's arrival at this machine; later arrivals move nothing
// (they carry only the host's jitter). Pure functions.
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

}  // namespace cli
