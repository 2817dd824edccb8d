#include "Formats.h"

#include "ravix/ravix.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace cli {

std::string FormatFixed(double f, int nDecimals)
{
    if (!std::isfinite(f)) return std::isnan(f) ? "nan" : (f > 0 ? "inf" : "-inf");
    char sz[64];
    const auto r = std::to_chars(sz, sz + sizeof sz, f, std::chars_format::fixed, nDecimals);
    if (r.ec != std::errc()) return "nan";
    std::string s(sz, r.ptr);
    // "-0.000000000" says nothing a plain zero does not.
    if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
    return s;
}

std::string FormatVolts(double f) { return FormatFixed(f, 9); }

std::string IsoLocalTime(WallTime t)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    time_t tSec = static_cast<time_t>(ms / 1000);
    long lMs = static_cast<long>(ms % 1000);
    if (lMs < 0) {
        lMs += 1000;
        --tSec;
    }
    tm lt{};
    localtime_r(&tSec, &lt);
    char sz[64];
    const long lOff = lt.tm_gmtoff;
    const long lAbs = lOff < 0 ? -lOff : lOff;
    std::snprintf(sz, sizeof sz, "%04d-%02d-%02dT%02d:%02d:%02d.%03ld%c%02ld:%02ld", lt.tm_year + 1900, lt.tm_mon + 1,
                  lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec, lMs, lOff < 0 ? '-' : '+', lAbs / 3600,
                  (lAbs % 3600) / 60);
    return sz;
}

std::string ErrorName(int nCode)
{
    if (nCode == NO_ECHO_COMMAND) return "NO_ECHO_COMMAND";
    if (nCode == IO_ERROR) return "IO_ERROR";
    if (nCode >= 0 && nCode < 24) return DLL_Error_msg[nCode];
    return "status " + std::to_string(nCode);
}

std::string ErrorText(int nCode) { return ErrorName(nCode) + " (" + std::to_string(nCode) + ")"; }

bool ParseFormat(const std::string& str, EFormat& e)
{
    static const struct {
        const char* psz;
        EFormat e;
    } NAMES[] = {{"csv", EFormat::Csv}, {"tsv", EFormat::Tsv}, {"hdf5", EFormat::Hdf5}, {"none", EFormat::None}};
    for (const auto& n : NAMES) {
        if (str != n.psz) continue;
        e = n.e;
        return true;
    }
    return false;
}

EFormat FormatForName(const std::string& strName)
{
    auto Ends = [&](const char* psz) {
        const std::string s = psz;
        return strName.size() > s.size() && strName.compare(strName.size() - s.size(), s.size(), s) == 0;
    };
    if (Ends(".h5") || Ends(".hdf5")) return EFormat::Hdf5;
    if (Ends(".tsv")) return EFormat::Tsv;
    return EFormat::Csv;
}

char Separator(EFormat e) { return e == EFormat::Tsv ? '\t' : ','; }

std::string JsonString(const std::string& str)
{
    std::string s = "\"";
    for (const unsigned char ch : str) {
        switch (ch) {
        case '"': s += "\\\""; break;
        case '\\': s += "\\\\"; break;
        case '\n': s += "\\n"; break;
        case '\r': s += "\\r"; break;
        case '\t': s += "\\t"; break;
        default:
            if (ch < 0x20 || ch >= 0x7F) {
                // Board text is bytes, not UTF-8: anything outside ASCII is
                // escaped as the Latin-1 character it would be.
                char sz[8];
                std::snprintf(sz, sizeof sz, "\\u%04x", ch);
                s += sz;
            } else {
                s += static_cast<char>(ch);
            }
        }
    }
    return s + "\"";
}

bool NamesBoard(const std::string& strPattern) { return strPattern.find("{addr}") != std::string::npos; }

std::string ExpandOutputName(const std::string& strPattern, const std::string& strBoard)
{
    std::string s = strPattern;
    for (std::size_t n = s.find("{addr}"); n != std::string::npos; n = s.find("{addr}", n + strBoard.size()))
        s.replace(n, 6, strBoard);
    return s;
}

}  // namespace cli
