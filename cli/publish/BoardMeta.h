// The settings a board scans with, as the published meta message gives
// them: gathered from the command line, the scan's layout and the board.
#pragma once

#include "Board.h"
#include "PublishJson.h"
#include "ScanRun.h"

namespace cli {

// After the scan started: rates, range and scan rate as the records hold them.
SPublishMeta DescribeBoard(CBoard& board, const SScanOptions& opt, const SScanLayout& layout,
                         const std::string& strFirmware);

}  // namespace cli
