// One row of a scan as every sink takes it: a scan of one board, its volts,
// digital inputs and flags. The sinks keep the flags as one byte of these
// bits (the broker's batches, the "flags" dataset of a recording).
#pragma once

#include "Formats.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace cli {

struct SRow {
    const std::string* pBoard = nullptr;
    uint64_t ullScan = 0;
    WallTime tWhen;
    WallTime tArrival;   // when the row's delivery reached this machine
    const double* pVolts = nullptr;
    std::size_t nVolts = 0;
    uint8_t bDigIn = 0;
    bool bChkSumError = false, bOverflow = false, bAdFault = false;
    bool bGapColumn = false;   // the column is there (--reconnect)
    bool bGap = false;         // first row after a resumption
};

// The driver's sticky flags as they stood after the delivery that brought
// the row, and the first row after a resumption.
constexpr uint8_t ROW_CHKSUM_ERROR = 1, ROW_OVERFLOW = 2, ROW_AD_FAULT = 4, ROW_GAP = 8;

constexpr uint8_t RowFlags(const SRow& row)
{
    return static_cast<uint8_t>((row.bChkSumError ? ROW_CHKSUM_ERROR : 0) | (row.bOverflow ? ROW_OVERFLOW : 0) |
                                (row.bAdFault ? ROW_AD_FAULT : 0) | (row.bGap ? ROW_GAP : 0));
}

}  // namespace cli
