// A counting semaphore with a timed lock.
#pragma once

#include "PlatformApi.h"

#include <condition_variable>
#include <mutex>

namespace plat {

class PLATFORM_API CSemaphore {
public:
    // A maximum below 1 counts as 1; the initial count is kept within 0..maximum.
    CSemaphore(long lInitialCount, long lMaxCount);
    bool Lock(int nTimeoutMs);  // false when no count became free in time; < 0 waits without limit
    bool Unlock();              // false when the count is already at its maximum
private:
    std::mutex m_Mutex;
    std::condition_variable m_Cond;
    long m_lCount;
    long m_lMaxCount;
};

}  // namespace plat
