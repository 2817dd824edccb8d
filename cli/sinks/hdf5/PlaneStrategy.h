// How deflate treats one byte plane of a shuffled chunk, chosen from the
// plane's bytes by a rule far cheaper than compressing it: the counts'
// noisy low byte has nothing a match or a code table could shorten, the
// sign byte and the time's high bytes are long runs, and only the planes
// between them repay the search for matches.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cli {

struct SPlaneParams {
    int nLevel;      // zlib level: 0 stores the plane as it is
    int nStrategy;   // Z_DEFAULT_STRATEGY or Z_RLE
    bool operator==(const SPlaneParams&) const = default;
};

// The deflate level and strategy for the nBytes plane at p, where
// nLevel is the level asked for planes whose matches pay.
SPlaneParams PlaneParams(const uint8_t* p, std::size_t nBytes, int nLevel);

}  // namespace cli
