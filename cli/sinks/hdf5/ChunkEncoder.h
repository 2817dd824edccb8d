// A chunk of a dataset as the library's shuffle and deflate filters store
// it, made here once per chunk with one compressor kept for the writer
// thread: the library would set a new one up (and clear its tables) for
// every chunk it writes. Pure: bytes in, one zlib stream out.
#pragma once

#include "PlaneStrategy.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cli {

// Byte planes of a shuffled chunk at least this long get a deflate block
// of their own (see SChunkEncoder::Encode).
constexpr std::size_t SPLIT_PLANE_BYTES = 256;

struct SChunkEncoder {
    z_stream z{};
    bool bInit = false;
    SPlaneParams params{-1, Z_DEFAULT_STRATEGY};   // the compressor's now: a reset keeps them
    std::vector<uint8_t> vPlain, vOut;

    SChunkEncoder() = default;
    SChunkEncoder(const SChunkEncoder&) = delete;
    SChunkEncoder& operator=(const SChunkEncoder&) = delete;
    ~SChunkEncoder();
    // The chunk of nFull bytes, the first nBytes from p and zeros after, as
    // the filters store it with elements of nElement bytes at deflate
    // level nDeflate (0: neither filter, the bytes as they are), each
    // plane stored, run-length coded or searched as PlaneParams says; nullptr
    // when the compressor failed. The bytes stay until the next call.
    const uint8_t* Encode(int nDeflate, const void* p, std::size_t nBytes, std::size_t nFull, std::size_t nElement,
                          std::size_t& nOut);
};

}  // namespace cli
