#include "PublishJson.h"

#include "Formats.h"

#include <charconv>
#include <cmath>

namespace cli {

namespace {

std::string Number(double f)
{
    if (!std::isfinite(f)) return "null";
    char sz[32];
    const auto r = std::to_chars(sz, sz + sizeof sz, f);
    return std::string(sz, r.ptr);
}

std::string Bool(bool b) { return b ? "true" : "false"; }

std::string OrNull(const std::string& s) { return s.empty() ? "null" : JsonString(s); }

}  // namespace

std::string MetaJson(const SPublishMeta& m)
{
    std::string s = "{\"board\":" + JsonString(m.strBoard);
    s += ",\"host\":" + JsonString(m.strHost);
    s += ",\"port\":" + std::to_string(m.usPort);
    s += ",\"firmware\":" + OrNull(m.strFirmware);
    s += ",\"input_range\":" + JsonString(m.strRange);
    s += ",\"range_code\":" + std::to_string(m.bRangeCode);
    s += ",\"rate_asked\":" + Number(m.fRateAsked);
    s += ",\"rate\":" + Number(m.fRate);
    s += ",\"scan_rate\":" + Number(m.fScanRate);
    s += ",\"averaging\":" + std::to_string(m.nAvg);
    s += ",\"kind\":" + JsonString(m.strKind);
    s += ",\"calibration\":" + Bool(m.bCal);
    if (m.strKind == "extended") s += ",\"mux_inverted\":" + Bool(m.bMuxInverted);
    s += ",\"columns\":[";
    for (std::size_t i = 0; i < m.vColumns.size(); ++i) s += (i ? "," : "") + JsonString(m.vColumns[i]);
    s += "],\"units\":\"V\"";
    s += ",\"mode\":" + JsonString(m.strMode);
    s += ",\"trigger\":" + OrNull(m.strTrigger);
    s += ",\"start_time\":" + JsonString(m.strStarted);
    s += ",\"resumed_time\":" + OrNull(m.strResumed);
    s += ",\"resumes\":" + std::to_string(m.nResumes);
    s += ",\"tool\":" + JsonString(m.strTool);
    s += ",\"payload\":" + JsonString(m.strPayload);
    s += ",\"batch_format\":1";
    s += ",\"batch_scans\":" + (m.ullBatchScans ? std::to_string(m.ullBatchScans) : std::string("null"));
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
    s += ",\"seconds_lost\":" + Number(std::round(c.fSecondsLost * 1000.0) / 1000.0);
    s += ",\"batches_sent\":" + std::to_string(c.ullBatchesSent);
    s += ",\"batches_dropped\":" + std::to_string(c.ullBatchesDropped);
    s += ",\"scans_dropped\":" + std::to_string(c.ullScansDropped);
    s += ",\"broker_reconnects\":" + std::to_string(c.ullBrokerReconnects);
    s += "}";
    return s;
}

}  // namespace cli
