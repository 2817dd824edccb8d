#include "SelfTestFacts.h"

#include "facts/RangeCodes.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace cli {

namespace {

std::string Trim(const std::string& s)
{
    std::size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

bool StartsWith(const std::string& s, const char* psz, std::string& strRest)
{
    const std::string p = psz;
    if (s.compare(0, p.size(), p) != 0) return false;
    strRest = Trim(s.substr(p.size()));
    return true;
}

std::string Upper(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

SSelfTestFacts ParseSelfTest(const std::string& strText)
{
    SSelfTestFacts f;
    std::size_t nStart = 0;
    while (nStart < strText.size()) {
        std::size_t nEnd = strText.find('\n', nStart);
        if (nEnd == std::string::npos) nEnd = strText.size();
        std::string strLine = strText.substr(nStart, nEnd - nStart);
        if (!strLine.empty() && strLine.back() == '\r') strLine.pop_back();
        nStart = nEnd + 1;
        std::string strRest;
        const std::size_t nFw = Upper(strLine).find("FIRMWARE VERSION");
        if (nFw != std::string::npos && f.strFirmware.empty()) f.strFirmware = Trim(strLine.substr(nFw + 16));
        else if (const std::size_t nRtc = strLine.find("RTC Reading:"); nRtc != std::string::npos)
            f.strRtc = Trim(strLine.substr(nRtc + 12));
        else if (StartsWith(strLine, "MAC code ", strRest)) f.strMac = strRest;
        else if (StartsWith(strLine, "IP addr. ", strRest)) f.strIp = strRest;
        else if (StartsWith(strLine, "Net mask. ", strRest)) f.strMask = strRest;
        else if (StartsWith(strLine, "Gateway IP. ", strRest)) f.strGateway = strRest;
        else if (StartsWith(strLine, "DHCP timeout. ", strRest)) {
            char* pEnd = nullptr;
            const long l = std::strtol(strRest.c_str(), &pEnd, 10);
            if (pEnd != strRest.c_str() && l >= 0 && l <= 255) f.optDhcpTimeout = static_cast<int>(l);
        } else if (StartsWith(strLine, "A/D Full scale: ", strRest)) {
            char* pEnd = nullptr;
            const double d = std::strtod(strRest.c_str(), &pEnd);
            if (pEnd != strRest.c_str() && std::isfinite(d)) f.optFullScale = d;
        }
        if (strLine.find("Corrupted Log Memory") != std::string::npos) f.bLogCorrupted = true;
    }
    return f;
}

uint8_t RangeCodeOf(const SSelfTestFacts& report)
{
    return report.optFullScale ? facts::RangeCodeOfFullScale(*report.optFullScale) : facts::DEFAULT_RANGE_CODE;
}

std::string FullScaleText(uint8_t bRangeCode)
{
    char szText[32];
    std::snprintf(szText, sizeof szText, "+-%g V", facts::RangeOfCode(bRangeCode).fFullScale);
    return szText;
}

}  // namespace cli
