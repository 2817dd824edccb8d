// What `ravix info` tells of a board, in words and as JSON: its self-test
// report's facts, its clock against this machine's and its error log.
// Pure functions; the command gathers the facts from the board.
#pragma once

#include "SelfTestFacts.h"

#include <cstdint>
#include <string>

namespace cli {

struct SInfo {
    SSelfTestFacts facts;
    bool bClock = false;
    std::string strClockNote;   // why there is no clock difference
    int32_t lClockDiff = 0;
    bool bLog = false;
    uint32_t ulLogRecords = 0;
    int nLogPercent = 0;
};

// A fact of the board's report, or "(not reported)".
std::string OrUnknown(const std::string& s);

// "in step with this machine", "3 s behind this machine", "5 s ahead of this machine".
std::string ClockText(int32_t lSeconds);

// The board's lines, each ended.
std::string InfoText(const std::string& strBoard, const SInfo& info);
// The board's JSON object.
std::string InfoJson(const std::string& strBoard, const SInfo& info);

}  // namespace cli
