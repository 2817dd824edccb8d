/*
 * Writes the boards' views as text: Prometheus metrics, the JSON list of boards and the JSON
 * frames of the live stream. The functions only read the SBoardView values they are given and keep
 * no state between calls. Metrics come from the METRICS table, one function per row, while both
 * JSON forms share AppendCountersJson, so their counters have the same keys. Frames name no board:
 * a reader matches them by position with BoardsJson, so both must be given the boards in the same
 * order.
 */
#include "HttpTexts.h"

#include "Formats.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace cli {

// The names go into the JSON without escaping, so they must stay plain words. The switch has no
// default; a value outside the enum falls through to the empty string.
const char* ViewStateName(EViewState e)
{
    switch (e) {
    case EViewState::Starting: return "starting";
    case EViewState::Scanning: return "scanning";
    case EViewState::Lost: return "lost";
    case EViewState::Ended: return "ended";
    }
    return "";
}

namespace {

// Nine digits as %.9g writes them; not a number: 0.
void AppendNumber(std::string& s, double f)
{
    // Infinity is caught here as well as NaN: JSON has no way to write either, and one such value
    // would make the whole text unreadable to a parser.
    if (!std::isfinite(f)) {
        s += '0';
        return;
    }
    char sz[40];
    // std::to_chars ignores the locale, so the decimal sign is always a point, and it adds no
    // terminating zero, hence the append up to the returned end. 0.25 becomes 0.25 and 1234567890
    // becomes 1.23456789e+09.
    s.append(sz, std::to_chars(sz, sz + sizeof sz, f, std::chars_format::general, 9).ptr);
}

void AppendNumber(std::string& s, uint64_t ull)
{
    // The largest 64-bit value has 20 digits, so 24 characters always suffice. Unlike the double
    // overload, this one keeps every digit.
    char sz[24];
    s.append(sz, std::to_chars(sz, sz + sizeof sz, ull).ptr);
}

std::string Number(double f)
{
    std::string s;
    AppendNumber(s, f);
    return s;
}

// A label value: backslash, quote and line feed escaped.
std::string LabelValue(const std::string& s)
{
    std::string r;
    for (const char c : s) {
        if (c == '\\' || c == '"') r += '\\';
        // A real line feed would end the sample's line early, so it becomes a backslash and the
        // letter n, and the raw character is skipped.
        if (c == '\n') {
            r += "\\n";
            continue;
        }
        r += c;
    }
    return r;
}

// One metric: its name, type and help text, and how its value is read from a board. bPublish marks
// those written only when the run has a publisher. fn is a plain function pointer, so the lambdas
// in the table cannot capture anything.
struct SMetric {
    const char* szName;
    const char* szType;
    const char* szHelp;
    bool bPublish;
    double (*fn)(const SBoardView&);
};

// The table's order is the output's order, and a new row is all a new metric needs. ravix_board_up
// is 1 in the Scanning state alone, so a board that is still Starting also reads 0.
const SMetric METRICS[] = {
    {"ravix_board_up", "gauge", "1 while the board scans, 0 while its link is lost or it has stopped", false,
     [](const SBoardView& b) { return b.eState == EViewState::Scanning ? 1.0 : 0.0; }},
    {"ravix_scans_total", "counter", "Scans received from the board", false,
     [](const SBoardView& b) { return double(b.counters.ullScans); }},
    {"ravix_points_total", "counter", "Points (conversions) received from the board", false,
     [](const SBoardView& b) { return double(b.counters.ullPoints); }},
    {"ravix_checksum_errors_total", "counter", "Times the board's checksum error flag rose", false,
     [](const SBoardView& b) { return double(b.counters.ullChkSumErrors); }},
    {"ravix_overflows_total", "counter", "Times the board's buffer overflow flag rose", false,
     [](const SBoardView& b) { return double(b.counters.ullOverflows); }},
    {"ravix_ad_faults_total", "counter", "Times the board's A/D fault flag rose", false,
     [](const SBoardView& b) { return double(b.counters.ullAdFaults); }},
    {"ravix_reconnects_total", "counter", "Scans resumed after a lost link", false,
     [](const SBoardView& b) { return double(b.counters.ullReconnects); }},
    {"ravix_seconds_lost_total", "counter", "Seconds without a link while the board should have scanned", false,
     [](const SBoardView& b) { return b.counters.fSecondsLost; }},
    {"ravix_rows_written_total", "counter", "Rows of the board written to every file (the fewest of any file)", false,
     [](const SBoardView& b) { return double(b.counters.ullRowsWritten); }},
    {"ravix_scan_rate_hertz", "gauge", "Scans per second the board was set to", false,
     [](const SBoardView& b) { return b.bBegun ? b.meta.fScanRate : 0.0; }},
    {"ravix_publish_batches_sent_total", "counter", "Batches of rows handed to the broker's connection", true,
     [](const SBoardView& b) { return double(b.ullBatchesSent); }},
    {"ravix_publish_batches_dropped_total", "counter", "Batches of rows dropped while the broker's queue was full", true,
     [](const SBoardView& b) { return double(b.ullBatchesDropped); }},
};

}  // namespace

std::string MetricsText(const std::vector<SBoardView>& vBoards)
{
    // The first board speaks for all, since CHttpSink sets bPublish alike on each view. With no
    // boards the publish metrics are left out and the others have only their HELP and TYPE lines.
    const bool bPublish = !vBoards.empty() && vBoards[0].bPublish;
    std::string s;
    // Only an estimate to save reallocations; the string still grows if the text is longer.
    s.reserve(vBoards.size() * 1200 + 2000);
    // The metric is the outer loop because the Prometheus format wants all samples of one metric
    // together, below a single HELP and TYPE pair.
    for (const SMetric& m : METRICS) {
        if (m.bPublish && !bPublish) continue;
        s += std::string("# HELP ") + m.szName + " " + m.szHelp + "\n# TYPE " + m.szName + " " + m.szType + "\n";
        for (const SBoardView& b : vBoards)
            s += std::string(m.szName) + "{board=\"" + LabelValue(b.strBoard) + "\"} " + Number(m.fn(b)) + "\n";
    }
    return s;
}

