// A mutex whose acquisition waits a bounded time.
#pragma once

#include "PlatformApi.h"

#include <mutex>

namespace plat {

class PLATFORM_API CTimedMutex {
public:
    bool Lock(int nTimeoutMs);  // false when not obtained in time
    bool Unlock();              // false when the calling thread does not hold it
private:
    std::timed_mutex m_Mutex;
};

}  // namespace plat
