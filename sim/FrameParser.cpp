#include "FrameParser.h"

#include "driver/link/Frame.h"

namespace sim {

SFrameParse ParseCommandFrame(const uint8_t* p, std::size_t n)
{
    SFrameParse r;
    if (n < 2) return r;
    const std::size_t nLen = p[1];
    if (nLen < 3) {
        // No frame is shorter than command, length and checksum; the board
        // drops the two bytes and looks for a command in what follows.
        r.eResult = EFrameParse::BAD_LENGTH;
        r.nBytes = 2;
        return r;
    }
    if (n < nLen) return r;
    r.nBytes = nLen;
    r.eResult = frame::Sum8(p, nLen - 1) == p[nLen - 1] ? EFrameParse::FRAME : EFrameParse::BAD_CHECKSUM;
    return r;
}

}  // namespace sim
