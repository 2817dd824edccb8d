// The scan stream as the board produces it: which input each point reads,
// the 5-byte point with its running check value, and the generator that
// walks a scan's positions point by point.
#pragma once

#include "Signal.h"
#include "SimConfig.h"

#include <array>
#include <cstdint>
#include <vector>

namespace sim {

constexpr std::size_t POINT_BYTES = 5;
constexpr uint8_t STATUS_OVERFLOW = 0x40;
constexpr uint8_t STATUS_AD_FAULT = 0x80;
constexpr uint8_t CHECK_MASK = 0x3F;

// An input the converter reads: channel 0..7, and for AD0 / AD1 in an
// extended scan the multiplexer's sub-channel (-1 = none).
struct SSource {
    uint8_t bInput = 0;
    int8_t cSub = -1;
};

// Signal models of every input.
struct SSignalSet {
    std::array<SSignal, 8> aChannel{};
    std::array<std::array<SSignal, 16>, 2> aSub{};
    std::array<std::array<bool, 16>, 2> aSubSet{};   // false: the sub-channel reads its channel's model

    const SSignal& For(const SSource& src) const;
};

struct SPointFlags {
    bool bBadCheck = false;
    bool bOverflow = false;
    bool bAdFault = false;
};

// Writes one point into pOut: digital inputs, 24-bit count big-endian, status.
// bSum is the board's running sum of bytes 0..3 of every point it has sent;
// the point is added to it first, and its low 6 bits are the check value.
void EncodePoint(uint8_t bDigIn, uint32_t ulCount, SPointFlags flags, uint8_t& bSum, uint8_t* pOut);

// Positions of one scan of each kind (empty when the arguments are not valid).
std::vector<SSource> SingleChannelPositions(uint8_t bChannel);
std::vector<SSource> MultiChannelPositions(uint8_t bCmd, uint8_t bPositions);   // 0x88, 0x89
// 7 data bytes of 0xA2 / 0xA3: AD0 start (0xFF none), AD0 end, AD1 start, AD1 end,
// AD6, AD7, multiplexer inverted. A calibration scan always reads AD6 and AD7.
std::vector<SSource> ExtendedPositions(uint8_t bCmd, const uint8_t* pData);

// Digital inputs at tSec after the scan start; with fRepeatSec above 0 the
// schedule starts again every fRepeatSec seconds.
uint8_t DigInAt(uint8_t bInitial, const std::vector<SDigInChange>& vChanges, double tSec, double fRepeatSec = 0.0);

class CStreamGenerator {
public:
    void Reset(uint64_t ullSeed);
    // Produces point Index() from src, converted at tSec, and advances.
    void MakePoint(const SSignalSet& signals, const SSource& src, double tSec, uint8_t bDigIn, uint8_t bRange,
                   const SStreamFaults& faults, bool bOverflow, uint8_t* pOut);
    // Skips point Index() (converted but lost): the ramp still advances.
    void SkipPoint(const SSource& src);
    uint64_t Index() const { return m_ullIndex; }
    uint8_t RunningSum() const { return m_bSum; }

private:
    uint64_t& RampIndex(const SSource& src);

    uint64_t m_ullIndex = 0;
    uint8_t m_bSum = 0;
    CNoise m_noise;
    std::array<std::array<uint64_t, 17>, 8> m_aRamp{};
};

}  // namespace sim
