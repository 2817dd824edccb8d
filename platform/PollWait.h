// poll() with a time-out that survives signals: an interrupted wait resumes
// with the time that is left instead of starting over or giving up.
#pragma once

#include <poll.h>

namespace plat {

// As poll(); nTimeoutMs < 0 waits without limit. Never returns EINTR.
int PollRetry(pollfd* pFds, nfds_t nCount, int nTimeoutMs);

// Milliseconds of CLOCK_MONOTONIC as a 64-bit count (no wrap), for deadlines.
long long MonotonicMs();

}  // namespace plat
