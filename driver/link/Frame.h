// Command frames and replies of the board protocol, shared by the driver and
// the board simulator. A frame is command, length (data + 3), data, and a
// mod-256 checksum of everything before it; a reply of N bytes ends with the
// mod-256 sum of its first N - 1 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace frame {

constexpr std::size_t MAX_FRAME_DATA = 252;  // the length byte holds n + 3
constexpr std::size_t MAX_FRAME_SIZE = MAX_FRAME_DATA + 3;
constexpr std::size_t MAX_REPLY_SIZE = 2048;

inline uint8_t Sum8(const uint8_t* p, std::size_t n)
{
    unsigned s = 0;
    for (std::size_t i = 0; i < n; ++i) s += p[i];
    return static_cast<uint8_t>(s);
}

// Writes the frame of command bCmd with n data bytes into pOut (room for
// n + 3 bytes); returns the frame length, 0 when n exceeds MAX_FRAME_DATA.
inline std::size_t BuildFrame(uint8_t bCmd, const uint8_t* pData, std::size_t n, uint8_t* pOut)
{
    if (n > MAX_FRAME_DATA) return 0;
    pOut[0] = bCmd;
    pOut[1] = static_cast<uint8_t>(n + 3);
    for (std::size_t i = 0; i < n; ++i) pOut[2 + i] = pData[i];
    pOut[2 + n] = Sum8(pOut, n + 2);
    return n + 3;
}

// True when the last byte of a reply of n bytes (n >= 1) is the sum of the others.
inline bool ReplyChecksumOk(const uint8_t* p, std::size_t n)
{
    return n >= 1 && Sum8(p, n - 1) == p[n - 1];
}

// Appends the checksum: fills p[n] with the sum of p[0..n-1].
inline void SealReply(uint8_t* p, std::size_t n) { p[n] = Sum8(p, n); }

inline uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline uint32_t Be24(const uint8_t* p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; }
inline uint32_t Be32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

}  // namespace frame
