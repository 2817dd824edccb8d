// Lines of the configuration file and the board address text: the debug
// line, the error-log tokens with their address lists, and the name of the
// report file, which must stay inside its folder whatever the address says.
//
// Input: the address text (one length byte, then its bytes), then the line.
#include "FuzzInput.h"

#include "base/Trace.h"
#include "errorlog/LogTokens.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string Upper(const char* psz, std::size_t nMax)
{
    std::string str(psz, strnlen(psz, nMax));
    for (char& c : str) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return str;
}

// The items of an "&" list as the board's address is compared with them:
// blanks dropped, only the first LOG_LINE_MAX characters looked at.
bool ListHolds(const char* pszList, const std::string& strItem)
{
    std::string strCurrent;
    const std::size_t nLen = strnlen(pszList, LOG_LINE_MAX);
    for (std::size_t i = 0; i <= nLen; ++i) {
        const char c = i < nLen ? pszList[i] : '&';
        if (c == '&') {
            if (!strCurrent.empty() && strCurrent == strItem) return true;
            strCurrent.clear();
        } else if (!IsBlank(c)) {
            strCurrent += c;
        }
    }
    return false;
}

void CheckDebugLine(const char* pszLine)
{
    int nLevel = -12345;
    const bool bMatch = ParseDebugLine(pszLine, &nLevel);
    if (std::strstr(pszLine, "//")) FUZZ_CHECK(!bMatch);
    if (!bMatch) {
        FUZZ_CHECK(nLevel == -12345);
        return;
    }
    const std::string strUpper = Upper(pszLine, std::strlen(pszLine));
    const std::size_t nDebug = strUpper.find("DEBUG");
    FUZZ_CHECK(nDebug != std::string::npos);
    const std::size_t nEquals = strUpper.find('=', nDebug + 5);
    FUZZ_CHECK(nEquals != std::string::npos && nEquals + 1 < strUpper.size());
}

void CheckTokens(const char* pszLine, const char* pszIP)
{
    static const char* const TOKENS[] = {"LOG:", "READ LOG:", "RESET LOG:"};
    std::size_t nLead = 0;
    while (nLead < LOG_LINE_MAX && IsBlank(pszLine[nLead])) ++nLead;
    const std::string strHead = Upper(pszLine + nLead, LOG_LINE_MAX - nLead);
    bool bAny = false;
    for (const char* pszToken : TOKENS) {
        std::string strValue = "left over";
        const bool bFound = GetLogParam(pszToken, pszLine, &strValue);
        FUZZ_CHECK(bFound == (strHead.rfind(pszToken, 0) == 0));
        FUZZ_CHECK(bFound || strValue.empty());
        FUZZ_CHECK(strValue.size() < static_cast<std::size_t>(LOG_LINE_MAX));
        for (char c : strValue) FUZZ_CHECK(!IsBlank(c) && c != '\n' && c != '\0');
        bAny |= bFound;
        if (bFound) {
            const bool bListed = My_IP_In_List(pszIP, strValue.c_str());
            FUZZ_CHECK(bListed == ListHolds(strValue.c_str(), pszIP));
        }
    }
    // The raw line as a list too: long, blank-ridden, unterminated items.
    FUZZ_CHECK(My_IP_In_List(pszIP, pszLine) == ListHolds(pszLine, pszIP));

    const SLogRequest request = ParseLogTokenLine(pszLine, pszIP);
    FUZZ_CHECK(request.eAction != ELogAction::None || !request.bMatches);
    FUZZ_CHECK((request.eAction != ELogAction::None) == bAny);
}

void CheckReportName(const char* pszAddress)
{
    const std::string strName = ReportFileName(pszAddress);
    FUZZ_CHECK(strName.size() >= 5 && strName.compare(strName.size() - 4, 4, ".txt") == 0);
    FUZZ_CHECK(strName.find('/') == std::string::npos && strName.find('\\') == std::string::npos);
    FUZZ_CHECK(strName[0] != '-');
    const std::string strStem = strName.substr(0, strName.size() - 4);
    FUZZ_CHECK(strStem.find('.') == std::string::npos);
    for (char c : strStem) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    const std::size_t nAddress = std::strlen(pszAddress);
    FUZZ_CHECK(strStem.size() == (nAddress ? nAddress : 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, std::size_t nSize)
{
    CFuzzInput in(pData, nSize);
    const auto pszIP = AsText(in.Piece());
    const auto pszLine = AsText(in.Bytes(2 * LOG_LINE_MAX));
    CheckDebugLine(pszLine.get());
    CheckTokens(pszLine.get(), pszIP.get());
    CheckReportName(pszIP.get());
    CheckReportName(pszLine.get());
    return 0;
}
