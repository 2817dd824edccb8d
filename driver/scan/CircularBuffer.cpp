#include "scan/CircularBuffer.h"

#include "base/Trace.h"

#include <algorithm>
#include <cstring>

namespace {

// Copies n slots starting at slot r out of the ring, in at most two runs
// (before and after the wrap); returns the slot after the last one copied.
int32_t CopyOut(const uint8_t (*pSlots)[POINT_BYTES], int32_t r, uint32_t n, uint8_t* pDest)
{
    uint32_t done = 0;
    while (done < n) {
        const uint32_t run = std::min<uint32_t>(n - done, static_cast<uint32_t>(MAX_CIRC_BUFF_SIZE - r));
        std::memcpy(pDest + done * POINT_BYTES, pSlots[r], run * POINT_BYTES);
        done += run;
        r += static_cast<int32_t>(run);
        if (r == MAX_CIRC_BUFF_SIZE) r = 0;
    }
    return r;
}

}  // namespace

uint32_t CCircularBuffer::TotalDataPoints() const
{
    const int32_t w = m_lWriteIdx.load(std::memory_order_acquire);
    const int32_t r = m_lReadIdx.load(std::memory_order_acquire);
    return static_cast<uint32_t>(w >= r ? w - r : w - r + MAX_CIRC_BUFF_SIZE);
}

bool CCircularBuffer::IsEmpty() const
{
    return m_lWriteIdx.load(std::memory_order_acquire) == m_lReadIdx.load(std::memory_order_acquire);
}

bool CCircularBuffer::IsFull() const
{
    return Next(m_lWriteIdx.load(std::memory_order_acquire)) == m_lReadIdx.load(std::memory_order_acquire);
}

void CCircularBuffer::Clear()
{
    m_lReadIdx.store(0, std::memory_order_release);
    m_lWriteIdx.store(0, std::memory_order_release);
}

bool CCircularBuffer::Insert(const uint32_t* pn, const uint8_t* pPoints)
{
    const uint32_t s = SpaceAvailable();
    if (TraceOn(3)) TraceLevel(3, "\n TRACE-----CCircularBuffer::Insert()-- SpaceAvailable----%d", static_cast<int>(s));
    if (s > static_cast<uint32_t>(MAX_CIRC_BUFF_SIZE)) {
        TraceLevel(1, "\n BUG------ASSERTION SpaceAvailable()[%d] > MAX_CIRC_BUFF_SIZE ????", static_cast<int>(s));
        return false;
    }
    const uint32_t n = *pn;
    if (s < n) return false;
    if (n == 0) return true;

    // Copy in at most two runs (before and after the wrap), then publish.
    int32_t w = m_lWriteIdx.load(std::memory_order_relaxed);
    uint32_t done = 0;
    while (done < n) {
        const uint32_t run = std::min<uint32_t>(n - done, static_cast<uint32_t>(MAX_CIRC_BUFF_SIZE - w));
        std::memcpy(m_Slots[w], pPoints + done * POINT_BYTES, run * POINT_BYTES);
        done += run;
        w += static_cast<int32_t>(run);
        if (w == MAX_CIRC_BUFF_SIZE) w = 0;
    }
    m_lWriteIdx.store(w, std::memory_order_release);
    return true;
}

uint32_t CCircularBuffer::FreeRun(uint8_t** ppSlots)
{
    const int32_t w = m_lWriteIdx.load(std::memory_order_relaxed);
    const int32_t r = m_lReadIdx.load(std::memory_order_acquire);
    *ppSlots = m_Slots[w];
    // The slot before the read index stays empty; it is the last one when
    // the read index is 0.
    if (r > w) return static_cast<uint32_t>(r - 1 - w);
    return static_cast<uint32_t>(MAX_CIRC_BUFF_SIZE - w - (r == 0 ? 1 : 0));
}

void CCircularBuffer::Commit(uint32_t n)
{
    if (TraceOn(3)) {
        TraceLevel(3, "\n TRACE-----CCircularBuffer::Insert()-- SpaceAvailable----%d",
                   static_cast<int>(SpaceAvailable()));
    }
    if (n == 0) return;
    int32_t w = m_lWriteIdx.load(std::memory_order_relaxed) + static_cast<int32_t>(n);
    if (w >= MAX_CIRC_BUFF_SIZE) w -= MAX_CIRC_BUFF_SIZE;
    m_lWriteIdx.store(w, std::memory_order_release);
}

bool CCircularBuffer::Remove(uint32_t* pn, uint8_t* pDest)
{
    if (IsEmpty()) return false;
    const uint32_t t = TotalDataPoints();
    if (TraceOn(3))
        TraceLevel(3, "\n TRACE-------CCircularBuffer::Remove()------TotalDataPoints() ---%d", static_cast<int>(t));
    if (t >= static_cast<uint32_t>(MAX_CIRC_BUFF_SIZE)) {
        TraceLevel(1, "\n BUG-------- ASSERTION TotalDataPoints() < MAX_CIRC_BUFF_SIZE FAILED");
        return false;
    }
    if (*pn > t) *pn = t;

    const int32_t r = CopyOut(m_Slots, m_lReadIdx.load(std::memory_order_relaxed), *pn, pDest);
    m_lReadIdx.store(r, std::memory_order_release);
    return true;
}

bool CCircularBuffer::Peek(const uint32_t* pn, uint8_t* pDest) const
{
    const uint32_t n = std::min(*pn, TotalDataPoints());
    CopyOut(m_Slots, m_lReadIdx.load(std::memory_order_relaxed), n, pDest);
    return true;
}
