// The end of a scan run for machines (--summary FILE.json): each board's
// course and link-quality counters and the files it wrote. Pure functions.
#pragma once

#include "sinks/RowSink.h"

#include <optional>
#include <string>
#include <vector>

namespace cli {

struct SBoardSummary {
    std::string strBoard;
    std::string strState;   // "done", "failed", "stopped"
    std::string strEnd;     // why it ended
    SLinkCounters counters;
    // What the summary on standard error says besides: the run's duration
    // and the board clock's times of its scan (empty when it gave none).
    std::optional<double> optDurationSec;
    std::string strBoardStart, strBoardStop, strBoardTimesNote;
    double fBoardSeconds = 0.0;
    int nSegments = 0, nSegmentsTimed = 0;
    bool bFiles = false;    // rows went to files: rows_written counts
    std::vector<std::string> vFiles;
    std::string strSinkFields;   // the sinks' own fields (publishing), each with its leading ", "
    std::vector<SFileNote> vNoCounters;   // files that kept rows but not the counters
};

std::string SummaryJson(const std::string& strRunId, const std::vector<SBoardSummary>& vBoards, int nExitStatus);

}  // namespace cli
