// A thread with a priority and a cooperative stop: stop flag, wake, join, in
// place of forced termination.
#pragma once

#include "PlatformApi.h"

#include <atomic>
#include <functional>
#include <thread>

namespace plat {

enum class EThreadPriority { Idle, Lowest, BelowNormal, Normal, AboveNormal, Highest };

class PLATFORM_API CThread {
public:
    CThread() = default;
    ~CThread();  // requests a stop and joins
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // Starts fnBody on a new thread at the given priority. The body polls
    // StopRequested() and returns when it is set. False if already running.
    bool Start(std::function<void()> fnBody, EThreadPriority ePriority);
    // Idle maps to SCHED_IDLE, the others to per-thread nice values; where a
    // raise is not permitted the priority stays as it is and nothing fails.
    void SetPriority(EThreadPriority ePriority);
    bool IsRunning() const { return m_Thread.joinable(); }
    bool StopRequested() const { return m_bStop.load(std::memory_order_acquire); }
    void RequestStop() { m_bStop.store(true, std::memory_order_release); }
    void Join();  // waits for the body to return (no-op when not running)
    EThreadPriority Priority() const { return m_ePriority.load(); }

private:
    std::thread m_Thread;
    std::atomic<bool> m_bStop{false};
    std::atomic<int> m_lTid{0};
    std::atomic<EThreadPriority> m_ePriority{EThreadPriority::Normal};
};

// Applies a priority to the calling thread (used by CThread at start).
PLATFORM_API void SetCurrentThreadPriority(EThreadPriority ePriority);

}  // namespace plat
