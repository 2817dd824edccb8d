#include "link/SelfTestText.h"

#include "link/Frame.h"

#include <cctype>
#include <climits>
#include <cstring>

namespace {

constexpr const char* FIRMWARE_LABEL = "FIRMWARE VERSION";
constexpr const char* RTC_LABEL = "RTC Reading:";

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// One "%d" (or "%Nd" with nWidth > 0): white space skipped, then an optional
// sign and at least one digit, the sign counting toward the width. Values
// beyond int saturate instead of overflowing. Advances *ppsz past the number.
bool ScanInt(const char** ppsz, int nWidth, int* pnValue)
{
    const char* p = *ppsz;
    while (IsSpace(*p)) ++p;
    int nLeft = nWidth > 0 ? nWidth : INT_MAX;
    bool bNegative = false;
    if (nLeft > 0 && (*p == '+' || *p == '-')) {
        bNegative = *p == '-';
        ++p;
        --nLeft;
    }
    long long llValue = 0;
    int nDigits = 0;
    while (nLeft > 0 && std::isdigit(static_cast<unsigned char>(*p))) {
        if (llValue <= INT_MAX) llValue = llValue * 10 + (*p - '0');
        ++p;
        --nLeft;
        ++nDigits;
    }
    if (nDigits == 0) return false;
    if (llValue > INT_MAX) llValue = INT_MAX;
    *pnValue = static_cast<int>(bNegative ? -llValue : llValue);
    *ppsz = p;
    return true;
}

bool ScanLiteral(const char** ppsz, char c)
{
    if (**ppsz != c) return false;
    ++*ppsz;
    return true;
}

long long FloorDiv(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days of the proleptic Gregorian calendar; months outside 1..12 and days
// outside the month roll over as a calendar does.
long long DayNumber(int nMonth, int nDay, int nYear)
{
    const long long llYears = FloorDiv(nMonth - 1LL, 12);
    long long y = nYear + llYears;
    const long long m = nMonth - 1LL - llYears * 12 + 1;  // 1..12
    y -= m <= 2;  // the year starts in March, so the leap day comes last
    const long long era = FloorDiv(y, 400);
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe + nDay;
}

}  // namespace

uint16_t SelfTestLength(const uint8_t header[3]) { return frame::Be16(header); }

bool ExtractFirmwareVersion(const char* pszText, std::string* pstrVersion)
{
    pstrVersion->clear();
    std::string strUpper(pszText, strnlen(pszText, frame::MAX_REPLY_SIZE));
    for (char& c : strUpper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::size_t nLabel = strUpper.find(FIRMWARE_LABEL);
    if (nLabel == std::string::npos) return false;
    const std::size_t nFrom = nLabel + std::strlen(FIRMWARE_LABEL);
    const std::size_t nEnd = strUpper.find('\n', nFrom);
    if (nEnd == std::string::npos) return false;

    // The version is taken from the original text, not the upper-cased copy.
    std::size_t nFirst = nFrom, nLast = nEnd;
    while (nFirst < nLast && IsSpace(pszText[nFirst])) ++nFirst;
    while (nLast > nFirst && IsSpace(pszText[nLast - 1])) --nLast;
    pstrVersion->assign(pszText + nFirst, nLast - nFirst);
    return true;
}

bool ParseFirmwareDate(const std::string& strVersion, int* pnMonth, int* pnDay, int* pnYear)
{
    const char* p = strVersion.c_str();
    int m = 0, d = 0, y = 0;
    if (!ScanInt(&p, 0, &m) || !ScanLiteral(&p, '-') || !ScanInt(&p, 0, &d) || !ScanLiteral(&p, '-') ||
        !ScanInt(&p, 0, &y))
        return false;
    *pnMonth = m;
    *pnDay = d;
    *pnYear = y;
    return true;
}

bool IsOldFirmware(const std::string& strVersion)
{
    int m = 0, d = 0, y = 0;
    if (!ParseFirmwareDate(strVersion, &m, &d, &y)) return false;
    return y < 2005 || (y == 2005 && m < 11) || (y == 2005 && m == 11 && d < 14);
}

bool FirmwareAtLeast(const std::string& strVersion, int nMonth, int nDay, int nYear)
{
    int m = 0, d = 0, y = 0;
    if (!ParseFirmwareDate(strVersion, &m, &d, &y)) return false;
    return DayNumber(m, d, y) >= DayNumber(nMonth, nDay, nYear);
}

bool ParseRtcReading(const char* pszText, std::tm* ptm)
{
    const char* p = std::strstr(pszText, RTC_LABEL);
    if (!p) return false;
    p += std::strlen(RTC_LABEL);
    int nMonth = 0, nDay = 0, nYear = 0, nHour = 0, nMinute = 0, nSecond = 0;
    if (!ScanInt(&p, 2, &nMonth) || !ScanLiteral(&p, '/') || !ScanInt(&p, 2, &nDay) || !ScanLiteral(&p, '/') ||
        !ScanInt(&p, 4, &nYear))
        return false;
    while (IsSpace(*p)) ++p;  // a blank in the pattern matches any white space, or none
    if (!ScanInt(&p, 2, &nHour) || !ScanLiteral(&p, ':') || !ScanInt(&p, 2, &nMinute) ||
        !ScanLiteral(&p, ':') || !ScanInt(&p, 2, &nSecond))
        return false;
    *ptm = std::tm{};
    ptm->tm_mon = nMonth - 1;
    ptm->tm_mday = nDay;
    ptm->tm_year = nYear - 1900;
    ptm->tm_hour = nHour;
    ptm->tm_min = nMinute;
    ptm->tm_sec = nSecond;
    ptm->tm_isdst = -1;
    return true;
}
