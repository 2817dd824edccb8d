/*
 * Parses the listening address and the token, and compares a request's header with that token. A
 * parse that fails leaves the option fields and the token as they were and writes only the error
 * text. IsLoopbackHost decides whether the token may be missing at all.
 */
#include "HttpOptions.h"

#include "Args.h"

#include <cstring>

namespace cli {

namespace {

bool ParsePort(const std::string& s, uint16_t& usPort)
{
    // The length and digit checks come before std::stoul, which would throw on an empty text or a
    // number too large for it, and would accept a sign.
    if (s.empty() || s.size() > 5 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    const unsigned long ul = std::stoul(s);
    if (ul > 65535) return false;
    usPort = static_cast<uint16_t>(ul);
    return true;
}

}  // namespace

bool ParseHttpAddr(const std::string& str, SHttpOptions& opt, std::string& strError)
{
    const std::size_t n = str.rfind(':');
    const std::string strHost = n == std::string::npos ? HTTP_LOOPBACK : str.substr(0, n);
    const std::string strPort = n == std::string::npos ? str : str.substr(n + 1);
    uint32_t ul = 0;
    if (!ParseDottedIpv4(strHost, ul)) {
        strError = "--http: '" + strHost + "' is not a dotted IPv4 address (give PORT, or ADDR:PORT)";
        return false;
    }
    if (!ParsePort(strPort, opt.usPort)) {
        strError = "--http: '" + strPort + "' is not a port 0 to 65535 (0: any free one)";
        return false;
    }
    opt.strHost = strHost;
    return true;
}

bool IsLoopbackHost(const std::string& strHost)
{
    uint32_t ul = 0;
    return ParseDottedIpv4(strHost, ul) && (ul >> 24) == 127;
}

bool TokenFromFile(const std::string& strText, std::string& strToken, std::string& strError)
{
    std::string s = strText.substr(0, strText.find('\n'));
    if (!s.empty() && s.back() == '\r') s.pop_back();
    if (s.size() < MIN_TOKEN_LENGTH || s.find_first_of(" \t") != std::string::npos) {
        strError = "the token (the file's first line) must be at least " + std::to_string(MIN_TOKEN_LENGTH) +
                   " characters without spaces";
        return false;
    }
    strToken = s;
    return true;
}

bool BearerMatches(const char* szHeader, const std::string& strToken)
{
    static constexpr char PREFIX[] = "Bearer ";
    if (!szHeader || std::strncmp(szHeader, PREFIX, sizeof PREFIX - 1) != 0 || strToken.empty()) return false;
    const char* p = szHeader + sizeof PREFIX - 1;
    const std::size_t nLen = std::strlen(p);
    // Every byte of the token is looked at, whatever the header holds.
    unsigned char bDiff = nLen == strToken.size() ? 0 : 1;
    // Header bytes that are missing count as 0. A length mismatch has already set bDiff, and OR
    // never clears it.
    for (std::size_t i = 0; i < strToken.size(); ++i)
        bDiff |= static_cast<unsigned char>(strToken[i] ^ (i < nLen ? p[i] : 0));
    return bDiff == 0;
}

}  // namespace cli
