// Where `ravix scan --publish` sends: mqtt://[USER@]HOST[:PORT]/PREFIX or
// mqtts:// for TLS. Pure; says what is wrong in words a user understands.
#pragma once

#include <cstdint>
#include <string>

namespace cli {

constexpr uint16_t MQTT_PORT = 1883;
constexpr uint16_t MQTTS_PORT = 8883;

struct SPublishUrl {
    bool bTls = false;
    std::string strUser;   // empty: no login
    std::string strHost;
    uint16_t usPort = MQTT_PORT;
    std::string strPrefix;   // topic levels before <board>/..., no leading or trailing '/'
};

// A password in the address is refused, and no part of the user
// information shown: it would show in the process list. The prefix is
// held to the topic rules (TopicRules.h).
bool ParsePublishUrl(const std::string& str, SPublishUrl& url, std::string& strError);

}  // namespace cli
