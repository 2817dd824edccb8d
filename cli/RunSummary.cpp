#include "RunSummary.h"

namespace cli {

std::string SummaryJson(const std::string& strRunId, const std::vector<SBoardSummary>& vBoards, int nExitStatus)
{
    auto U = [](uint64_t ull) { return std::to_string(ull); };
    std::string s = "{\"exit_status\": " + std::to_string(nExitStatus) + ", \"run_id\": " + JsonString(strRunId) +
                    ", \"boards\": [";
    for (std::size_t i = 0; i < vBoards.size(); ++i) {
        const SBoardSummary& b = vBoards[i];
        const SLinkCounters& c = b.counters;
        s += i ? ",\n  " : "\n  ";
        s += "{\"board\": " + JsonString(b.strBoard) + ", \"state\": " + JsonString(b.strState);
        s += ", \"end\": " + (b.strEnd.empty() ? std::string("null") : JsonString(b.strEnd));
        s += ", \"points\": " + U(c.ullPoints) + ", \"scans\": " + U(c.ullScans);
        s += ", \"checksum_errors\": " + U(c.ullChkSumErrors) + ", \"overflows\": " + U(c.ullOverflows) +
             ", \"ad_faults\": " + U(c.ullAdFaults);
        s += ", \"reconnects\": " + U(c.ullReconnects) + ", \"seconds_lost\": " + FormatFixed(c.fSecondsLost, 3) +
             ", \"longest_gap_s\": " + FormatFixed(c.fLongestGap, 3);
        if (b.bFiles) {
            s += ", \"rows_written\": " + U(c.ullRowsWritten) +
                 ", \"rows_not_written\": " + U(c.ullScans > c.ullRowsWritten ? c.ullScans - c.ullRowsWritten : 0);
        } else {
            s += ", \"rows_written\": null, \"rows_not_written\": null";
        }
        s += ", \"files\": [";
        for (std::size_t k = 0; k < b.vFiles.size(); ++k) s += (k ? ", " : "") + JsonString(b.vFiles[k]);
        s += "], \"files_without_counters\": [";
        for (std::size_t k = 0; k < b.vNoCounters.size(); ++k)
            s += (k ? ", " : "") + std::string("{\"file\": ") + JsonString(b.vNoCounters[k].strFile) +
                 ", \"why\": " + JsonString(b.vNoCounters[k].strWhy) + "}";
        s += "]";
        auto Str = [](const std::string& str) { return str.empty() ? std::string("null") : JsonString(str); };
        s += ", \"duration_s\": " + (b.optDurationSec ? FormatFixed(*b.optDurationSec, 3) : std::string("null"));
        const bool bTimed = b.nSegmentsTimed > 0;
        s += ", \"board_start\": " + Str(bTimed ? b.strBoardStart : "") + ", \"board_stop\": " +
             Str(bTimed ? b.strBoardStop : "") +
             ", \"board_seconds\": " + (bTimed ? FormatFixed(b.fBoardSeconds, 3) : std::string("null"));
        s += ", \"segments\": " + std::to_string(b.nSegments) + ", \"segments_timed\": " +
             std::to_string(b.nSegmentsTimed) + ", \"board_times_note\": " + Str(b.strBoardTimesNote);
        s += b.strSinkFields + "}";
    }
    s += "\n]}\n";
    return s;
}

}  // namespace cli
