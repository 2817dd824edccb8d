// The check every decoded point goes through: bytes 0..3 join the running
// sum, whose low 6 bits must equal the status byte's check value; the
// status byte also carries the board's overflow (bit 6) and converter-fault
// (bit 7) reports. Errors only set the record's sticky flags.
#pragma once

#include "base/Trace.h"
#include "ravix/ravix.h"

#include <cstdint>

inline void CheckScanPoint(const uint8_t* pPoint, uint8_t& bRunningChkSum, SSCAN_OBJ& obj)
{
    bRunningChkSum = static_cast<uint8_t>(bRunningChkSum + pPoint[0] + pPoint[1] + pPoint[2] + pPoint[3]);
    const uint8_t bStatus = pPoint[4];
    if ((bRunningChkSum ^ bStatus) & 0x3F) {
        obj.bChkSumError = 1;
        TraceLevel(1, "---- CHECKSUM ERROR----------");
    }
    if (bStatus & 0x40) {
        obj.bBufferOverflow = 1;
        TraceLevel(1, "------- BUFFER OVERFLOW-------");
    }
    if (bStatus & 0x80) {
        obj.bADChipCorrupted = 1;
        TraceLevel(1, "-------- AD CHIP CORRUPTED-----");
    }
}
