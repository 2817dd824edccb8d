// The record's bScanStopped byte is written by the driver's reading threads
// and read by the application's thread (and the other way round): every
// access in the driver goes through these, so the hand-over is well defined.
#pragma once

#include "ravix/ravix.h"

#include <atomic>

inline bool IsScanStopped(SSCAN_OBJ& obj)
{
    return std::atomic_ref<uint8_t>(obj.bScanStopped).load(std::memory_order_acquire) != 0;
}

inline void SetScanStopped(SSCAN_OBJ& obj, bool bStopped)
{
    std::atomic_ref<uint8_t>(obj.bScanStopped).store(bStopped ? 1 : 0, std::memory_order_release);
}
