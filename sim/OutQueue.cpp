#include "OutQueue.h"

namespace sim {

void COutQueue::Append(const uint8_t* p, std::size_t n, TimePoint tNotBefore)
{
    if (n == 0) return;
    if (m_dq.empty() || m_dq.back().eAfter != EAfter::NONE || tNotBefore > m_dq.back().tNotBefore) {
        SOutChunk c;
        if (!m_vSpare.empty()) {
            c.vBytes = std::move(m_vSpare.back());
            m_vSpare.pop_back();
        }
        c.tNotBefore = tNotBefore;
        m_dq.push_back(std::move(c));
    }
    std::vector<uint8_t>& v = m_dq.back().vBytes;
    v.insert(v.end(), p, p + n);
    m_nBytes += n;
}

void COutQueue::AfterLast(EAfter eAfter, TimePoint tNotBefore)
{
    if (m_dq.empty() || m_dq.back().eAfter != EAfter::NONE || tNotBefore > m_dq.back().tNotBefore) {
        SOutChunk c;
        c.tNotBefore = tNotBefore;
        m_dq.push_back(std::move(c));
    }
    m_dq.back().eAfter = eAfter;
}

void COutQueue::Sent(std::size_t n)
{
    m_dq.front().nSent += n;
    m_nBytes -= n;
}

void COutQueue::PopFront()
{
    SOutChunk& c = m_dq.front();
    m_nBytes -= c.vBytes.size() - c.nSent;
    c.vBytes.clear();
    if (m_vSpare.size() < 4 && c.vBytes.capacity() <= 256 * 1024) m_vSpare.push_back(std::move(c.vBytes));
    m_dq.pop_front();
}

void COutQueue::Clear()
{
    while (!m_dq.empty()) PopFront();
    m_nBytes = 0;
}

}  // namespace sim
