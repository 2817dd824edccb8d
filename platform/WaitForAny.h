// Wait for the first of several waitables: event and socket descriptors that
// become readable.
#pragma once

#include "PlatformApi.h"

namespace plat {

enum : int {
    WAIT_MAX_OBJECTS = 256, // most descriptors one wait takes
    WAIT_TIMEOUT_RESULT = -1,
    WAIT_FAILED_RESULT = -2
};

// Waits up to nTimeoutMs (negative = no limit) until one of the nCount
// descriptors is readable. Returns the index of the first readable one, in
// array order, WAIT_TIMEOUT_RESULT, or WAIT_FAILED_RESULT (also for nCount
// outside 1..WAIT_MAX_OBJECTS).
PLATFORM_API int WaitForAny(const int* pFds, int nCount, int nTimeoutMs);

}  // namespace plat
