/*
 * Builds the JSON texts by appending to a string, field by field in a fixed order, without a JSON
 * library. Text values go through JsonString for their quotes, while Number, Bool and OrNull cover
 * what JSON writes without them. MetaJson and StatusJson return whole objects;
 * PublishSummaryFields returns a fragment that its caller puts inside an object already begun.
 */
#include "PublishJson.h"

#include "Formats.h"

#include <charconv>
#include <cmath>

namespace cli {

namespace {

std::string Number(double f)
{
    // JSON has no NaN or infinity, so either becomes null.
    if (!std::isfinite(f)) return "null";
    char sz[32];
    // to_chars gives the shortest text that reads back as the same double (0.1 stays 0.1) and
    // ignores the locale, so the decimal sign is a point everywhere. Such a text has at most 24
    // characters, so the buffer suffices and r.ec needs no look.
    const auto r = std::to_chars(sz, sz + sizeof sz, f);
    return std::string(sz, r.ptr);
}

std::string Bool(bool b) { return b ? "true" : "false"; }

std::string OrNull(const std::string& s) { return s.empty() ? "null" : JsonString(s); }

const char* KindName(EScanKind e)
{
    switch (e) {
    case EScanKind::Single: return "single";
    case EScanKind::Multi: return "multi";
    case EScanKind::Extended: return "extended";
    }
    return "?";
}

}  // namespace

std::string MetaJson(const SBoardMeta& m, const SPublishedRun& run)
{
    std::string s = "{\"board\":" + JsonString(m.strBoard);
    s += ",\"host\":" + JsonString(m.strHost);
    s += ",\"port\":" + std::to_string(m.usPort);
    s += ",\"run_id\":" + JsonString(m.strRunId);
    s += ",\"firmware\":" + OrNull(m.strFirmware);
    s += ",\"input_range\":" + JsonString(m.strRange);
    s += ",\"range_code\":" + std::to_string(m.bRangeCode);
    s += ",\"rate_asked\":" + Number(m.fRateAsked);
    s += ",\"rate\":" + Number(m.fRateAchieved);
    s += ",\"scan_rate\":" + Number(m.fScanRate);
    s += ",\"averaging\":" + std::to_string(m.nAvg);
    s += ",\"kind\":" + JsonString(KindName(m.eKind));
    s += ",\"calibration\":" + Bool(m.bCal);
    // The key is absent for the other kinds, not null, so a reader has to allow for a missing
    // field.
    if (m.eKind == EScanKind::Extended) s += ",\"mux_inverted\":" + Bool(m.bMuxInverted);
    s += ",\"columns\":[";
    for (std::size_t i = 0; i < m.vColumns.size(); ++i) s += (i ? "," : "") + JsonString(m.vColumns[i]);
    s += "],\"units\":\"V\"";
    s += ",\"mode\":" + JsonString(m.strMode);
    // "none" is turned into an empty string so that OrNull writes null for it, as it does for a
    // trigger left empty.
    s += ",\"trigger\":" + OrNull(m.strTrigger == "none" ? std::string() : m.strTrigger);
    s += ",\"start_time\":" + JsonString(run.strStarted);
    s += ",\"resumed_time\":" + OrNull(run.strResumed);
    s += ",\"resumes\":" + std::to_string(run.nResumes);
    s += ",\"tool\":" + JsonString(run.strTool);
    s += ",\"payload\":" + JsonString(run.strPayload);
    s += ",\"batch_format\":1";
    // Zero means batches cut by time, which have no fixed number of scans, hence null.
    s += ",\"batch_scans\":" + (run.ullBatchScans ? std::to_string(run.ullBatchScans) : std::string("null"));
    s += "}";
    return s;
}

std::string StatusJson(const std::string& strBoard, const std::string& strState, const std::string& strTime,
                       const SPublishCounters& c)
{
    std::string s = "{\"board\":" + JsonString(strBoard);
    s += ",\"state\":" + JsonString(strState);
    s += ",\"time\":" + JsonString(strTime);
    s += ",\"scans\":" + std::to_string(c.ullScans);
    s += ",\"points\":" + std::to_string(c.ullPoints);
    s += ",\"checksum_error\":" + Bool(c.bChkSum);
    s += ",\"overflow\":" + Bool(c.bOverflow);
    s += ",\"ad_fault\":" + Bool(c.bAdFault);
    s += ",\"resumes\":" + std::to_string(c.nResumes);
    // Rounded to whole milliseconds: 1.23456 becomes 1234.56, then 1235, and is written as 1.235.
    s += ",\"seconds_lost\":" + Number(std::round(c.fSecondsLost * 1000.0) / 1000.0);
    s += ",\"batches_sent\":" + std::to_string(c.ullBatchesSent);
    s += ",\"batches_dropped\":" + std::to_string(c.ullBatchesDropped);
    s += ",\"scans_dropped\":" + std::to_string(c.ullScansDropped);
    s += ",\"broker_reconnects\":" + std::to_string(c.ullBrokerReconnects);
    s += "}";
    return s;
}

std::string PublishSummaryFields(const SLinkCounts& k)
{
    auto U = [](uint64_t ull) { return std::to_string(ull); };
    // What is still queued is named not delivered here, which holds only once the link has
    // finished; before that it may yet arrive.
    return ", \"batches_sent\": " + U(k.ullBatchesSent) + ", \"batches_dropped\": " + U(k.ullBatchesDropped) +
           ", \"scans_dropped\": " + U(k.ullScansDropped) + ", \"batches_not_delivered\": " + U(k.nQueued) +
           ", \"scans_not_delivered\": " + U(k.ullScansQueued) + ", \"broker_reconnects\": " + U(k.ullReconnects);
}

}  // namespace cli
