#include "platform/PollWait.h"

#include <cerrno>
#include <time.h>

namespace plat {

long long MonotonicMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int PollRetry(pollfd* pFds, nfds_t nCount, int nTimeoutMs)
{
    const long long llDeadline = nTimeoutMs < 0 ? 0 : MonotonicMs() + nTimeoutMs;
    int nWait = nTimeoutMs;
    for (;;) {
        const int nResult = poll(pFds, nCount, nWait);
        if (nResult >= 0 || errno != EINTR) return nResult;
        if (nTimeoutMs >= 0) {
            const long long llLeft = llDeadline - MonotonicMs();
            nWait = llLeft > 0 ? static_cast<int>(llLeft) : 0;
        }
    }
}

}  // namespace plat
