/*
 * Takes a broker address apart from the outside in: scheme, then prefix after the first '/', then
 * user before the last '@', then host and port. HoldsPassword looks at the text first, before an
 * error message can quote it. The first thing found wrong ends the parse with its message, and the
 * url may then be partly filled, so it is of use only after a true result.
 */
#include "PublishUrl.h"

#include "TopicRules.h"

#include <charconv>

namespace cli {

namespace {

// Whether the address carries a password: "USER:PASSWORD@" before the
// host, even where the password holds '@' or '/' (then the text before the
// first '/' is no "HOST[:PORT]": what follows its ':' is no port number,
// and an '@' comes later).
bool HoldsPassword(const std::string& s)
{
    const std::size_t nSlash = s.find('/');
    const std::string strAuthority = s.substr(0, nSlash);
    // A ':' counts only before the '@': "u:p@h" has it at 1 and the '@' at 3, while in "u@h:1883"
    // it comes later. Without a ':' find gives npos, the largest value, and the comparison is
    // false.
    if (const std::size_t nAt = strAuthority.rfind('@'); nAt != std::string::npos)
        return strAuthority.find(':') < nAt;
    // In "u:p/w@h" the first '/' cuts the authority down to "u:p". An '@' follows and "p" is no
    // number, so it is taken for a password; "h:1883/a@b" passes because 1883 is all digits.
    if (s.find('@', strAuthority.size()) == std::string::npos) return false;
    std::size_t nColon = strAuthority.find(':');
    if (!strAuthority.empty() && strAuthority.front() == '[') {
        const std::size_t nClose = strAuthority.find(']');
        // The colons inside an IPv6 address are no port separator, so the search starts at the
        // ']'.
        nColon = nClose == std::string::npos ? std::string::npos : strAuthority.find(':', nClose);
    }
    if (nColon == std::string::npos) return false;
    const std::string strPort = strAuthority.substr(nColon + 1);
    return strPort.find_first_not_of("0123456789") != std::string::npos;
}

}  // namespace

bool ParsePublishUrl(const std::string& str, SPublishUrl& url, std::string& strError)
{
    // Clears what an earlier parse left and sets the defaults: no TLS, port 1883.
    url = SPublishUrl{};
    const std::size_t nScheme = str.find("://");
    const std::string s = nScheme == std::string::npos ? std::string() : str.substr(nScheme + 3);
    // Nothing of the user information is shown: any part of it may be the password.
    if (HoldsPassword(s)) {
        strError = "--publish: the address holds a password (USER:PASSWORD@HOST), which would show in the "
                   "process list; give only the user (mqtt://USER@HOST/PREFIX) and the password with "
                   "--mqtt-password-file or RAVIX_MQTT_PASSWORD";
        return false;
    }
    const std::string strWhat = "--publish '" + ShownText(str) + "': ";
    const std::string strScheme = str.substr(0, nScheme);
    if (nScheme == std::string::npos || (strScheme != "mqtt" && strScheme != "mqtts")) {
        strError = strWhat + "expected mqtt://[USER@]HOST[:PORT]/PREFIX or mqtts://...";
        return false;
    }
    if (strScheme == "mqtts") {
        url.bTls = true;
        // Only the default changes here; a port in the address is read later and replaces it.
        url.usPort = MQTTS_PORT;
    }
    const std::size_t nSlash = s.find('/');
    std::string strAuthority = s.substr(0, nSlash);
    url.strPrefix = nSlash == std::string::npos ? std::string() : s.substr(nSlash + 1);
    // "PREFIX/" is the prefix: the tool adds the levels after it.
    if (!url.strPrefix.empty() && url.strPrefix.back() == '/') url.strPrefix.pop_back();
    if (url.strPrefix.empty()) {
        strError = strWhat + "the topic prefix is missing (e.g. mqtt://broker/plant/hall2)";
        return false;
    }
    if (std::string strTopic; !CheckTopics(url.strPrefix, {}, strTopic)) {
        strError = strWhat + strTopic;
        return false;
    }
    // The last '@' separates the user from the host, so a user name may hold one: "a@b@h" gives
    // user "a@b" and host "h".
    if (const std::size_t nAt = strAuthority.rfind('@'); nAt != std::string::npos) {
        url.strUser = strAuthority.substr(0, nAt);
        strAuthority = strAuthority.substr(nAt + 1);
        if (url.strUser.empty()) {
            strError = strWhat + "the user name before '@' is empty";
            return false;
        }
    }
    std::string strPort;
    // Tells "h", which keeps the default port, from "h:", whose empty port is refused below.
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
        // Splits at the first ':', so an IPv6 address has to be in brackets: "fe80::1" would give
        // the host "fe80" and the port ":1", which is refused.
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
        // from_chars stops at the first character that is no digit, so "80x" is caught by r.ptr
        // and an empty text or "-1" by r.ec. The length test refuses zeros in front beyond five
        // characters: "00080" is port 80, "000080" an error.
        if (r.ec != std::errc() || r.ptr != pEnd || ul == 0 || ul > 65535 || strPort.size() > 5) {
            strError = strWhat + "'" + ShownText(strPort) + "' is not a port number (1 to 65535)";
            return false;
        }
        url.usPort = static_cast<uint16_t>(ul);
    }
    return true;
}

}  // namespace cli
