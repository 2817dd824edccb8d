// One board as the HTTP side shows it: its settings once begun, its state
// and its counters, taken on the scan loop.
#pragma once

#include "sinks/RowSink.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

enum class EViewState { Starting, Scanning, Lost, Ended };
const char* ViewStateName(EViewState e);   // "starting", "scanning", "lost", "ended"

struct SBoardView {
    std::string strBoard;   // "HOST:PORT"
    std::vector<std::string> vColumns;   // the volts columns, known before the board begins
    bool bBegun = false;
    SBoardMeta meta;        // valid once bBegun
    EViewState eState = EViewState::Starting;
    SLinkCounters counters;
    bool bPublish = false;  // the run publishes to a broker
    uint64_t ullBatchesSent = 0, ullBatchesDropped = 0;
};

}  // namespace cli
