// Cutting the driver's byte stream into command frames, as the board reads it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sim {

enum class EFrameParse {
    NEED_MORE,      // not a whole frame yet
    FRAME,          // a frame of nBytes with a good checksum
    BAD_CHECKSUM,   // a frame of nBytes whose checksum is wrong
    BAD_LENGTH      // the length byte is below 3: the two bytes are dropped
};

struct SFrameParse {
    EFrameParse eResult = EFrameParse::NEED_MORE;
    std::size_t nBytes = 0;   // bytes the frame (or the bad header) takes
};

SFrameParse ParseCommandFrame(const uint8_t* p, std::size_t n);

}  // namespace sim
