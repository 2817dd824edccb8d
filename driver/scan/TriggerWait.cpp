/*
 * Consumes ring data scan by scan until one input bit changes in the chosen direction.
 * RunTriggerWait keeps its progress in STriggerState, so a wait can span several calls. Disarm
 * belongs before Arm, which leaves the scan count untouched.
 */
#include "scan/TriggerWait.h"

void STriggerState::Disarm()
{
    m_bTrigArmed = false;
    m_ulScansBeforeTrig = 0;
}

void STriggerState::Arm(uint8_t bInput, uint8_t bEdge)
{
    m_bTrigArmed = true;
    m_bTrigFirstSample = true;
    m_bTrigEdge = bEdge;
    m_bTrigMask = bInput > 7 ? 0 : static_cast<uint8_t>(1u << bInput);
}

namespace {

// True when this point ends the wait; every point but the first of the wait
// is compared with the one before it.
bool IsTriggerEdge(STriggerState& trig, uint8_t bDigIn)
{
    if (trig.m_bTrigFirstSample) {
        trig.m_bTrigFirstSample = false;
    } else if ((bDigIn ^ trig.m_bTrigLastDigIn) & trig.m_bTrigMask) {
        // With mask 0x04, going from 0x00 to 0x04 fires only when m_bTrigEdge is non-zero.
        const bool bNowHigh = (bDigIn & trig.m_bTrigMask) != 0;
        if (bNowHigh == (trig.m_bTrigEdge != 0)) return true;
    }
    // Carried across scans and calls, so a change between two scans still counts.
    trig.m_bTrigLastDigIn = bDigIn;
    return false;
}

}  // namespace

void RunTriggerWait(STriggerState& trig, CCircularBuffer& ring, uint32_t ulPointsPerScan, uint8_t& bRunningChkSum)
{
    if (!trig.m_bTrigArmed || ulPointsPerScan == 0 || ulPointsPerScan > TRIG_MAX_SCAN_POINTS) return;
    uint8_t scan[TRIG_MAX_SCAN_POINTS * POINT_BYTES];
    // Rounds down: 10 points at 4 per scan give 2 scans, leaving 2 points for a later call.
    const uint32_t ulScans = ring.TotalDataPoints() / ulPointsPerScan;
    for (uint32_t s = 0; s < ulScans; ++s) {
        ring.Peek(&ulPointsPerScan, scan);
        ++trig.m_ulScansBeforeTrig;
        for (uint32_t k = 0; k < ulPointsPerScan; ++k) {
            if (IsTriggerEdge(trig, scan[k * POINT_BYTES])) {
                trig.m_bTrigArmed = false;
                return;
            }
        }
        uint32_t ulTaken = ulPointsPerScan;
        if (!ring.Remove(&ulTaken, scan)) return;
        for (uint32_t k = 0; k < ulTaken; ++k) {
            const uint8_t* p = scan + k * POINT_BYTES;
            // The sum wraps modulo 256.
            bRunningChkSum = static_cast<uint8_t>(bRunningChkSum + p[0] + p[1] + p[2] + p[3]);
        }
    }
}
