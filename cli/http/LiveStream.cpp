/*
 * Sends frames down one socket without blocking, holding at most two: the one under way with its
 * offset, and the newest one skipped. Offer and Finish both drive Push, which clears m_pPending
 * only once its last byte is taken, so a frame still pending after a true result means the socket
 * is full.
 */
#include "LiveStream.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

namespace cli {

bool CLiveStream::Push(Clock::time_point now)
{
    while (m_nOffset < m_pPending->size()) {
        const ssize_t n = send(m_nFd, m_pPending->data() + m_nOffset, m_pPending->size() - m_nOffset,
                               MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            m_nOffset += static_cast<std::size_t>(n);
            m_tProgress = now;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;   // its buffer is full: later
        return false;   // reset, closed: the reader went away
    }
    m_pPending.reset();
    return true;
}

bool CLiveStream::Offer(const std::shared_ptr<const std::string>& pFrame, Clock::time_point now)
{
    // The half-sent frame has to be completed first, or its bytes would be mixed with the next
    // one's.
    if (m_pPending) {
        if (!Push(now)) return false;
        if (m_pPending) {
            m_pSkipped = pFrame;
            return now - m_tProgress < STREAM_STUCK_LIMIT;
        }
    }
    m_pSkipped.reset();
    m_pPending = pFrame;
    m_nOffset = 0;
    m_tProgress = now;
    return Push(now);
}

bool CLiveStream::Finish(Clock::time_point tUntil)
{
    while (m_pPending || m_pSkipped) {
        if (!m_pPending) {
            m_pPending = std::move(m_pSkipped);
            m_nOffset = 0;
        }
        const Clock::time_point now = Clock::now();
        if (!Push(now)) return false;
        if (!m_pPending) continue;
        if (now >= tUntil) return false;
        pollfd pfd{m_nFd, POLLOUT, 0};
        // Rounded up: a remainder under a millisecond would otherwise make poll return at once and
        // the loop spin.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(tUntil - now).count();
        if (poll(&pfd, 1, static_cast<int>(ms)) < 0 && errno != EINTR) return false;
    }
    return true;
}

}  // namespace cli
