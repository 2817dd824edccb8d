// Triggered starts: the board streams from the start command on, and the
// driver discards whole scans until the chosen digital input shows the edge.
#pragma once

#include "scan/CircularBuffer.h"

#include <cstdint>

// Largest scan the wait examines at once (a delivery's worth of points).
constexpr uint32_t TRIG_MAX_SCAN_POINTS = 255;

struct STriggerState {
    bool m_bTrigArmed = false;
    bool m_bTrigFirstSample = false;  // the next point only records the input state
    uint8_t m_bTrigLastDigIn = 0;
    uint8_t m_bTrigEdge = 0;          // non-zero rising, 0 falling
    uint8_t m_bTrigMask = 0;          // 1 << input; 0 for inputs above 7 (never fires)
    uint32_t m_ulScansBeforeTrig = 0; // scans examined, the one with the edge included

    // Every scan start: not armed, no scans examined.
    void Disarm();
    // After a successful triggered start.
    void Arm(uint8_t bInput, uint8_t bEdge);
};

// Examines the whole scans of ulPointsPerScan points in the ring. The scan
// that holds the edge stays in the ring (it is the first one delivered) and
// disarms the trigger; scans before it are removed, their bytes 0..3 added
// to bRunningChkSum so the check values stay in step with the stream.
void RunTriggerWait(STriggerState& trig, CCircularBuffer& ring, uint32_t ulPointsPerScan, uint8_t& bRunningChkSum);
