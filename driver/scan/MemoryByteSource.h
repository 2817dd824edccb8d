// A scripted byte source for tests and fuzzing: serves chunks of bytes as a
// socket would deliver them, a would-block wherever the script puts one and
// whenever it has run out (a quiet board), a read error, or the peer's close,
// which repeats like a closed socket does. One read never spans two chunks.
#pragma once

#include "scan/ByteSource.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

class CMemoryByteSource : public IByteSource {
public:
    CMemoryByteSource& Chunk(std::vector<uint8_t> bytes)
    {
        if (!bytes.empty()) m_Steps.push_back({STEP_CHUNK, 0, std::move(bytes)});
        return *this;
    }
    CMemoryByteSource& WouldBlock()
    {
        m_Steps.push_back({STEP_WOULD_BLOCK, 0, {}});
        return *this;
    }
    CMemoryByteSource& Error(int nError)
    {
        m_Steps.push_back({STEP_ERROR, nError, {}});
        return *this;
    }
    CMemoryByteSource& Close()
    {
        m_Steps.push_back({STEP_CLOSE, 0, {}});
        return *this;
    }

    long Read(uint8_t* pBuf, std::size_t nLen, int* pnError) override
    {
        ++m_nReads;
        if (m_Steps.empty()) return READ_WOULD_BLOCK;
        SStep& step = m_Steps.front();
        switch (step.eKind) {
        case STEP_CLOSE:
            return 0;  // stays: a closed socket keeps reading 0
        case STEP_WOULD_BLOCK:
            m_Steps.pop_front();
            return READ_WOULD_BLOCK;
        case STEP_ERROR:
            *pnError = step.nError;
            m_Steps.pop_front();
            return READ_FAILED;
        case STEP_CHUNK:
            break;
        }
        if (nLen == 0) return READ_WOULD_BLOCK;
        const std::size_t n = std::min(nLen, step.bytes.size() - m_nOffset);
        std::memcpy(pBuf, step.bytes.data() + m_nOffset, n);
        m_nOffset += n;
        m_nServed += n;
        if (m_nOffset == step.bytes.size()) {
            m_Steps.pop_front();
            m_nOffset = 0;
        }
        return static_cast<long>(n);
    }

    int Reads() const { return m_nReads; }
    std::size_t Served() const { return m_nServed; }
    bool Drained() const { return m_Steps.empty(); }

private:
    enum EKind { STEP_CHUNK, STEP_WOULD_BLOCK, STEP_ERROR, STEP_CLOSE };
    struct SStep {
        EKind eKind;
        int nError;
        std::vector<uint8_t> bytes;
    };
    std::deque<SStep> m_Steps;
    std::size_t m_nOffset = 0;
    int m_nReads = 0;
    std::size_t m_nServed = 0;
};
