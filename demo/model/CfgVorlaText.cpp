#include "model/CfgVorlaText.h"

#include "model/AddressText.h"
#include "model/SelfTestReport.h"

#include <algorithm>
#include <charconv>

namespace demo {

namespace {

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// The number a text starts with, after blanks; 0 when it starts with none.
double LeadingNumber(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() ? value : 0.0;
}

} // namespace

const std::array<const char *, NUM_RANGE_ENTRIES> RANGE_ENTRIES = {"0.045", "  0.1", "  0.2", "   1",
                                                                    "   2",   "   5",   "   7"};

CfgVorlaText ParseCfgVorlaText(std::string_view selfTestText)
{
    CfgVorlaText result;
    for (const std::string &line : TextLines(selfTestText)) {
        auto take = [&line](std::string_view key, std::optional<std::string> &field) {
            if (line.compare(0, key.size(), key) != 0)
                return false;
            field = line.substr(key.size());
            return true;
        };
        take("MAC code ", result.Mac);
        take("IP addr. ", result.Ip);
        take("Net mask. ", result.Mask);
        take("Gateway IP. ", result.Gateway);
        take("DHCP timeout. ", result.DhcpTimeout);
        std::optional<std::string> fullScale;
        if (take("A/D Full scale: ", fullScale))
            result.FullScale = LeadingNumber(*fullScale);
    }
    return result;
}

uint8_t RangeCodeOfEntry(int index)
{
    return index >= 0 && index < NUM_RANGE_ENTRIES ? facts::RANGE_CHOICES[index] : facts::DEFAULT_RANGE_CODE;
}

int RangeEntryOfFullScale(double fFullScale)
{
    // Found: RangeCodeOfFullScale gives one of the choices or their default.
    const auto &choices = facts::RANGE_CHOICES;
    return static_cast<int>(std::find(choices.begin(), choices.end(), facts::RangeCodeOfFullScale(fFullScale)) -
                            choices.begin());
}

std::optional<int32_t> AddressValue(std::string_view text)
{
    std::string packed;
    for (char c : text)
        if (c != ' ' && c != '\t')
            packed += c;
    if (packed.empty() || NormalizeIP(packed) != packed)
        return std::nullopt;
    double fValue = 0.0;
    std::string_view rest = packed;
    for (int part = 0; part < 4; ++part) {
        const size_t dot = rest.find('.');
        const std::string_view digits = rest.substr(0, dot);
        int n = -1;
        const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        if (ec != std::errc() || ptr != digits.data() + digits.size() || n < 0 || n > 255)
            return std::nullopt;
        fValue = fValue * 256.0 + n;
        rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    }
    // The board takes the four bytes; the number travels as a signed 32-bit value.
    if (fValue > 2147483647.0)
        fValue -= 4294967296.0;
    return static_cast<int32_t>(fValue);
}

std::optional<uint8_t> DhcpTimeoutValue(std::string_view text)
{
    text = Trimmed(text);
    if (text.empty() || text.size() > 3)
        return std::nullopt;
    int n = -1;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || ptr != text.data() + text.size() || n < 0 || n > 255)
        return std::nullopt;
    return static_cast<uint8_t>(n);
}

} // namespace demo