namespace {

// Appended in place: a frame carries 64 boards' counters several times a
// second, and the scan loop builds it.
void AppendCountersJson(std::string& s, const SBoardView& b)
{
    const SLinkCounters& c = b.counters;
    // Each key text brings its own opening brace or comma, so the helper adds just the number: 5
    // scans and 40 points give {"scans":5,"points":40. The first key must therefore stay first.
    const auto field = [&s](const char* szKey, uint64_t ull) {
        s += szKey;
        AppendNumber(s, ull);
    };
    field("{\"scans\":", c.ullScans);
    field(",\"points\":", c.ullPoints);
    field(",\"checksum_errors\":", c.ullChkSumErrors);
    field(",\"overflows\":", c.ullOverflows);
    field(",\"ad_faults\":", c.ullAdFaults);
    field(",\"reconnects\":", c.ullReconnects);
    s += ",\"seconds_lost\":";
    AppendNumber(s, c.fSecondsLost);
    field(",\"rows_written\":", c.ullRowsWritten);
    // Without a publisher these two keys are absent rather than zero.
    if (b.bPublish) {
        field(",\"batches_sent\":", b.ullBatchesSent);
        field(",\"batches_dropped\":", b.ullBatchesDropped);
    }
    s += '}';
}

std::string CountersJson(const SBoardView& b)
{
    std::string s;
    AppendCountersJson(s, b);
    return s;
}

std::string SettingsJson(const SBoardMeta& m)
{
    std::string strColumns;
    // The comma depends on strColumns already holding something, so none comes before the first
    // column.
    for (const std::string& c : m.vColumns) strColumns += (strColumns.empty() ? "" : ",") + JsonString(c);
    return "{\"host\":" + JsonString(m.strHost) + ",\"port\":" + std::to_string(m.usPort) +
           ",\"firmware\":" + JsonString(m.strFirmware) + ",\"range_code\":" + std::to_string(m.bRangeCode) +
           ",\"range\":" + JsonString(m.strRange) + ",\"rate_asked\":" + Number(m.fRateAsked) +
           ",\"rate_achieved\":" + Number(m.fRateAchieved) + ",\"scan_rate\":" + Number(m.fScanRate) +
           ",\"averaging\":" + std::to_string(m.nAvg) + ",\"kind\":" + JsonString(m.strScanKind) +
           ",\"channels\":" + JsonString(m.strChannels) + ",\"columns\":[" + strColumns + "]" +
           ",\"mux_inverted\":" + (m.bMuxInverted ? "true" : "false") + ",\"mode\":" + JsonString(m.strMode) +
           ",\"trigger\":" + JsonString(m.strTrigger) + ",\"started\":" + JsonString(IsoLocalTime(m.tStart)) + "}";
}

}  // namespace

std::string BoardsJson(const std::vector<SBoardView>& vBoards)
{
    std::string s = "[";
    for (const SBoardView& b : vBoards) {
        // The string starts as a single bracket, so a size above 1 means a board has already been
        // written and a comma is due.
        if (s.size() > 1) s += ',';
        std::string strColumns;
        for (const std::string& c : b.vColumns) strColumns += (strColumns.empty() ? "" : ",") + JsonString(c);
        // The settings are null until the board has begun, because its meta has not been filled
        // before that.
        s += "{\"board\":" + JsonString(b.strBoard) + ",\"columns\":[" + strColumns + "],\"state\":\"" +
             ViewStateName(b.eState) +
             "\",\"settings\":" + (b.bBegun ? SettingsJson(b.meta) : std::string("null")) +
             ",\"counters\":" + CountersJson(b) + "}";
    }
    return s + "]";
}

// Appends to s without clearing it, so the caller can put the event's start in front in the same
// buffer. No line feed may get into the text: it follows a single "data: " and has to stay on that
// line. One scanning board without counters or points at time 1000 gives
// {"t":1000,"boards":[{"state":"scanning","pts":[]}]}.
void AppendFrameJson(std::string& s, int64_t llNowMs, const std::vector<SBoardView>& vBoards,
                     const std::vector<std::string>& vPoints, bool bCounters)
{
    s += "{\"t\":";
    s += std::to_string(llNowMs);
    s += ",\"boards\":[";
    for (std::size_t i = 0; i < vBoards.size(); ++i) {
        const SBoardView& b = vBoards[i];
        if (i) s += ',';
        s += "{\"state\":\"";
        s += ViewStateName(b.eState);
        s += '"';
        if (bCounters) {
            s += ",\"rate\":";
            AppendNumber(s, b.bBegun ? b.meta.fScanRate : 0.0);
            s += ",\"counters\":";
            AppendCountersJson(s, b);
        }
        s += ",\"pts\":[";
        // The points are inserted as they are, so vPoints[i] must already be comma-separated JSON
        // items without the outer brackets. A board beyond the end of vPoints gets an empty list.
        if (i < vPoints.size()) s += vPoints[i];
        s += "]}";
    }
    s += "]}";
}

// The same frame as a string of its own; the live stream uses AppendFrameJson directly and is
// spared this extra string.
std::string FrameJson(int64_t llNowMs, const std::vector<SBoardView>& vBoards, const std::vector<std::string>& vPoints,
                      bool bCounters)
{
    std::string s;
    AppendFrameJson(s, llNowMs, vBoards, vPoints, bCounters);
    return s;
}

}  // namespace cli
