#include "model/NumberFormat.h"

#include "facts/RangeCodes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace demo {
namespace {

constexpr int SIGNIFICANT_DIGITS = 15;

// Where a section's placeholders stand and how many digits they always show.
struct SectionLayout {
    int intPlaceholders = 0;
    int minIntDigits = 0; // from the leftmost integer '0' to the point
    int decimals = 0;     // placeholders after the point
    int minDecimals = 0;  // up to the rightmost decimal '0'
};

SectionLayout Analyse(std::string_view section)
{
    SectionLayout layout;
    bool bSeenPoint = false;
    int firstIntZero = -1;
    for (char ch : section) {
        if (ch == '.') {
            bSeenPoint = true;
        } else if (ch == '0' || ch == '#') {
            if (!bSeenPoint) {
                if (ch == '0' && firstIntZero < 0)
                    firstIntZero = layout.intPlaceholders;
                ++layout.intPlaceholders;
            } else {
                ++layout.decimals;
                if (ch == '0')
                    layout.minDecimals = layout.decimals;
            }
        }
    }
    if (firstIntZero >= 0)
        layout.minIntDigits = layout.intPlaceholders - firstIntZero;
    return layout;
}

// The magnitude rounded half away from zero at `decimals`, as the decimal
// digits of magnitude x 10^decimals (no leading zeros; "0" for zero).
std::string ScaledDigits(double magnitude, int decimals)
{
    // "d.dddddddddddddde+XX": the value's 15 significant digits.
    std::array<char, 40> buf{};
    std::snprintf(buf.data(), buf.size(), "%.*e", SIGNIFICANT_DIGITS - 1, magnitude);
    std::string digits;
    const char *p = buf.data();
    for (; *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9')
            digits += *p;
    }
    const int exponent = std::atoi(p + 1);

    // Digits from the first down to the place of the last shown decimal.
    const int keep = exponent + decimals + 1;
    std::string scaled;
    if (keep >= SIGNIFICANT_DIGITS) {
        scaled = digits + std::string(static_cast<size_t>(keep - SIGNIFICANT_DIGITS), '0');
    } else if (keep < 0) {
        scaled = "0";
    } else {
        scaled = digits.substr(0, static_cast<size_t>(keep));
        if (digits[static_cast<size_t>(keep)] >= '5') {
            int i = keep - 1;
            for (; i >= 0 && scaled[static_cast<size_t>(i)] == '9'; --i)
                scaled[static_cast<size_t>(i)] = '0';
            if (i >= 0)
                ++scaled[static_cast<size_t>(i)];
            else
                scaled.insert(scaled.begin(), '1');
        }
    }
    const size_t firstNonZero = scaled.find_first_not_of('0');
    return firstNonZero == std::string::npos ? std::string("0") : scaled.substr(firstNonZero);
}

bool IsZero(const std::string &scaled) { return scaled == "0"; }

// Lays the digits of `scaled` (magnitude x 10^decimals) into the section.
std::string Render(std::string_view section, const SectionLayout &layout, const std::string &scaled)
{
    const size_t decimals = static_cast<size_t>(layout.decimals);
    std::string padded = scaled;
    if (padded.size() < decimals + 1)
        padded.insert(0, decimals + 1 - padded.size(), '0');
    std::string intDigits = padded.substr(0, padded.size() - decimals);
    const std::string fracDigits = padded.substr(padded.size() - decimals);
    if (intDigits == "0")
        intDigits.clear(); // no significant integer digit
    if (intDigits.size() < static_cast<size_t>(layout.minIntDigits))
        intDigits.insert(0, static_cast<size_t>(layout.minIntDigits) - intDigits.size(), '0');

    const size_t lastNonZero = fracDigits.find_last_not_of('0');
    const int significantDecimals = lastNonZero == std::string::npos ? 0 : static_cast<int>(lastNonZero) + 1;
    const int shownDecimals = std::max(layout.minDecimals, significantDecimals);

    const int intCount = static_cast<int>(intDigits.size());
    std::string out;
    bool bSeenPoint = false;
    int intPlaceholder = 0;
    int fracPlaceholder = 0;
    for (char ch : section) {
        if (ch == '.') {
            if (bSeenPoint)
                continue; // only the first point counts
            bSeenPoint = true;
            if (layout.intPlaceholders == 0)
                out += intDigits; // no integer placeholder: digits before the point
            out += '.';
        } else if ((ch == '0' || ch == '#') && !bSeenPoint) {
            // Placeholders take the digits right-aligned; the first one also
            // takes every digit beyond the pattern's.
            if (intPlaceholder == 0 && intCount > layout.intPlaceholders)
                out.append(intDigits, 0, static_cast<size_t>(intCount - layout.intPlaceholders));
            const int fromRight = layout.intPlaceholders - 1 - intPlaceholder;
            if (fromRight < intCount)
                out += intDigits[static_cast<size_t>(intCount - 1 - fromRight)];
            ++intPlaceholder;
        } else if (ch == '0' || ch == '#') {
            if (fracPlaceholder < shownDecimals)
                out += fracDigits[static_cast<size_t>(fracPlaceholder)];
            ++fracPlaceholder;
        } else {
            out += ch;
        }
    }
    return out;
}

std::vector<std::string_view> SplitSections(std::string_view pattern)
{
    std::vector<std::string_view> sections;
    size_t start = 0;
    for (;;) {
        const size_t semi = pattern.find(';', start);
        sections.push_back(pattern.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start));
        if (semi == std::string_view::npos)
            break;
        start = semi + 1;
    }
    return sections;
}

} // namespace

std::string FormatNumber(std::string_view pattern, double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";

    const std::vector<std::string_view> sections = SplitSections(pattern);
    const std::string_view positive = sections[0];
    const bool bOwnNegative = sections.size() >= 2 && !sections[1].empty();
    const bool bOwnZero = sections.size() >= 3 && !sections[2].empty();
    const double magnitude = std::fabs(value);

    std::string_view section = positive;
    std::string prefix;
    if (std::signbit(value) && value != 0.0) {
        section = bOwnNegative ? sections[1] : positive;
        if (!bOwnNegative)
            prefix = "-";
    }
    SectionLayout layout = Analyse(section);
    std::string scaled = ScaledDigits(magnitude, layout.decimals);
    if (IsZero(scaled)) {
        // Zero, or rounded to zero: never shown with a minus sign.
        prefix.clear();
        section = bOwnZero ? sections[2] : positive;
        layout = Analyse(section);
        scaled = "0";
    }
    return prefix + Render(section, layout, scaled);
}

std::string_view VoltsPattern(uint8_t bADRange)
{
    // The last decimal shown is worth about one count of the range.
    const double fFullScale = facts::RangeOfCode(bADRange).fFullScale;
    if (fFullScale < 1.0)
        return " 0.00000000;-0.00000000";
    if (fFullScale < 5.0)
        return " 0.0000000;-0.0000000";
    return " 0.000000;-0.000000";
}

std::string FormatVolts(uint8_t bADRange, double fVolts) { return FormatNumber(VoltsPattern(bADRange), fVolts); }

} // namespace demo
