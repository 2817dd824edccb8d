// The board's fixed-length answers, each ending in the mod-256 sum of the
// bytes before it. Each function appends to v.
#pragma once

#include "BoardRate.h"

#include <array>
#include <cstdint>
#include <vector>

namespace sim {

void AppendEcho(std::vector<uint8_t>& v, uint8_t bCmd, uint8_t bStatus);
// 0x81: count (24 bits, big-endian), digital inputs; 5 bytes.
void AppendConversion(std::vector<uint8_t>& v, uint32_t ulCount, uint8_t bDigIn);
// 0x82 / 0x83: count; 4 bytes.
void AppendCalibration(std::vector<uint8_t>& v, uint32_t ulCount);
// 0x8C, 15 bytes: divider (big-endian), multiplier, 0, input range, three
// configuration bytes, the six bytes of rate text the board took, checksum.
void AppendRateReply(std::vector<uint8_t>& v, const SBoardRate& rate, uint8_t bRange,
                     const std::array<uint8_t, 3>& cfg, const uint8_t* pRateText6);
// Scan start: packet size in bytes (big-endian); 3 bytes.
void AppendScanStart(std::vector<uint8_t>& v, uint32_t ulPacketBytes);
// 0xA4, 13 bytes: start and stop counters, 48-bit little-endian each.
void AppendScanTimes(std::vector<uint8_t>& v, uint64_t ullStart, uint64_t ullStop);

}  // namespace sim
