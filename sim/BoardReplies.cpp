/*
 * Builds the board's answers as raw bytes at the end of a caller's vector. Each Append function
 * notes the vector's size on entry, pushes its fields, then has Seal add the checksum over the
 * bytes from there on, so several answers can follow one another in one vector.
 */
#include "BoardReplies.h"

#include "driver/link/Frame.h"

namespace sim {

static void Seal(std::vector<uint8_t>& v, std::size_t nStart)
{
    v.push_back(frame::Sum8(v.data() + nStart, v.size() - nStart));
}

void AppendEcho(std::vector<uint8_t>& v, uint8_t bCmd, uint8_t bStatus)
{
    const std::size_t n = v.size();
    v.push_back(bCmd);
    v.push_back(bStatus);
    Seal(v, n);
}

static void Push24(std::vector<uint8_t>& v, uint32_t ul)
{
    // The top byte of the count is dropped; 0x800003 goes out as 80 00 03.
    v.push_back(static_cast<uint8_t>(ul >> 16));
    v.push_back(static_cast<uint8_t>(ul >> 8));
    v.push_back(static_cast<uint8_t>(ul));
}

void AppendConversion(std::vector<uint8_t>& v, uint32_t ulCount, uint8_t bDigIn)
{
    const std::size_t n = v.size();
    Push24(v, ulCount);
    v.push_back(bDigIn);
    Seal(v, n);
}

void AppendCalibration(std::vector<uint8_t>& v, uint32_t ulCount)
{
    const std::size_t n = v.size();
    Push24(v, ulCount);
    Seal(v, n);
}

void AppendRateReply(std::vector<uint8_t>& v, const SBoardRate& rate, uint8_t bRange,
                     const std::array<uint8_t, 3>& cfg, const uint8_t* pRateText6)
{
    const std::size_t n = v.size();
    v.push_back(static_cast<uint8_t>(rate.usDivider >> 8));
    v.push_back(static_cast<uint8_t>(rate.usDivider));
    v.push_back(rate.bMultiplier);
    v.push_back(0);
    v.push_back(bRange);
    v.insert(v.end(), cfg.begin(), cfg.end());
    // Six bytes must be readable here, and they must not lie in v, which may reallocate.
    v.insert(v.end(), pRateText6, pRateText6 + 6);
    Seal(v, n);
}

void AppendScanStart(std::vector<uint8_t>& v, uint32_t ulPacketBytes)
{
    const std::size_t n = v.size();
    v.push_back(static_cast<uint8_t>(ulPacketBytes >> 8));
    v.push_back(static_cast<uint8_t>(ulPacketBytes));
    Seal(v, n);
}

void AppendScanTimes(std::vector<uint8_t>& v, uint64_t ullStart, uint64_t ullStop)
{
    const std::size_t n = v.size();
    // Low byte first, unlike the divider and counts above; bits 48 and up are lost.
    for (int i = 0; i < 6; ++i) v.push_back(static_cast<uint8_t>(ullStart >> (8 * i)));
    for (int i = 0; i < 6; ++i) v.push_back(static_cast<uint8_t>(ullStop >> (8 * i)));
    Seal(v, n);
}

}  // namespace sim
