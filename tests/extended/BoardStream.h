// Builds scan points as a board sends them: the check value in the status
// byte follows the board's running sum of bytes 0..3 of every point sent.
#pragma once

#include "scan/CircularBuffer.h"

#include <cstdint>
#include <vector>

struct SPoint {
    uint8_t b[5];
};

class CBoardStream {
public:
    // lCount relative to mid-scale; bStatusBits adds bits 6/7; bBadCheck sends a wrong check value.
    SPoint Next(uint8_t bDigIn, int32_t lCount, uint8_t bStatusBits = 0, bool bBadCheck = false)
    {
        const uint32_t ulRaw = static_cast<uint32_t>(lCount + 8388608) & 0xFFFFFF;
        SPoint p{{bDigIn, static_cast<uint8_t>(ulRaw >> 16), static_cast<uint8_t>(ulRaw >> 8),
                  static_cast<uint8_t>(ulRaw), 0}};
        m_bSum = static_cast<uint8_t>(m_bSum + p.b[0] + p.b[1] + p.b[2] + p.b[3]);
        const uint8_t bCheck = static_cast<uint8_t>((m_bSum + (bBadCheck ? 1 : 0)) & 0x3F);
        p.b[4] = static_cast<uint8_t>(bCheck | bStatusBits);
        return p;
    }
    uint8_t Sum() const { return m_bSum; }

private:
    uint8_t m_bSum = 0;
};

inline void InsertPoints(CCircularBuffer& ring, const std::vector<SPoint>& points)
{
    const uint32_t n = static_cast<uint32_t>(points.size());
    if (n) ring.Insert(&n, points[0].b);
}
