// Scan-start arithmetic: packet size and the start command's data bytes.
#pragma once

#include <cstdint>

// Points per packet of a single-channel scan at fRate conversions per
// second: trunc((fRate + 0.5) * 0.01), its low 16 bits, limited to 1..10.
uint32_t SingleChannelPointsPerPacket(double fRate);

// Start command data: P * 5 (packet bytes) big-endian, then the channel or
// number of positions.
void BuildStartData(uint32_t ulPoints, uint8_t bChanOrCount, uint8_t out[3]);
