// A thread with a priority and a cooperative stop: stop flag, wake, join, in
// place of forced termination.
#pragma once

#include "PlatformApi.h"

#include <atomic>
#include <functional>
#include <mutex>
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
    // Idle maps to SCHED_IDLE, the others to per-thread nice values (Lowest
    // +10, BelowNormal +5, Normal 0, AboveNormal -5, Highest -10); where a
    // raise is not permitted the priority stays as it is and nothing fails.
    // Stored (Priority()) and applied at once to a running thread.
    void SetPriority(EThreadPriority ePriority);
    bool IsRunning() const { return m_Thread.joinable(); }
    bool StopRequested() const { return m_bStop.load(std::memory_order_acquire); }
    void RequestStop() { m_bStop.store(true, std::memory_order_release); }
    // Waits for the body to return (no-op when not running). Start and Join
    // belong to the owner of the object; a body that joins itself is detached.
    void Join();
    EThreadPriority Priority() const { return m_ePriority.load(); }

private:
    void RunBody(const std::function<void()>& fnBody);

    std::thread m_Thread;
    std::atomic<bool> m_bStop{false};
    std::atomic<int> m_lTid{0};
    std::atomic<EThreadPriority> m_ePriority{EThreadPriority::Normal};
    std::mutex m_PriorityMutex;  // orders applying a priority against the thread's start and end
};

// Applies a priority to the calling thread (used by CThread at start).
PLATFORM_API void SetCurrentThreadPriority(EThreadPriority ePriority);
// Applies a priority to the thread with kernel id lTid; false when the
// scheduler refused (the thread then keeps what it had).
PLATFORM_API bool ApplyThreadPriority(int lTid, EThreadPriority ePriority);
// The nice value a priority stands for (Idle: 19, used only where
// SCHED_IDLE is not available).
PLATFORM_API int NiceOf(EThreadPriority ePriority);

}  // namespace plat
