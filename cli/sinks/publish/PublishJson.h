// The text messages of a published board: its settings (retained, at the
// start and after every resumption) and its link-quality counters. Pure.
#pragma once

#include "PublishQueue.h"
#include "sinks/RowSink.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

// What the published settings add to a board's own: this run's course of
// it and the form of its batches.
struct SPublishedRun {
    std::string strStarted;   // ISO 8601 of this run's first start of the board
    std::string strResumed;   // ISO 8601 of the latest resumption; empty: none
    int nResumes = 0;
    std::string strTool;      // "ravix 1.0.0"
    std::string strPayload;   // "binary" or "json"
    uint64_t ullBatchScans = 0;   // 0: batches of 100 ms
};
std::string MetaJson(const SBoardMeta& m, const SPublishedRun& run);

struct SPublishCounters {
    uint64_t ullScans = 0, ullPoints = 0;
    bool bChkSum = false, bOverflow = false, bAdFault = false;
    int nResumes = 0;
    double fSecondsLost = 0.0;
    uint64_t ullBatchesSent = 0;      // handed to the broker's connection
    uint64_t ullBatchesDropped = 0;   // the queue was full
    uint64_t ullScansDropped = 0;
    uint64_t ullBrokerReconnects = 0;
};
// sState: "scanning", "reconnecting", "ended"; strTime ISO 8601.
std::string StatusJson(const std::string& strBoard, const std::string& strState, const std::string& strTime,
                       const SPublishCounters& c);

}  // namespace cli

namespace cli {

// A board's publishing in the run's summary (--summary): the fields that
// follow its others, each with its leading ", ".
std::string PublishSummaryFields(const SLinkCounts& k);

// The scans of a board that never reached the broker: dropped while it was
// away, or still waiting when the run ended.
inline uint64_t ScansUndelivered(const SLinkCounts& k) { return k.ullScansDropped + k.ullScansQueued; }

}  // namespace cli
