// A scan row as a line of CSV or TSV, and the header line above the rows.
// Pure functions.
#pragma once

#include "Formats.h"
#include "sinks/Row.h"

#include <string>
#include <vector>

namespace cli {

std::string FormatHeader(EFormat e, const std::vector<std::string>& vVoltsColumns, bool bGapColumn);
void AppendRow(EFormat e, const SRow& row, std::string& strOut);

}  // namespace cli
