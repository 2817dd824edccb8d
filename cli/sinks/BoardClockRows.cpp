#include "BoardClockRows.h"

namespace cli {

int64_t CBoardClockRows::Nanos(WallTime t)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

WallTime CBoardClockRows::Wall(int64_t llNanos)
{
    return WallTime(std::chrono::duration_cast<WallTime::duration>(std::chrono::nanoseconds(llNanos)));
}

void CBoardClockRows::Hold(std::size_t nBoard, const SRow& row)
{
    m_nWaiting = nBoard;
    m_vHeld.push_back(row);
    m_vHeld.back().pVolts = nullptr;   // set from m_vHeldVolts when handed on
    m_vHeldVolts.insert(m_vHeldVolts.end(), row.pVolts, row.pVolts + row.nVolts);
}

}  // namespace cli
