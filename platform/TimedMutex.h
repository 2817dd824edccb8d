// A mutex whose acquisition waits a bounded time. Like the original
// platform's mutex it belongs to the thread that locked it, and that thread
// may lock it again (it then unlocks it as many times).
#pragma once

#include "PlatformApi.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace plat {

class PLATFORM_API CTimedMutex {
public:
    bool Lock(int nTimeoutMs);  // false when not obtained in time; < 0 waits without limit
    bool Unlock();              // false when the calling thread does not hold it
private:
    std::mutex m_Mutex;
    std::condition_variable m_Cond;
    std::thread::id m_Owner;    // default id = free
    unsigned m_nDepth = 0;      // locks held by m_Owner
};

}  // namespace plat
