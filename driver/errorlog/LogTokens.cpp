#include "errorlog/LogTokens.h"

#include "base/Trace.h"

#include <cctype>
#include <cstring>

namespace {

// Blanks of a configuration line; the carriage return of a line written on
// another system counts as one, so "ALL\r" still reads as "ALL".
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

}  // namespace

bool GetLogParam(const char* pszToken, const char* pszLine, std::string* pstrValue)
{
    pstrValue->clear();
    int i = 0;
    while (i < LOG_LINE_MAX && IsBlank(pszLine[i])) ++i;
    for (const char* pt = pszToken; *pt; ++pt, ++i)
        if (i >= LOG_LINE_MAX || Upper(pszLine[i]) != *pt) return false;
    for (; i < LOG_LINE_MAX && pszLine[i] != '\0' && pszLine[i] != '\n'; ++i)
        if (!IsBlank(pszLine[i])) *pstrValue += pszLine[i];
    return true;
}

bool My_IP_In_List(const char* pszMyIP, const char* pszList)
{
    TraceLevel(1, "Looking for %s in a log request's addresses", pszMyIP);
    std::string strItem;
    for (int i = 0;; ++i) {
        const char c = i < LOG_LINE_MAX ? pszList[i] : '\0';
        if (c == '&' || c == '\0') {
            if (!strItem.empty() && strItem == pszMyIP) return true;
            if (c == '\0') return false;
            strItem.clear();
        } else if (!IsBlank(c)) {
            strItem += c;
        }
    }
}

SLogRequest ParseLogTokenLine(const char* pszLine, const char* pszMyIP)
{
    static constexpr struct {
        const char* pszToken;
        ELogAction eAction;
    } TOKENS[] = {
        {"LOG:", ELogAction::Enable},
        {"READ LOG:", ELogAction::Read},
        {"RESET LOG:", ELogAction::Reset},
    };
    std::string strValue;
    for (const auto& token : TOKENS) {
        if (!GetLogParam(token.pszToken, pszLine, &strValue)) continue;
        std::string strUpper = strValue;
        for (char& c : strUpper) c = Upper(c);
        const bool bAll = strUpper == "ALL";
        const bool bListed = My_IP_In_List(pszMyIP, strValue.c_str());
        return {token.eAction, bAll || bListed};
    }
    return {ELogAction::None, false};
}

std::string ReportFileName(const char* pszAddressText)
{
    std::string strName;
    for (const char* p = pszAddressText; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        // No dots survive, so neither ".." nor a hidden name can arise.
        const bool bUnsafe = c == '.' || c == '/' || c == '\\' || c < 0x20 || c == 0x7F ||
                             (strName.empty() && c == '-');
        strName += bUnsafe ? '_' : static_cast<char>(c);
    }
    if (strName.empty()) strName.push_back('_');
    strName.append(".txt");
    return strName;
}
