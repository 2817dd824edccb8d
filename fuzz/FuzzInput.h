// The fuzz targets read their input front to back: fixed fields first, then
// the bytes the parser under test sees. A field past the end reads as zeros,
// so every input, however short, is a complete case; seeds stay writable by
// hand. FUZZ_CHECK stops the run at a broken invariant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

// The broken invariant is named before the trap, so a crash report says
// which one it was.
#define FUZZ_CHECK(cond)                                                              \
    do {                                                                              \
        if (!(cond)) {                                                                \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #cond); \
            __builtin_trap();                                                         \
        }                                                                             \
    } while (0)

class CFuzzInput {
public:
    CFuzzInput(const uint8_t* pData, std::size_t nSize) : m_pData(pData), m_nSize(nSize) {}

    uint8_t U8() { return m_nPos < m_nSize ? m_pData[m_nPos++] : 0; }
    bool Bool() { return (U8() & 1) != 0; }
    uint16_t U16()  // big-endian, like the board's numbers
    {
        const uint16_t uHigh = U8();
        return static_cast<uint16_t>(uHigh << 8 | U8());
    }
    uint32_t U32()
    {
        const uint32_t ulHigh = U16();
        return ulHigh << 16 | U16();
    }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    // Eight raw bytes: every double there is, NaNs and infinities included.
    double Double()
    {
        uint8_t raw[sizeof(double)];
        for (uint8_t& b : raw) b = U8();
        double f;
        std::memcpy(&f, raw, sizeof f);
        return f;
    }
    // Up to nMax bytes, fewer when the input ends.
    std::vector<uint8_t> Bytes(std::size_t nMax)
    {
        const std::size_t n = nMax < Left() ? nMax : Left();
        std::vector<uint8_t> v(m_pData + m_nPos, m_pData + m_nPos + n);
        m_nPos += n;
        return v;
    }
    // A length-prefixed piece: one byte of length, then that many bytes.
    std::vector<uint8_t> Piece() { return Bytes(U8()); }
    std::vector<uint8_t> Rest() { return Bytes(Left()); }
    // Fills raw memory (a record, a state) from the input.
    void Fill(void* p, std::size_t n)
    {
        auto* pb = static_cast<uint8_t*>(p);
        for (std::size_t i = 0; i < n; ++i) pb[i] = U8();
    }

    std::size_t Left() const { return m_nSize - m_nPos; }
    bool Empty() const { return m_nPos >= m_nSize; }

private:
    const uint8_t* m_pData;
    std::size_t m_nSize;
    std::size_t m_nPos = 0;
};

// A NUL-terminated copy in a heap block of exactly that size, so a parser
// that reads past the terminator meets the sanitizer at once.
inline std::unique_ptr<char[]> AsText(const std::vector<uint8_t>& bytes)
{
    std::unique_ptr<char[]> p(new char[bytes.size() + 1]);
    if (!bytes.empty()) std::memcpy(p.get(), bytes.data(), bytes.size());
    p[bytes.size()] = '\0';
    return p;
}

// The bytes in a heap block of exactly their size (never empty: a parser
// given no bytes must still get a pointer it may not read).
inline std::unique_ptr<uint8_t[]> Exact(const std::vector<uint8_t>& bytes)
{
    std::unique_ptr<uint8_t[]> p(new uint8_t[bytes.empty() ? 1 : bytes.size()]);
    if (!bytes.empty()) std::memcpy(p.get(), bytes.data(), bytes.size());
    return p;
}
