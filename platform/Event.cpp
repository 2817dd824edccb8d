#include "platform/Event.h"

#include "platform/PollWait.h"

#include <cerrno>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace plat {

CEvent::CEvent() : m_hEvent(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CEvent::~CEvent()
{
    if (m_hEvent >= 0) ::close(m_hEvent);
}

bool CEvent::Set()
{
    if (m_hEvent < 0) return false;
    const uint64_t ullOne = 1;
    for (;;) {
        if (write(m_hEvent, &ullOne, sizeof ullOne) == static_cast<ssize_t>(sizeof ullOne)) return true;
        // A counter at its ceiling (never reached in practice) is signalled anyway.
        if (errno == EAGAIN) return true;
        if (errno != EINTR) return false;
    }
}

bool CEvent::Reset()
{
    if (m_hEvent < 0) return false;
    uint64_t ullCount = 0;
    for (;;) {
        if (read(m_hEvent, &ullCount, sizeof ullCount) == static_cast<ssize_t>(sizeof ullCount)) return true;
        if (errno == EAGAIN) return true;  // was not signalled
        if (errno != EINTR) return false;
    }
}

bool CEvent::IsSet() const { return Wait(0); }

bool CEvent::Wait(int nTimeoutMs) const
{
    if (m_hEvent < 0) return false;
    // poll() leaves the counter alone, so every waiter sees the event until it is reset.
    pollfd pfd{m_hEvent, POLLIN, 0};
    return PollRetry(&pfd, 1, nTimeoutMs < 0 ? -1 : nTimeoutMs) > 0 && (pfd.revents & POLLIN) != 0;
}

}  // namespace plat
