#include "PlaneStrategy.h"

#include <zlib.h>

#include <algorithm>

namespace cli {

namespace {

// A plane that changes value at most once in this many bytes is a few
// runs: deflate's run-length mode finds them as well as its full search,
// at a third of the time (the counts' sign byte, the time's high bytes).
constexpr std::size_t RUN_BYTES = 64;
// A plane whose bytes and whose steps from byte to byte both take this
// share of the 256 values (or of its length, when shorter) is noise to
// deflate: stored, it costs five bytes more than its length, and the
// search and code table it would be given save less (the counts' low byte
// with tens of counts of noise). The steps tell noise from an arithmetic
// sequence, whose bytes take every value too.
constexpr std::size_t NOISE_SHARE_PERCENT = 75;
constexpr std::size_t BYTE_VALUES = 256, NOISE_SAMPLE_BYTES = 1024;

}  // namespace

SPlaneParams PlaneParams(const uint8_t* p, std::size_t nBytes, int nLevel)
{
    const SPlaneParams fallback{nLevel, Z_DEFAULT_STRATEGY};
    if (nBytes < 2) return fallback;
    std::size_t nChanges = 0;
    for (std::size_t i = 1; i < nBytes; ++i) nChanges += p[i] != p[i - 1];
    if (nChanges * RUN_BYTES < nBytes) return {nLevel, Z_RLE};
    // Noise shows in the plane's first bytes as well as in all of it.
    const std::size_t n = std::min(nBytes, NOISE_SAMPLE_BYTES);
    uint8_t bSeen[BYTE_VALUES] = {}, bStep[BYTE_VALUES] = {};
    bSeen[p[0]] = 1;
    for (std::size_t i = 1; i < n; ++i) {
        bSeen[p[i]] = 1;
        bStep[static_cast<uint8_t>(p[i] - p[i - 1])] = 1;
    }
    std::size_t nValues = 0, nSteps = 0;
    for (std::size_t k = 0; k < BYTE_VALUES; ++k) {
        nValues += bSeen[k];
        nSteps += bStep[k];
    }
    const std::size_t nNoise = std::min(n, BYTE_VALUES) * NOISE_SHARE_PERCENT / 100;
    if (nValues >= nNoise && nSteps >= nNoise) return {0, Z_DEFAULT_STRATEGY};
    return fallback;
}

}  // namespace cli
