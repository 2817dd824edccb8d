#include "PublishUrl.h"

#include <charconv>

namespace cli {

namespace {

// The address as a message shows it: a password written into it is left out.
std::string Shown(const std::string& str)
{
    const std::size_t nScheme = str.find("://");
    if (nScheme == std::string::npos) return str;
    const std::size_t nStart = nScheme + 3;
    const std::size_t nAt = str.find('@', nStart), nSlash = str.find('/', nStart);
    if (nAt == std::string::npos || (nSlash != std::string::npos && nSlash < nAt)) return str;
    const std::size_t nColon = str.find(':', nStart);
    if (nColon == std::string::npos || nColon > nAt) return str;
    return str.substr(0, nColon + 1) + "***" + str.substr(nAt);
}

}  // namespace

bool ParsePublishUrl(const std::string& str, SPublishUrl& url, std::string& strError)
{
    url = SPublishUrl{};
    const std::string strWhat = "--publish '" + Shown(str) + "': ";
    std::string s;
    if (str.rfind("mqtt://", 0) == 0) {
        s = str.substr(7);
    } else if (str.rfind("mqtts://", 0) == 0) {
        s = str.substr(8);
        url.bTls = true;
        url.usPort = MQTTS_PORT;
    } else {
        strError = strWhat + "expected mqtt://[USER@]HOST[:PORT]/PREFIX or mqtts://...";
        return false;
    }
    const std::size_t nSlash = s.find('/');
    std::string strAuthority = s.substr(0, nSlash);
    url.strPrefix = nSlash == std::string::npos ? std::string() : s.substr(nSlash + 1);
    while (!url.strPrefix.empty() && url.strPrefix.back() == '/') url.strPrefix.pop_back();
    if (url.strPrefix.empty()) {
        strError = strWhat + "the topic prefix is missing (e.g. mqtt://broker/plant/hall2)";
        return false;
    }
    if (url.strPrefix.find_first_of("+#") != std::string::npos || url.strPrefix.find("//") != std::string::npos ||
        url.strPrefix.find('\0') != std::string::npos) {
        strError = strWhat + "the topic prefix may hold no '+', '#' or empty levels";
        return false;
    }
    if (const std::size_t nAt = strAuthority.rfind('@'); nAt != std::string::npos) {
        url.strUser = strAuthority.substr(0, nAt);
        strAuthority = strAuthority.substr(nAt + 1);
        if (url.strUser.find(':') != std::string::npos) {
            strError = strWhat + "no password in the address (it would show in the process list); "
                                 "use --mqtt-password-file or RAVIX_MQTT_PASSWORD";
            return false;
        }
        if (url.strUser.empty()) {
            strError = strWhat + "the user name before '@' is empty";
            return false;
        }
    }
    std::string strPort;
    bool bPort = false;
    if (!strAuthority.empty() && strAuthority.front() == '[') {
        // [IPv6]:PORT
        const std::size_t nClose = strAuthority.find(']');
        if (nClose == std::string::npos) {
            strError = strWhat + "an IPv6 address needs its closing ']'";
            return false;
        }
        url.strHost = strAuthority.substr(1, nClose - 1);
        const std::string strRest = strAuthority.substr(nClose + 1);
        if (!strRest.empty() && strRest.front() != ':') {
            strError = strWhat + "expected ':PORT' after ']'";
            return false;
        }
        bPort = !strRest.empty();
        if (bPort) strPort = strRest.substr(1);
    } else {
        const std::size_t nColon = strAuthority.find(':');
        url.strHost = strAuthority.substr(0, nColon);
        bPort = nColon != std::string::npos;
        if (bPort) strPort = strAuthority.substr(nColon + 1);
    }
    if (url.strHost.empty()) {
        strError = strWhat + "the broker's host is missing";
        return false;
    }
    if (bPort) {
        unsigned long ul = 0;
        const char* pEnd = strPort.data() + strPort.size();
        const auto r = std::from_chars(strPort.data(), pEnd, ul);
        if (r.ec != std::errc() || r.ptr != pEnd || ul == 0 || ul > 65535 || strPort.size() > 5) {
            strError = strWhat + "'" + strPort + "' is not a port number (1 to 65535)";
            return false;
        }
        url.usPort = static_cast<uint16_t>(ul);
    }
    return true;
}

}  // namespace cli
