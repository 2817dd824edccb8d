// What every board's course of one scan run shares, on the run's thread:
// the settings, the sinks, the messages and the scratch of the reads.
#pragma once

#include "Formats.h"
#include "ScanLayout.h"
#include "ScanMath.h"
#include "StatusLines.h"
#include "run/RunSinks.h"
#include "run/ScanOptions.h"

#include "ravix/ravix.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cli {

using Clock = std::chrono::steady_clock;

// Extended scans are read this many at most per driver call.
constexpr uint32_t MAX_EXT_SCANS_PER_READ = 64;

inline double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

inline Micros WallMicros(WallTime t) { return std::chrono::duration_cast<Micros>(t.time_since_epoch()); }

struct SRunShared {
    SRunShared(const SScanOptions& o, const SScanLayout& l, CRunSinks& s, CStatusLines& st, std::string strId)
        : opt(o), layout(l), sinks(s), status(st), strRunId(std::move(strId)),
          vExValues(std::size_t(MAX_EXT_SCANS_PER_READ) * MAX_DATA_POINTS),
          vExDigIn(std::size_t(MAX_EXT_SCANS_PER_READ) * MAX_DATA_POINTS), vRowVolts(l.vColumns.size())
    {
    }

    // "ravix: 10.0.0.5: link lost ...", above the status lines.
    void Say(const std::string& strBoard, const std::string& strLine)
    {
        status.Message("ravix: " + (strBoard.empty() ? "" : strBoard + ": ") + strLine);
    }

    const SScanOptions& opt;
    const SScanLayout& layout;
    CRunSinks& sinks;
    CStatusLines& status;
    const std::string strRunId;
    std::size_t nBoards = 0;
    bool bStopAll = false;      // every board was asked to stop: none resumes
    bool bBoardFailed = false;  // a board failed, or its stop did: the run exits with 1
    // One board's read at a time.
    std::vector<double> vExValues;
    std::vector<uint8_t> vExDigIn;
    std::vector<double> vRowVolts;
};

}  // namespace cli
