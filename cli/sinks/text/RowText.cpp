/*
 * Builds the header and the row lines of separated text; both functions spell out the same column
 * order, so a column added to one must be added to the other at the same place.
 */
#include "RowText.h"

namespace cli {

std::string FormatHeader(EFormat e, const std::vector<std::string>& vVoltsColumns, bool bGapColumn)
{
    const char c = Separator(e);
    std::string s = "board";
    s += c;
    s += "scan";
    s += c;
    s += "time";
    for (const std::string& strCol : vVoltsColumns) {
        s += c;
        s += strCol;
    }
    for (const char* psz : {"digin", "chksum_err", "overflow", "ad_fault"}) {
        s += c;
        s += psz;
    }
    if (bGapColumn) {
        s += c;
        s += "gap";
    }
    s += '\n';
    return s;
}

// Appends to s without clearing it, so rows can collect in one buffer.
void AppendRow(EFormat e, const SRow& row, std::string& s)
{
    const char c = Separator(e);
    s += *row.pBoard;
    s += c;
    s += std::to_string(row.ullScan);
    s += c;
    s += IsoLocalTime(row.tWhen);
    for (std::size_t i = 0; i < row.nVolts; ++i) {
        s += c;
        s += FormatVolts(row.pVolts[i]);
    }
    s += c;
    s += std::to_string(row.bDigIn);
    for (const bool b : {row.bChkSumError, row.bOverflow, row.bAdFault}) {
        s += c;
        s += b ? '1' : '0';
    }
    // Must agree with the bGapColumn given to FormatHeader, or rows and header differ in width.
    if (row.bGapColumn) {
        s += c;
        s += row.bGap ? '1' : '0';
    }
    s += '\n';
}

}  // namespace cli
