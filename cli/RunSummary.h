// The end of a scan run for machines (--summary FILE.json): each board's
// course and link-quality counters and the files it wrote. Pure functions.
#pragma once

#include "RowSink.h"

#include <string>
#include <vector>

namespace cli {

struct SBoardSummary {
    std::string strBoard;
    std::string strState;   // "done", "failed", "stopped"
    std::string strEnd;     // why it ended when not plainly; empty otherwise
    SLinkCounters counters;
    bool bFiles = false;    // rows went to files: rows_written counts
    std::vector<std::string> vFiles;
    std::vector<SFileNote> vNoCounters;   // files that kept rows but not the counters
};

std::string SummaryJson(const std::string& strRunId, const std::vector<SBoardSummary>& vBoards, int nExitStatus);

}  // namespace cli
