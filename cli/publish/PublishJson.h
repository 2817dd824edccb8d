// The text messages of a published board: its settings (retained, at the
// start and after every resumption) and its link-quality counters. Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cli {

struct SPublishMeta {
    std::string strBoard;   // label: host, ":port" unless 23
    std::string strHost;
    uint16_t usPort = 0;
    std::string strFirmware;   // empty: not reported
    uint8_t bRangeCode = 1;
    std::string strRange;      // "+-5 V"
    double fRateAsked = 0.0, fRate = 0.0, fScanRate = 0.0;
    int nAvg = 1;
    std::string strKind;   // "single", "multi", "extended"
    bool bCal = false;
    bool bMuxInverted = false;
    std::vector<std::string> vColumns;
    std::string strMode;
    std::string strTrigger;   // "3:rising"; empty: none
    std::string strStarted;   // ISO 8601 of this run's first start of the board
    std::string strResumed;   // ISO 8601 of the latest resumption; empty: none
    int nResumes = 0;
    std::string strTool;      // "ravix 1.0.0"
    std::string strPayload;   // "binary" or "json"
    uint64_t ullBatchScans = 0;   // 0: batches of 100 ms
};
std::string MetaJson(const SPublishMeta& m);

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
