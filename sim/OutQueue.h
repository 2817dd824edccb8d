// Bytes the board has to send, in order, some of them not before a given
// time, and what to do with the connection after them.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <vector>

namespace sim {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;

enum class EAfter { NONE, CLOSE, RESET };

struct SOutChunk {
    std::vector<uint8_t> vBytes;
    std::size_t nSent = 0;
    TimePoint tNotBefore{};
    EAfter eAfter = EAfter::NONE;
};

class COutQueue {
public:
    // Joins the last chunk when that one goes out no earlier, so that a
    // steady stream stays one buffer.
    void Append(const uint8_t* p, std::size_t n, TimePoint tNotBefore = {});
    void Append(const std::vector<uint8_t>& v, TimePoint tNotBefore = {}) { Append(v.data(), v.size(), tNotBefore); }
    void AfterLast(EAfter eAfter, TimePoint tNotBefore = {});
    bool Empty() const { return m_dq.empty(); }
    std::size_t Bytes() const { return m_nBytes; }
    SOutChunk& Front() { return m_dq.front(); }
    const SOutChunk& Front() const { return m_dq.front(); }
    void Sent(std::size_t n);   // n more bytes of the front chunk went out
    void PopFront();
    void Clear();

private:
    std::deque<SOutChunk> m_dq;
    std::vector<std::vector<uint8_t>> m_vSpare;   // buffers kept for reuse
    std::size_t m_nBytes = 0;
};

}  // namespace sim
