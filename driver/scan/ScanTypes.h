// The kinds of scan type, as the export rules and the scan code tell them apart.
#pragma once

#include "ravix/ravix.h"

#include <cstdint>

inline bool IsExtendedType(uint8_t bType) { return bType == EXTENDED_SCAN || bType == EXTENDED_CALIB_SCAN; }
inline bool IsMultiChannelType(uint8_t bType)
{
    return bType == MULTI_CHANNEL_SCAN || bType == MULTI_CHANNEL_CALIB_SCAN;
}
