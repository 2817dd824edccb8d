// Helpers of the platform tests: readiness of a descriptor, waiting on a
// condition with a bound, and a fresh thread for a pristine message queue.
#pragma once

#include "platform/Clock.h"

#include <poll.h>
#include <thread>

namespace plattest {

// True when fd is readable within nTimeoutMs (0 = right now).
inline bool IsReadable(int fd, int nTimeoutMs)
{
    pollfd pfd{fd, POLLIN, 0};
    return poll(&pfd, 1, nTimeoutMs) == 1 && (pfd.revents & POLLIN);
}

// Polls fnDone until it holds or nTimeoutMs pass; the result of the last look.
template <typename Fn>
bool WaitFor(Fn fnDone, unsigned nTimeoutMs = 5000)
{
    const uint32_t dwStart = plat::TickCount();
    while (!fnDone()) {
        if (plat::TickCount() - dwStart > nTimeoutMs) return fnDone();
        plat::SleepMs(1);
    }
    return true;
}

// Each thread has its own message queue; a new thread starts with an empty one.
template <typename Fn>
void OnFreshThread(Fn fn)
{
    std::thread thread(fn);
    thread.join();
}

}  // namespace plattest
