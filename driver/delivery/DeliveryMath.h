// Counts of the callback deliveries, from bytes and numbers only.
#pragma once

#include <cstdint>

// Points the "Callback" mode takes from a socket holding lBytes: whole
// points, whole scans of ulPerScan positions in a multi-channel scan, at
// most MAX_DATA_POINTS. 0 when nothing whole is there (or ulPerScan is 0).
uint32_t CallbackPointsToRead(long lBytes, bool bSingleChannel, uint32_t ulPerScan);
