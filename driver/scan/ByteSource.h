// What the scan readers see of a socket: a non-blocking byte source. The
// socket adapter is one implementation; tests and fuzzing feed scripted bytes.
#pragma once

#include <cstddef>
#include <cstdint>

enum : long { READ_WOULD_BLOCK = -1, READ_FAILED = -2 };

class IByteSource {
public:
    virtual ~IByteSource() = default;
    // > 0 bytes read (at most nLen), 0 = the peer closed, READ_WOULD_BLOCK,
    // or READ_FAILED with *pnError = the socket error.
    virtual long Read(uint8_t* pBuf, std::size_t nLen, int* pnError) = 0;
};
