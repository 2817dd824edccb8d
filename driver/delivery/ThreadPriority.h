// The priority levels of Pub_SetThreadPriority.
#pragma once

#include "platform/Thread.h"

#include <cstdint>

// Levels 0..5: idle, lowest, below normal, normal, above normal, highest;
// 6 and above: highest for the event thread, idle for the poll thread.
plat::EThreadPriority PriorityOfLevel(uint8_t bLevel, bool bEventThread);
