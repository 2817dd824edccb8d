// The analog front end: what count a signal model gives at a moment, and the
// board's seeded noise source.
#pragma once

#include "SimConfig.h"

#include <cstdint>

namespace sim {

constexpr uint32_t MID_SCALE = 0x800000;
constexpr uint32_t MAX_COUNT = 0xFFFFFF;

// Volts per count of input-range code 0..7 (codes above 7 read as +-5 V).
double RangeVoltsPerCount(uint8_t bCode);

// Full scale in volts of an input-range code, as the self-test prints it.
const char* RangeFullScaleText(uint8_t bCode);

// Gaussian noise of unit deviation from a 64-bit seed (splitmix64 and
// Box-Muller): the same seed gives the same sequence on every machine.
class CNoise {
public:
    explicit CNoise(uint64_t ullSeed = 1) { Seed(ullSeed); }
    void Seed(uint64_t ullSeed);
    double Next();

private:
    uint64_t NextBits();
    double NextUnit();   // (0, 1]

    uint64_t m_ullState = 0;
    double m_fSpare = 0.0;
    bool m_bHaveSpare = false;
};

// Count of sig at tSec after the scan start for the k-th point of this input;
// clipped to 0 .. 0xFFFFFF like a converter at its limits. Noise is drawn only
// when the model has some.
uint32_t SignalCount(const SSignal& sig, double tSec, uint64_t k, uint8_t bRange, CNoise& noise);

}  // namespace sim
