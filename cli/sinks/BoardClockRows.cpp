#include "BoardClockRows.h"

namespace cli {

void CBoardClockRows::Hold(std::size_t nBoard, const SRow& row)
{
    m_nWaiting = nBoard;
    m_vHeld.push_back(row);
    m_vHeld.back().pVolts = nullptr;   // set from m_vHeldVolts when handed on
    m_vHeldVolts.insert(m_vHeldVolts.end(), row.pVolts, row.pVolts + row.nVolts);
}

}  // namespace cli
