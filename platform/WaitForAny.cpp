#include "platform/WaitForAny.h"

#include "platform/PollWait.h"

namespace plat {

int WaitForAny(const int* pFds, int nCount, int nTimeoutMs)
{
    if (!pFds || nCount < 1 || nCount > WAIT_MAX_OBJECTS) return WAIT_FAILED_RESULT;
    pollfd aPoll[WAIT_MAX_OBJECTS];
    for (int i = 0; i < nCount; ++i) {
        if (pFds[i] < 0) return WAIT_FAILED_RESULT;
        aPoll[i] = pollfd{pFds[i], POLLIN, 0};
    }
    const int nResult = PollRetry(aPoll, static_cast<nfds_t>(nCount), nTimeoutMs < 0 ? -1 : nTimeoutMs);
    if (nResult < 0) return WAIT_FAILED_RESULT;
    if (nResult == 0) return WAIT_TIMEOUT_RESULT;
    for (int i = 0; i < nCount; ++i) {
        // A closed descriptor in the list is the caller's fault; say so rather than spin on it.
        if (aPoll[i].revents & POLLNVAL) return WAIT_FAILED_RESULT;
        // Errors and hang-ups wake the waiter too, so that its read reports them.
        if (aPoll[i].revents & (POLLIN | POLLERR | POLLHUP)) return i;
    }
    return WAIT_TIMEOUT_RESULT;
}

}  // namespace plat
