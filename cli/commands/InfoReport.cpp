/*
 * Turns the facts gathered about one board into lines for people or into one JSON object, without
 * any input, output or state of its own. InfoText and InfoJson go through the same SInfo in nearly
 * the same order, so a new fact has to be added to both. A fact that the board did not report
 * becomes "(not reported)" in the text and null in the JSON.
 */
#include "InfoReport.h"

#include "Formats.h"

namespace cli {

std::string OrUnknown(const std::string& s) { return s.empty() ? "(not reported)" : s; }

std::string ClockText(int32_t lSeconds)
{
    if (lSeconds == 0) return "in step with this machine";
    // The value is widened before it is negated: where long has 64 bits, the lowest int32_t,
    // -2147483648, then gives 2147483648 instead of overflowing. The sign is told by the words
    // alone.
    const long l = lSeconds < 0 ? -static_cast<long>(lSeconds) : lSeconds;
    return std::to_string(l) + " s " + (lSeconds > 0 ? "behind" : "ahead of") + " this machine";
}

std::string InfoText(const std::string& strBoard, const SInfo& info)
{
    const SSelfTestFacts& f = info.facts;
    std::string s = strBoard + "\n";
    s += "  firmware       " + OrUnknown(f.strFirmware) + "\n";
    // The difference counts only when bClock is set; otherwise the note takes its place and the
    // board's own reading is left out.
    if (info.bClock)
        s += "  clock          " + ClockText(info.lClockDiff) + " (board reads " + OrUnknown(f.strRtc) + ")\n";
    else
        s += "  clock          " + info.strClockNote + "\n";
    s += "  MAC            " + OrUnknown(f.strMac) + "\n";
    s += "  IP address     " + OrUnknown(f.strIp) + "\n";
    s += "  net mask       " + OrUnknown(f.strMask) + "\n";
    s += "  gateway        " + OrUnknown(f.strGateway) + "\n";
    s += "  DHCP timeout   " + (f.optDhcpTimeout ? std::to_string(*f.optDhcpTimeout) + " s" : "(not reported)") + "\n";
    // The range code is worked out and the optional read only when a full scale was reported.
    if (f.optFullScale) {
        const uint8_t bCode = RangeCodeOf(f);
        s += "  input range    " + FullScaleText(bCode) + " (full scale " + FormatFixed(*f.optFullScale, 3) +
             " V, range code " + std::to_string(bCode) + ")\n";
    } else {
        s += "  input range    (not reported)\n";
    }
    s += "  error log      " + std::to_string(info.ulLogRecords) + " record" + (info.ulLogRecords == 1 ? "" : "s") + ", " +
         std::to_string(info.nLogPercent) + " % of the board's log memory in use" +
         (f.bLogCorrupted ? "; the board reports Corrupted Log Memory" : "") + "\n";
    return s;
}

std::string InfoJson(const std::string& strBoard, const SInfo& info)
{
    const SSelfTestFacts& f = info.facts;
    // An empty fact becomes a bare null, without quotes, so a reader can tell it from a string.
    auto Str = [](const std::string& s) { return s.empty() ? std::string("null") : JsonString(s); };
    std::string s = "{\"board\": " + JsonString(strBoard);
    s += ", \"firmware\": " + Str(f.strFirmware);
    // The sign is kept here, unlike in the text: 3 means the board is 3 s behind, -5 that it is 5
    // s ahead.
    s += ", \"clock_behind_s\": " + (info.bClock ? std::to_string(info.lClockDiff) : std::string("null"));
    s += ", \"board_clock\": " + Str(f.strRtc);
    s += ", \"mac\": " + Str(f.strMac);
    s += ", \"ip\": " + Str(f.strIp);
    s += ", \"netmask\": " + Str(f.strMask);
    s += ", \"gateway\": " + Str(f.strGateway);
    s += ", \"dhcp_timeout_s\": " + (f.optDhcpTimeout ? std::to_string(*f.optDhcpTimeout) : std::string("null"));
    // Both branches write the same two keys, so the object has the same set of keys whatever the
    // board reported.
    if (f.optFullScale) {
        s += ", \"full_scale_v\": " + FormatFixed(*f.optFullScale, 3);
        s += ", \"range_code\": " + std::to_string(RangeCodeOf(f));
    } else {
        s += ", \"full_scale_v\": null, \"range_code\": null";
    }
    s += ", \"error_log_records\": " + std::to_string(info.ulLogRecords);
    s += ", \"error_log_percent\": " + std::to_string(info.nLogPercent);
    s += std::string(", \"log_memory_corrupted\": ") + (f.bLogCorrupted ? "true" : "false");
    return s + "}";
}

}  // namespace cli
