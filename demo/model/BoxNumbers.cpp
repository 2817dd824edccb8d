#include "model/BoxNumbers.h"

#include "model/SettingsNumbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace demo {

namespace {

// Bytes of the space character text starts with (UTF-8), 0 for none: the
// ASCII blanks and controls \t..\r, U+0085, and the Unicode space separators.
size_t SpaceLength(std::string_view text)
{
    if (text.empty())
        return 0;
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char c = byte(0);
    if (c == ' ' || (c >= '\t' && c <= '\r'))
        return 1;
    if (text.size() >= 2 && c == 0xC2 && (byte(1) == 0x85 || byte(1) == 0xA0))
        return 2;
    if (text.size() < 3)
        return 0;
    const unsigned c1 = byte(1), c2 = byte(2);
    const bool bSpace = (c == 0xE1 && c1 == 0x9A && c2 == 0x80) ||                         // U+1680
                        (c == 0xE2 && c1 == 0x80 && ((c2 >= 0x80 && c2 <= 0x8A) || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF)) ||
                        (c == 0xE2 && c1 == 0x81 && c2 == 0x9F) ||                         // U+205F
                        (c == 0xE3 && c1 == 0x80 && c2 == 0x80);                           // U+3000
    return bSpace ? 3 : 0;
}

std::string_view TrimSpaces(std::string_view text)
{
    while (const size_t n = SpaceLength(text))
        text.remove_prefix(n);
    for (bool bTrimmed = true; bTrimmed;) {
        bTrimmed = false;
        for (size_t n = 1; n <= 3 && n <= text.size(); ++n)
            if (SpaceLength(text.substr(text.size() - n)) == n) {
                text.remove_suffix(n);
                bTrimmed = true;
                break;
            }
    }
    return text;
}

// The sign a whole text starts with, taken off; true for '-'.
bool TakeSign(std::string_view &text)
{
    if (text.empty() || (text.front() != '+' && text.front() != '-'))
        return false;
    const bool bNegative = text.front() == '-';
    text.remove_prefix(1);
    return bNegative;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

std::optional<double> WholeTextNumber(std::string_view text)
{
    text = TrimSpaces(text);
    const bool bNegative = TakeSign(text);
    // After the sign a digit or the point; the reader takes no second sign.
    if (text.empty() || !(IsDigit(text.front()) || text.front() == '.'))
        return std::nullopt;
    double f = 0.0;
    const auto [pEnd, ec] = std::from_chars(text.data(), text.data() + text.size(), f);
    if (ec != std::errc() || pEnd != text.data() + text.size() || !std::isfinite(f))
        return std::nullopt;
    return bNegative ? -f : f;
}

std::optional<int> WholeTextInteger(std::string_view text)
{
    text = TrimSpaces(text);
    const bool bNegative = TakeSign(text);
    if (text.empty() || !IsDigit(text.front()))
        return std::nullopt;
    long long ll = 0;
    const auto [pEnd, ec] = std::from_chars(text.data(), text.data() + text.size(), ll);
    if (ec != std::errc() || pEnd != text.data() + text.size())
        return std::nullopt;
    if (bNegative)
        ll = -ll;
    if (ll < std::numeric_limits<int>::min() || ll > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(ll);
}

std::optional<uint8_t> WholeTextByte(std::string_view text)
{
    const std::optional<int> n = WholeTextInteger(text);
    if (!n || *n < 0 || *n > 255)
        return std::nullopt;
    return static_cast<uint8_t>(*n);
}

double LeadingNumber(std::string_view text) { return ParseLeadingNumber(text).value_or(0.0); }

int LeadingWholeNumber(std::string_view text)
{
    const double f = LeadingNumber(text);
    return std::isfinite(f) ? static_cast<int>(std::clamp(std::trunc(f), -1e9, 1e9)) : 0;
}

uint8_t LeadingLowByte(std::string_view text) { return static_cast<uint8_t>(LeadingWholeNumber(text) & 0xFF); }

uint8_t LeadingLimitedByte(std::string_view text)
{
    return static_cast<uint8_t>(std::clamp(RoundToWhole(LeadingNumber(text)), 0.0, 255.0));
}

} // namespace demo
