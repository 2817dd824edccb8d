#include "BrokerRefusal.h"

namespace cli {

namespace {

// A connection closed this soon after its first message, with none of them
// acknowledged (QoS 1), was closed at that message; so many in a row are a
// broker refusing this client's messages, not a broker that went away.
constexpr std::chrono::milliseconds REFUSAL_WINDOW{5000};
constexpr int REFUSING_CONNECTIONS = 3;

}  // namespace

void CRefusalWatch::Connected(int nResent, Clock::time_point now)
{
    m_bAcked = false;
    m_nPublishes = nResent;
    m_tFirstPublish = now;
}

void CRefusalWatch::Published(Clock::time_point now)
{
    if (m_nPublishes++ == 0) m_tFirstPublish = now;
}

void CRefusalWatch::Acknowledged()
{
    m_bAcked = true;
    m_nRefusing = 0;
}

bool CRefusalWatch::Closed(Clock::time_point now, bool bAcks)
{
    if (m_nPublishes == 0) return false;
    const bool bAtFirstMessages = now - m_tFirstPublish < REFUSAL_WINDOW && (!bAcks || !m_bAcked);
    m_nRefusing = bAtFirstMessages ? m_nRefusing + 1 : 0;
    m_nPublishes = 0;
    return m_nRefusing >= REFUSING_CONNECTIONS;
}

}  // namespace cli
