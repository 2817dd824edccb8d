// The recording's chunk encoder against zlib's own inflate: what it makes
// must be the chunk as the library's shuffle and deflate filters would
// read it back, the rows given then zeros, whatever the element size, the
// level, or the level of the chunk before.
#include "sinks/hdf5/ChunkEncoder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <set>
#include <vector>

namespace clitest {
namespace {

// The stream inflated, and the offsets in it where a deflate block ended.
std::vector<uint8_t> Inflate(const uint8_t* p, std::size_t n, std::size_t nFull, std::set<std::size_t>& blockEnds)
{
    std::vector<uint8_t> v(nFull + 1);
    z_stream z{};
    EXPECT_EQ(inflateInit(&z), Z_OK);
    z.next_in = const_cast<uint8_t*>(p);
    z.avail_in = static_cast<uInt>(n);
    z.next_out = v.data();
    z.avail_out = static_cast<uInt>(v.size());
    int nRc = Z_OK;
    while (nRc == Z_OK) {
        nRc = inflate(&z, Z_BLOCK);
        if (z.data_type & 128) blockEnds.insert(z.total_out);
    }
    EXPECT_EQ(nRc, Z_STREAM_END);
    EXPECT_EQ(z.avail_in, 0u) << "bytes after the stream's end";
    v.resize(z.total_out);
    inflateEnd(&z);
    return v;
}

// Byte plane j holds byte j of every element, as the shuffle filter stores them.
std::vector<uint8_t> Unshuffle(const std::vector<uint8_t>& v, std::size_t nElement)
{
    const std::size_t nElements = v.size() / nElement;
    std::vector<uint8_t> vOut(v.size());
    for (std::size_t j = 0; j < nElement; ++j)
        for (std::size_t i = 0; i < nElements; ++i) vOut[i * nElement + j] = v[j * nElements + i];
    return vOut;
}

TEST(ChunkEncoderTest, EveryChunkInflatesBackToItsRowsThenZeros)
{
    const struct {
        const char* pszWhat;
        int nLevel;
        std::size_t nElement, nElements, nHave;   // element bytes, elements of the chunk, elements given
        bool bRamp = false;   // a time axis's nanoseconds rather than counts
    } cases[] = {
        {"int32 counts, a full chunk", 1, 4, 650, 650},
        {"int32 counts, a part-filled chunk", 1, 4, 650, 97},
        {"planes just under a block of their own", 1, 4, cli::SPLIT_PLANE_BYTES - 1, cli::SPLIT_PLANE_BYTES - 1},
        {"planes just long enough for one", 1, 4, cli::SPLIT_PLANE_BYTES, 100},
        {"float64 volts at another level", 6, 8, 2048, 2048},
        {"the level back to 1", 1, 8, 2048, 1500},
        {"one-byte flags", 1, 1, 650, 400},
        {"an arrivals record of 16 bytes", 1, 16, 64, 3},
        {"an empty chunk", 1, 4, 650, 0},
        {"a single element", 1, 8, 1, 1},
        {"no filters: the bytes as they are", 0, 4, 650, 200},
        // Planes searched, run-length coded and stored in one stream.
        {"a time axis at level 6", 6, 8, 4096, 4096, true},
        {"counts after it", 1, 4, 650, 650},
    };
    cli::SChunkEncoder encoder;   // one for all, as the writer keeps it
    std::mt19937 rng(7);
    for (const auto& c : cases) {
        const std::size_t nFull = c.nElement * c.nElements, nBytes = c.nElement * c.nHave;
        // A noisy low byte under nearly constant high ones, as a board's counts.
        std::vector<uint8_t> vIn(nBytes);
        for (std::size_t i = 0; i < nBytes; ++i)
            vIn[i] = i % c.nElement == 0 ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>(i % c.nElement);
        for (std::size_t i = 0; c.bRamp && i < c.nHave; ++i) {
            const uint64_t ull = 1799034862604183834ULL + i * 999270ULL;
            std::memcpy(vIn.data() + i * 8, &ull, 8);
        }
        std::vector<uint8_t> vExpected = vIn;
        vExpected.resize(nFull, 0);
        std::size_t nOut = 0;
        const uint8_t* p = encoder.Encode(c.nLevel, vIn.data(), nBytes, nFull, c.nElement, nOut);
        ASSERT_NE(p, nullptr) << c.pszWhat;
        if (c.nLevel == 0) {
            ASSERT_EQ(std::vector<uint8_t>(p, p + nOut), vExpected) << c.pszWhat;
            continue;
        }
        std::set<std::size_t> blockEnds;
        std::vector<uint8_t> v = Inflate(p, nOut, nFull, blockEnds);
        ASSERT_EQ(v.size(), nFull) << c.pszWhat;
        if (c.nElement > 1 && c.nElements > 1) v = Unshuffle(v, c.nElement);
        EXPECT_EQ(v, vExpected) << c.pszWhat;
        // Planes long enough each end a deflate block of their own.
        const bool bSplit = c.nElement > 1 && c.nElements >= cli::SPLIT_PLANE_BYTES;
        for (std::size_t k = 1; bSplit && k < c.nElement; ++k)
            EXPECT_TRUE(blockEnds.count(k * c.nElements)) << c.pszWhat << ": no block ends after plane " << k - 1;
        if (!bSplit && c.nElement > 1 && c.nElements > 1) {
            EXPECT_FALSE(blockEnds.count(c.nElements)) << c.pszWhat << ": short planes cut apart";
        }
    }
}

}  // namespace
}  // namespace clitest
