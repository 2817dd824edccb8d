// Decoding of a delivery of scan points into the application's records:
// raw counts, digital inputs and the sticky check flags, then the volts and
// statistics of the scan type.
#pragma once

#include "ravix/ravix.h"
#include "scan/ScanStats.h"

#include <cstdint>

// Decodes ulLen bytes (ulLen / 5 points, at most MAX_DATA_POINTS; trailing
// bytes of an incomplete point are ignored) and runs the statistics.
void ProcessRcvdScanData(SSCAN_OBJ& obj, SSCAN_VOLTS_BUFF& volts, SStatsState& st, const uint8_t* pBytes,
                         uint32_t ulLen);
