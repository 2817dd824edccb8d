// A counting semaphore with a timed lock.
#pragma once

#include "PlatformApi.h"

#include <condition_variable>
#include <mutex>

namespace plat {

class PLATFORM_API CSemaphore {
public:
    CSemaphore(long lInitialCount, long lMaxCount);
    bool Lock(int nTimeoutMs);  // false when no count became free in time
    bool Unlock();              // false when the count is already at its maximum
private:
    std::mutex m_Mutex;
    std::condition_variable m_Cond;
    long m_lCount;
    long m_lMaxCount;
};

}  // namespace plat
