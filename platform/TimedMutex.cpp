#include "platform/TimedMutex.h"

#include <chrono>

namespace plat {

bool CTimedMutex::Lock(int nTimeoutMs)
{
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(m_Mutex);
    if (m_Owner == self) {
        ++m_nDepth;
        return true;
    }
    const auto fnFree = [this] { return m_nDepth == 0; };
    if (nTimeoutMs < 0) {
        m_Cond.wait(lock, fnFree);
    } else if (!m_Cond.wait_for(lock, std::chrono::milliseconds(nTimeoutMs), fnFree)) {
        return false;
    }
    m_Owner = self;
    m_nDepth = 1;
    return true;
}

bool CTimedMutex::Unlock()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_nDepth == 0 || m_Owner != std::this_thread::get_id()) return false;
        if (--m_nDepth > 0) return true;
        m_Owner = std::thread::id();
    }
    m_Cond.notify_one();
    return true;
}

}  // namespace plat
