// Counts to volts: the 24-bit count is offset binary (0x800000 = 0 V), scaled
// by the factor of the input-range code.
#pragma once

#include "facts/RangeCodes.h"

#include <cstdint>

constexpr int32_t MID_SCALE_COUNT = facts::MID_SCALE_COUNT;

// Volts per count of an input-range code (codes above 7 scale as code 0).
double RangeFactor(uint8_t bADRange);
// Writes its level-3 trace line, as every conversion of the driver does.
double Count2Volt(int32_t lCount, uint8_t bADRange);
