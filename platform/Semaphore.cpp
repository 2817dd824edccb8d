#include "platform/Semaphore.h"

#include <chrono>

namespace plat {

CSemaphore::CSemaphore(long lInitialCount, long lMaxCount)
    : m_lCount(0), m_lMaxCount(lMaxCount < 1 ? 1 : lMaxCount)
{
    m_lCount = lInitialCount < 0 ? 0 : (lInitialCount > m_lMaxCount ? m_lMaxCount : lInitialCount);
}

bool CSemaphore::Lock(int nTimeoutMs)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    const auto fnFree = [this] { return m_lCount > 0; };
    if (nTimeoutMs < 0) {
        m_Cond.wait(lock, fnFree);
    } else if (!m_Cond.wait_for(lock, std::chrono::milliseconds(nTimeoutMs), fnFree)) {
        return false;
    }
    --m_lCount;
    return true;
}

bool CSemaphore::Unlock()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_lCount >= m_lMaxCount) return false;
        ++m_lCount;
    }
    m_Cond.notify_one();
    return true;
}

}  // namespace plat
