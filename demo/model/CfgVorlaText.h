// What the network configuration dialog computes: its boxes from the board's
// self-test text, the input-range list, and the values a download sends.
#pragma once

#include "facts/RangeCodes.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace demo {

// The lines of the self-test text the dialog shows; a value is absent when
// its line is.
struct CfgVorlaText {
    std::optional<std::string> Mac, Ip, Mask, Gateway, DhcpTimeout;
    std::optional<double> FullScale; // the leading number of "A/D Full scale: " (0 when none)
};
CfgVorlaText ParseCfgVorlaText(std::string_view selfTestText);

// The input-range list: one entry per range choice, smallest first, and the
// range code choosing one stores.
constexpr int NUM_RANGE_ENTRIES = static_cast<int>(facts::RANGE_CHOICES.size());
extern const std::array<const char *, NUM_RANGE_ENTRIES> RANGE_ENTRIES;
uint8_t RangeCodeOfEntry(int index);
// The entry a board's full scale selects: "   5" for any value not in the list.
int RangeEntryOfFullScale(double fFullScale);

// An address box's text as the 32-bit number the board is sent, signed:
// 255.255.255.0 is -256. Absent unless the text (blanks aside) is four
// numbers 0..255 in the form the box's normalising gives, so that what is
// sent is what the operator sees ("xx.xx.xx.xx", "1.2.3", "300.1.1.1" are not).
std::optional<int32_t> AddressValue(std::string_view text);

// The DHCP timeout box as a byte: a whole number 0..255, blanks around it allowed.
std::optional<uint8_t> DhcpTimeoutValue(std::string_view text);

} // namespace demo
