#include "Rotation.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace cli {

namespace {

constexpr double MIN_ROTATE_SECONDS = 1.0;
constexpr uint64_t MIN_ROTATE_BYTES = 4096;

}  // namespace

bool ParseRotation(const std::string& str, SRotation& rot, std::string& strError)
{
    strError = "--rotate: '" + str + "' is neither a time (90s, 30m, 1h, 2d) nor a size (64KB, 512MB, 1GB, 2TB)";
    std::size_t n = 0;
    while (n < str.size() && (std::isdigit(static_cast<unsigned char>(str[n])) || str[n] == '.')) ++n;
    if (n == 0 || n == str.size()) return false;
    char* pEnd = nullptr;
    const std::string strNumber = str.substr(0, n);
    const double f = std::strtod(strNumber.c_str(), &pEnd);
    if (pEnd != strNumber.c_str() + strNumber.size() || !std::isfinite(f) || f <= 0.0) return false;
    const std::string strUnit = str.substr(n);
    static const struct {
        const char* pszUnit;
        double fSeconds;   // 0: a size
        double fBytes;
    } UNITS[] = {{"s", 1, 0},          {"m", 60, 0},          {"min", 60, 0},        {"h", 3600, 0},
                 {"d", 86400, 0},      {"B", 0, 1},           {"KB", 0, 1e3},        {"MB", 0, 1e6},
                 {"GB", 0, 1e9},       {"KiB", 0, 1024.0},    {"MiB", 0, 1048576.0}, {"GiB", 0, 1073741824.0},
                 {"TB", 0, 1e12},      {"TiB", 0, 1099511627776.0}, {"kB", 0, 1e3}};
    for (const auto& u : UNITS) {
        if (strUnit != u.pszUnit) continue;
        if (u.fSeconds > 0) {
            const double fSeconds = f * u.fSeconds;
            if (fSeconds < MIN_ROTATE_SECONDS || fSeconds > 366.0 * 86400) {
                strError = "--rotate: a time between 1 s and a year, not " + str;
                return false;
            }
            rot.optSeconds = fSeconds;
        } else {
            const double fBytes = f * u.fBytes;
            if (fBytes < static_cast<double>(MIN_ROTATE_BYTES) || fBytes > 1e15) {
                strError = "--rotate: a size between 4KiB and 1000TB, not " + str;
                return false;
            }
            rot.optBytes = static_cast<uint64_t>(fBytes);
        }
        strError.clear();
        return true;
    }
    return false;
}

bool NamesSequence(const std::string& strPattern) { return strPattern.find("{seq}") != std::string::npos; }

std::string WithSequence(const std::string& strPattern)
{
    if (NamesSequence(strPattern)) return strPattern;
    const std::size_t nSlash = strPattern.rfind('/');
    const std::size_t nDot = strPattern.rfind('.');
    if (nDot == std::string::npos || nDot == 0 || (nSlash != std::string::npos && nDot < nSlash + 2))
        return strPattern + "-{seq}";
    return strPattern.substr(0, nDot) + "-{seq}" + strPattern.substr(nDot);
}

std::string ExpandSequence(const std::string& strPattern, unsigned nSeq)
{
    char sz[16];
    std::snprintf(sz, sizeof sz, "%04u", nSeq);
    std::string s = strPattern;
    for (std::size_t n = s.find("{seq}"); n != std::string::npos; n = s.find("{seq}", n))
        s.replace(n, 5, sz);
    return s;
}

std::vector<std::string> FilesBeyondKeep(std::deque<std::string>& vFiles, unsigned nKeep)
{
    std::vector<std::string> v;
    while (nKeep > 0 && vFiles.size() > nKeep) {
        v.push_back(vFiles.front());
        vFiles.pop_front();
    }
    return v;
}

}  // namespace cli
