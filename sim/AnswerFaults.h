// Picking the faults that hit a command's answer, and shaping the answer by
// them. Pure functions over bytes.
#pragma once

#include "OutQueue.h"
#include "SimConfig.h"

#include <cstdint>
#include <vector>

namespace sim {

struct SAnswer {
    std::vector<uint8_t> v;
    std::size_t nEcho = 0;   // echo bytes at the start (0 or 3)
    int nHeaderSum = -1;     // position of a header checksum, -1 for none
};

// The faults of vFaults that hit command bCmd; those meant for one command
// are taken out of vFaults. bAnswerable: the board answers this command.
std::vector<SAnswerFault> TakeAnswerFaults(std::vector<SAnswerFault>& vFaults, uint8_t bCmd, bool bAnswerable);

// CLOSE or RESET among the faults (the command is then not carried out).
EAfter ConnectionFault(const std::vector<SAnswerFault>& vHit);

// The status of an ECHO_STATUS fault that refuses the command; 0 for none.
uint8_t RefusingStatus(const std::vector<SAnswerFault>& vHit);

// Applies the byte faults to the answer; returns its delay in milliseconds.
uint32_t ShapeAnswer(const std::vector<SAnswerFault>& vHit, uint8_t bCmd, SAnswer& a);

}  // namespace sim
