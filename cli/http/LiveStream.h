// One open live stream, written by the scan loop as each frame is made:
// a frame goes out at once without waiting, what the socket does not take
// now goes out before the next frame, and a frame that comes while an
// earlier one is still half out is skipped for this reader only; the
// latest one skipped still goes out at the end, so that a reader behind
// then learns how the run ended. A reader that takes nothing for
// STREAM_STUCK_LIMIT is given up.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace cli {

// A browser that is gone or hangs; a page in a hidden tab still reads.
constexpr std::chrono::seconds STREAM_STUCK_LIMIT{10};
// The socket's send buffer: a frame of 64 boards is about 12 KB.
constexpr int STREAM_SEND_BUFFER = 64 * 1024;

class CLiveStream {
public:
    using Clock = std::chrono::steady_clock;

    explicit CLiveStream(int nFd) : m_nFd(nFd) {}
    // Hands the reader pFrame (whole events only); false once the stream is
    // over: the reader went away or took nothing for STREAM_STUCK_LIMIT.
    bool Offer(const std::shared_ptr<const std::string>& pFrame, Clock::time_point now);
    // Sends what is left of the frame under way, then the last frame
    // offered if it was skipped, waiting until tUntil at most; true when
    // it is all out.
    bool Finish(Clock::time_point tUntil);
    bool Pending() const { return m_pPending != nullptr; }

private:
    bool Push(Clock::time_point now);

    int m_nFd;
    std::shared_ptr<const std::string> m_pPending;   // the frame under way
    std::size_t m_nOffset = 0;                         // of it already sent
    std::shared_ptr<const std::string> m_pSkipped;   // the latest frame skipped meanwhile
    Clock::time_point m_tProgress{};                   // the reader last took bytes
};

}  // namespace cli
