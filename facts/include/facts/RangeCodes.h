// The board's input ranges: the code a scan's records carry (bADRange), the
// full scale the board's self-test text reports for it, and the volts one
// count of its 24-bit offset-binary reading is worth. The driver converts
// with these, the command-line tool and the program name and choose ranges
// with them, and the Python package's copy is checked against them.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

namespace facts {

constexpr int32_t MID_SCALE_COUNT = 8388608; // 0x800000, the count of 0 V

struct SRangeCode {
    uint8_t bCode;
    double fFullScale;     // volts either side of 0
    double fVoltsPerCount;
};

// Indexed by code. Codes 0, 1, 2 and 6 scale by these decimal literals, not
// by full scale / 2^23: volts already recorded were converted with them.
constexpr std::array<SRangeCode, 8> RANGE_CODES = {{
    {0, 5.0, 5.9604645e-7},
    {1, 5.0, 5.9604645e-7},
    {2, 1.0, 5.9604645e-7 * 0.2},
    {3, 0.1, 0.1 / 8388608.0},
    {4, 0.2, 0.2 / 8388608.0},
    {5, 0.045, 0.045 / 8388608.0},
    {6, 7.0, 8.3446503e-7},
    {7, 2.0, 2.0 / 8388608.0},
}};

// The code a board is given, and the records take, when its range is not
// known: +-5 V. Code 0 is the same range; the board reports 1.
constexpr uint8_t DEFAULT_RANGE_CODE = 1;

// The ranges one can choose, smallest full scale first, one code each.
constexpr std::array<uint8_t, 7> RANGE_CHOICES = {5, 3, 4, 2, 7, 1, 6};
static_assert(std::find(RANGE_CHOICES.begin(), RANGE_CHOICES.end(), DEFAULT_RANGE_CODE) != RANGE_CHOICES.end());

// The range of a code; codes above 7 scale as code 0.
constexpr const SRangeCode &RangeOfCode(uint8_t bCode)
{
    return bCode < RANGE_CODES.size() ? RANGE_CODES[bCode] : RANGE_CODES[0];
}

constexpr double VoltsPerCount(uint8_t bCode) { return RangeOfCode(bCode).fVoltsPerCount; }

// The code of a full scale in volts, as the self-test text reports it
// (within 1e-9 V); DEFAULT_RANGE_CODE for any other value.
uint8_t RangeCodeOfFullScale(double fVolts);

} // namespace facts
