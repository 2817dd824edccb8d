#include "PointStream.h"

#include <cmath>

namespace sim {

const SSignal& SSignalSet::For(const SSource& src) const
{
    const uint8_t c = src.bInput & 7;
    if (c < 2 && src.cSub >= 0 && src.cSub < 16 && aSubSet[c][src.cSub]) return aSub[c][src.cSub];
    return aChannel[c];
}

void EncodePoint(uint8_t bDigIn, uint32_t ulCount, SPointFlags flags, uint8_t& bSum, uint8_t* pOut)
{
    pOut[0] = bDigIn;
    pOut[1] = static_cast<uint8_t>(ulCount >> 16);
    pOut[2] = static_cast<uint8_t>(ulCount >> 8);
    pOut[3] = static_cast<uint8_t>(ulCount);
    bSum = static_cast<uint8_t>(bSum + pOut[0] + pOut[1] + pOut[2] + pOut[3]);
    uint8_t bCheck = bSum & CHECK_MASK;
    if (flags.bBadCheck) bCheck = (bCheck + 1) & CHECK_MASK;
    pOut[4] = static_cast<uint8_t>(bCheck | (flags.bOverflow ? STATUS_OVERFLOW : 0) |
                                   (flags.bAdFault ? STATUS_AD_FAULT : 0));
}

std::vector<SSource> SingleChannelPositions(uint8_t bChannel)
{
    if (bChannel > 7) return {};
    return {SSource{bChannel, -1}};
}

std::vector<SSource> MultiChannelPositions(uint8_t bCmd, uint8_t bPositions)
{
    static constexpr uint8_t INPUTS[4] = {0, 1, 6, 7};
    std::vector<SSource> v;
    if (bCmd == 0x88) {
        if (bPositions < 1 || bPositions > 4) return v;
        for (uint8_t i = 0; i < bPositions; ++i) v.push_back({INPUTS[i], -1});
    } else if (bCmd == 0x89) {
        // The last position reads the offset channel 7.
        if (bPositions < 2 || bPositions > 4) return v;
        for (uint8_t i = 0; i + 1 < bPositions; ++i) v.push_back({INPUTS[i], -1});
        v.push_back({7, -1});
    }
    return v;
}

static bool AddMuxRange(uint8_t bInput, uint8_t bStart, uint8_t bEnd, std::vector<SSource>& v)
{
    if (bStart == 0xFF) return true;
    if (bStart > 15 || bEnd > 15 || bEnd < bStart) return false;
    for (int s = bStart; s <= bEnd; ++s) v.push_back({bInput, static_cast<int8_t>(s)});
    return true;
}

std::vector<SSource> ExtendedPositions(uint8_t bCmd, const uint8_t* pData)
{
    // The multiplexer-inverted flag (byte 6) tells the board how its
    // multiplexer is wired; the board compensates, so sub-channel n still
    // reads input n.
    std::vector<SSource> v;
    if (!AddMuxRange(0, pData[0], pData[1], v) || !AddMuxRange(1, pData[2], pData[3], v)) return {};
    const bool bCalib = bCmd == 0xA3;
    if (pData[4] || bCalib) v.push_back({6, -1});
    if (pData[5] || bCalib) v.push_back({7, -1});
    return v;
}

uint8_t DigInAt(uint8_t bInitial, const std::vector<SDigInChange>& vChanges, double tSec, double fRepeatSec)
{
    if (fRepeatSec > 0.0 && tSec >= fRepeatSec) tSec = std::fmod(tSec, fRepeatSec);
    uint8_t b = bInitial;
    double fLatest = -1.0;
    for (const SDigInChange& c : vChanges) {
        if (c.fAtSec <= tSec && c.fAtSec >= fLatest) {
            b = c.bValue;
            fLatest = c.fAtSec;
        }
    }
    return b;
}

void CStreamGenerator::Reset(uint64_t ullSeed)
{
    m_ullIndex = 0;
    m_bSum = 0;
    m_noise.Seed(ullSeed);
    for (auto& row : m_aRamp) row.fill(0);
}

uint64_t& CStreamGenerator::RampIndex(const SSource& src)
{
    const int nSub = src.cSub >= 0 && src.cSub < 16 ? src.cSub : 16;
    return m_aRamp[src.bInput & 7][nSub];
}

void CStreamGenerator::MakePoint(const SSignalSet& signals, const SSource& src, double tSec, uint8_t bDigIn,
                                 uint8_t bRange, const SStreamFaults& faults, bool bOverflow, uint8_t* pOut)
{
    uint64_t& k = RampIndex(src);
    const uint32_t ulCount = SignalCount(signals.For(src), tSec, k, bRange, m_noise);
    ++k;
    SPointFlags flags;
    flags.bBadCheck = faults.badCheck.Contains(m_ullIndex);
    flags.bOverflow = bOverflow || faults.overflowBit.Contains(m_ullIndex);
    flags.bAdFault = faults.adFaultBit.Contains(m_ullIndex);
    EncodePoint(bDigIn, ulCount, flags, m_bSum, pOut);
    ++m_ullIndex;
}

void CStreamGenerator::SkipPoint(const SSource& src)
{
    ++RampIndex(src);
    ++m_ullIndex;
}

}  // namespace sim
