#include "ChunkEncoder.h"

#include <cstring>

namespace cli {

namespace {

constexpr int DEFLATE_MEM_LEVEL = 6;

}  // namespace

SChunkEncoder::~SChunkEncoder()
{
    if (bInit) deflateEnd(&z);
}

const uint8_t* SChunkEncoder::Encode(int nDeflate, const void* p, std::size_t nBytes, std::size_t nFull,
                                     std::size_t nElement, std::size_t& nOut)
{
    const auto* pIn = static_cast<const uint8_t*>(p);
    const std::size_t nElements = nFull / nElement;
    vPlain.resize(nFull);
    if (nDeflate > 0 && nElement > 1 && nElements > 1) {
        const std::size_t nHave = nBytes / nElement;
        for (std::size_t j = 0; j < nElement; ++j) {
            uint8_t* pTo = vPlain.data() + j * nElements;
            for (std::size_t i = 0; i < nHave; ++i) pTo[i] = pIn[i * nElement + j];
            std::memset(pTo + nHave, 0, nElements - nHave);
        }
    } else {
        if (nBytes) std::memcpy(vPlain.data(), pIn, nBytes);
        std::memset(vPlain.data() + nBytes, 0, nFull - nBytes);
    }
    if (nDeflate <= 0) {
        nOut = nFull;
        return vPlain.data();
    }
    if (!bInit) {
        // A smaller hash than zlib's default: cleared for every chunk,
        // and chunks are a few kilobytes.
        if (deflateInit2(&z, nDeflate, Z_DEFLATED, 15, DEFLATE_MEM_LEVEL, Z_DEFAULT_STRATEGY) != Z_OK) return nullptr;
        bInit = true;
        params = {nDeflate, Z_DEFAULT_STRATEGY};
    } else if (deflateReset(&z) != Z_OK) {
        return nullptr;
    }
    // Each byte plane of the shuffled chunk in a deflate block of its
    // own, with its own code table: one table for the counts' noisy low
    // bytes and their nearly constant high bytes fits neither (a tenth
    // more bytes on a noisy signal). Still one zlib stream, as every
    // reader's deflate filter expects; planes too short to pay for a
    // table of their own stay together. Each block is stored, run-length
    // coded or searched for matches as its bytes need (PlaneParams): the
    // search over the counts' noisy low byte, which finds nothing, was
    // half the time of a chunk of counts.
    const bool bSplit = nElement > 1 && nElements >= SPLIT_PLANE_BYTES;
    const std::size_t nParts = bSplit ? nElement : 1, nPart = bSplit ? nElements : nFull;
    vOut.resize(deflateBound(&z, nFull) + nParts * 8);
    z.next_out = vOut.data();
    z.avail_out = static_cast<uInt>(vOut.size());
    for (std::size_t k = 0; k < nParts; ++k) {
        uint8_t* pPart = vPlain.data() + k * nPart;
        const SPlaneParams want = PlaneParams(pPart, nPart, nDeflate);
        // Set with no input pending (zlib would first compress that with
        // the old ones): the next block starts with them.
        if (!(want == params)) {
            z.avail_in = 0;
            const int nRc = deflateParams(&z, want.nLevel, want.nStrategy);
            if (nRc != Z_OK && nRc != Z_BUF_ERROR) return nullptr;
            params = want;
        }
        z.next_in = pPart;
        z.avail_in = static_cast<uInt>(nPart);
        const bool bLast = k + 1 == nParts;
        const int nRc = deflate(&z, bLast ? Z_FINISH : Z_BLOCK);
        if (bLast ? nRc != Z_STREAM_END : (nRc != Z_OK || z.avail_in != 0)) return nullptr;
    }
    nOut = vOut.size() - z.avail_out;
    return vOut.data();
}

}  // namespace cli

