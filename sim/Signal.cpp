#include "Signal.h"

#include <cmath>
#include <numbers>

namespace sim {

double RangeVoltsPerCount(uint8_t bCode)
{
    switch (bCode) {
    case 2: return 5.9604645e-7 * 0.2;
    case 3: return 0.1 / 8388608.0;
    case 4: return 0.2 / 8388608.0;
    case 5: return 0.045 / 8388608.0;
    case 6: return 8.3446503e-7;
    case 7: return 2.0 / 8388608.0;
    default: return 5.9604645e-7;
    }
}

const char* RangeFullScaleText(uint8_t bCode)
{
    switch (bCode) {
    case 2: return "1.0";
    case 3: return "0.1";
    case 4: return "0.2";
    case 5: return "0.045";
    case 6: return "7.0";
    case 7: return "2.0";
    default: return "5.0";
    }
}

void CNoise::Seed(uint64_t ullSeed)
{
    m_ullState = ullSeed;
    m_bHaveSpare = false;
}

uint64_t CNoise::NextBits()
{
    uint64_t z = (m_ullState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double CNoise::NextUnit()
{
    return (static_cast<double>(NextBits() >> 11) + 1.0) * (1.0 / 9007199254740992.0);
}

double CNoise::Next()
{
    if (m_bHaveSpare) {
        m_bHaveSpare = false;
        return m_fSpare;
    }
    const double r = std::sqrt(-2.0 * std::log(NextUnit()));
    const double a = 2.0 * std::numbers::pi * NextUnit();
    m_fSpare = r * std::sin(a);
    m_bHaveSpare = true;
    return r * std::cos(a);
}

static uint32_t Clip(double fCount)
{
    if (!(fCount > 0.0)) return 0;   // also NaN
    if (fCount >= static_cast<double>(MAX_COUNT)) return MAX_COUNT;
    return static_cast<uint32_t>(fCount);
}

uint32_t SignalCount(const SSignal& sig, double tSec, uint64_t k, uint8_t bRange, CNoise& noise)
{
    switch (sig.eMode) {
    case ESignalMode::RAMP:
        return static_cast<uint32_t>(sig.ulRampStart + k * static_cast<uint64_t>(static_cast<int64_t>(sig.lRampStep))) &
               MAX_COUNT;
    case ESignalMode::COUNTS: {
        double f = static_cast<double>(sig.ulRawCount & MAX_COUNT);
        if (sig.fNoiseCounts != 0.0) f += std::round(noise.Next() * sig.fNoiseCounts);
        return Clip(f);
    }
    case ESignalMode::VOLTS:
    default: {
        double fVolts = sig.fDcVolts;
        if (sig.fSineVolts != 0.0) fVolts += sig.fSineVolts * std::sin(2.0 * std::numbers::pi * sig.fSineHz * tSec);
        double f = static_cast<double>(MID_SCALE) + std::round(fVolts / RangeVoltsPerCount(bRange));
        if (sig.fNoiseCounts != 0.0) f += std::round(noise.Next() * sig.fNoiseCounts);
        return Clip(f);
    }
    }
}

}  // namespace sim
