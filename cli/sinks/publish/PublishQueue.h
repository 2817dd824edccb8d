// What stands between the scan loop and the broker: a queue of batches of
// bounded length per board that drops (and counts) what does not fit, and
// the pauses between attempts to reach the broker. Pure; the publisher's
// thread locks around them.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>

namespace cli {

struct SOutgoing {
    std::string strPayload;
    uint64_t ullScans = 0;   // rows it carries
};

// What became of one board's messages to the broker.
struct SLinkCounts {
    uint64_t ullBatchesSent = 0;   // the broker took them (QoS 1: acknowledged)
    uint64_t ullBatchesDropped = 0, ullScansDropped = 0;
    uint64_t ullReconnects = 0;
    std::size_t nQueued = 0;       // batches not yet taken by the broker
    uint64_t ullScansQueued = 0;   // the scans they carry
    bool bConnected = false;
};

class CBoundedQueue {
public:
    explicit CBoundedQueue(std::size_t nCapacity) : m_nCapacity(nCapacity) {}

    // False when full: the batch is dropped and counted, the queue keeps
    // what it holds, so a consumer sees one gap rather than many.
    bool Push(SOutgoing&& m);
    bool Empty() const { return m_q.empty(); }
    std::size_t Size() const { return m_q.size(); }
    uint64_t ScansQueued() const { return m_ullScansQueued; }
    SOutgoing Pop();
    uint64_t BatchesDropped() const { return m_ullDropped; }
    uint64_t ScansDropped() const { return m_ullScansDropped; }

private:
    std::size_t m_nCapacity;
    std::deque<SOutgoing> m_q;
    uint64_t m_ullDropped = 0, m_ullScansDropped = 0;
    uint64_t m_ullScansQueued = 0;
};

// Attempts to reach the broker: the first at once, then after a pause of
// 1 s that doubles with each failure up to 30 s; a connection that came up
// starts the series again.
class CReconnectBackoff {
public:
    using Clock = std::chrono::steady_clock;
    bool Due(Clock::time_point now) const { return now >= m_tNext; }
    Clock::time_point Next() const { return m_tNext; }
    std::chrono::milliseconds Pause() const { return m_msPause; }
    void Failed(Clock::time_point now);
    void Connected() { m_msPause = std::chrono::milliseconds{0}; }

private:
    std::chrono::milliseconds m_msPause{0};
    Clock::time_point m_tNext{};
};

}  // namespace cli
