// A broker that takes the login and then closes the connection at the
// first messages, connection after connection, is not away but refusing
// this client's messages (a topic it forbids, a message larger than it
// takes): kept apart from a broker that went away, which is waited for.
// Pure; the link's thread owns it.
#pragma once

#include <chrono>

namespace cli {

class CRefusalWatch {
public:
    using Clock = std::chrono::steady_clock;

    // The connection came up; libmosquitto sends the nResent messages that
    // were in flight again at once.
    void Connected(int nResent, Clock::time_point now);
    void Published(Clock::time_point now);
    // The broker acknowledged a message (QoS 1): it takes them.
    void Acknowledged();
    // The connection that was up closed (bAcks: QoS 1, where the broker
    // acknowledges what it takes). True once so many connections in a row
    // closed at their first messages that the broker refuses them.
    bool Closed(Clock::time_point now, bool bAcks);
    int ConnectionsInARow() const { return m_nRefusing; }

private:
    int m_nPublishes = 0;   // on the present connection
    bool m_bAcked = false;
    Clock::time_point m_tFirstPublish{};
    int m_nRefusing = 0;   // connections in a row closed at their first messages
};

}  // namespace cli
