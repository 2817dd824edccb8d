/*
 * Keeps a running total of scans beside the deque, so that ScansQueued needs no walk through it.
 */
#include "PublishQueue.h"

#include "ScanMath.h"

namespace cli {

bool CBoundedQueue::Push(SOutgoing&& m)
{
    if (m_q.size() >= m_nCapacity) {
        ++m_ullDropped;
        m_ullScansDropped += m.ullScans;
        return false;
    }
    m_ullScansQueued += m.ullScans;
    m_q.push_back(std::move(m));
    return true;
}

SOutgoing CBoundedQueue::Pop()
{
    // Callers check Empty() first: front() of an empty deque is undefined.
    SOutgoing m = std::move(m_q.front());
    m_q.pop_front();
    m_ullScansQueued -= m.ullScans;
    return m;
}

void CReconnectBackoff::Failed(Clock::time_point now)
{
    m_msPause = NextReconnectPause(m_msPause);
    m_tNext = now + m_msPause;
}

}  // namespace cli
