// Reading numbers as people type them (blanks between digits, any number
// of digits) and writing them in the file's forms.
#include "model/SettingsNumbers.h"

#include "model/SettingsText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace demo {
namespace {

using settings::IsBlank;
using settings::IsDigit;
using settings::Trim;

struct SNumberScan {
    bool bDigits = false;   // a digit was seen: there is a number
    bool bOverflow = false; // too large for a double
    double f = 0.0;
    std::size_t nUsed = 0; // characters taken, blanks after the number included
};

// Enough significant digits to round any double correctly; the digits
// after them only matter as "some were not zero".
constexpr std::size_t MAX_SIGNIFICANT_DIGITS = 780;
constexpr long long EXPONENT_CAP = 1000000000; // far beyond any double

SNumberScan ScanNumber(std::string_view text, bool bSkipBlanks)
{
    SNumberScan scan;
    std::size_t i = 0;
    const auto skipBlanks = [&] {
        while (bSkipBlanks && i < text.size() && IsBlank(text[i])) ++i;
    };
    skipBlanks();
    bool bNegative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        bNegative = text[i] == '-';
        ++i;
    }
    // The value is szDigits * 10^llExp10, szDigits without leading zeros.
    std::string szDigits;
    long long llExp10 = 0;
    bool bDropped = false; // a non-zero digit past MAX_SIGNIFICANT_DIGITS
    const auto takeDigit = [&](char c, bool bFraction) {
        scan.bDigits = true;
        if (szDigits.empty() && c == '0') {
            if (bFraction) --llExp10;
            return;
        }
        if (szDigits.size() < MAX_SIGNIFICANT_DIGITS) {
            szDigits += c;
            if (bFraction) --llExp10;
        } else {
            bDropped |= c != '0';
            if (!bFraction) ++llExp10;
        }
    };
    for (skipBlanks(); i < text.size() && IsDigit(text[i]); skipBlanks()) takeDigit(text[i++], false);
    if (i < text.size() && text[i] == '.') {
        ++i;
        for (skipBlanks(); i < text.size() && IsDigit(text[i]); skipBlanks()) takeDigit(text[i++], true);
    }
    if (!scan.bDigits) return scan;
    // An exponent counts only with at least one digit: "1e" is 1.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
        std::size_t j = i + 1;
        const auto skipBlanksJ = [&] {
            while (bSkipBlanks && j < text.size() && IsBlank(text[j])) ++j;
        };
        skipBlanksJ();
        bool bExpNegative = false;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            bExpNegative = text[j] == '-';
            ++j;
        }
        long long llExp = 0;
        bool bExpDigits = false;
        for (skipBlanksJ(); j < text.size() && IsDigit(text[j]); skipBlanksJ()) {
            bExpDigits = true;
            if (llExp < EXPONENT_CAP) llExp = llExp * 10 + (text[j] - '0');
            ++j;
        }
        if (bExpDigits) {
            llExp10 += bExpNegative ? -llExp : llExp;
            i = j;
        }
    }
    scan.nUsed = i;
    if (szDigits.empty()) {
        scan.f = bNegative ? -0.0 : 0.0;
        return scan;
    }
    if (bDropped) {
        // A last digit 1 below every kept one rounds like the digits dropped.
        szDigits += '1';
        --llExp10;
    }
    // The number lies in [10^(llMagnitude-1), 10^llMagnitude).
    const long long llMagnitude = llExp10 + static_cast<long long>(szDigits.size());
    double f = 0.0;
    if (llMagnitude > 310) {
        scan.bOverflow = true;
        return scan;
    }
    if (llMagnitude >= -330) {
        szDigits += 'e';
        char exp[24];
        const auto [pEnd, ec] = std::to_chars(exp, exp + sizeof exp, llExp10);
        (void)ec; // 24 characters hold every long long
        szDigits.append(exp, pEnd);
        const auto result = std::from_chars(szDigits.data(), szDigits.data() + szDigits.size(), f);
        if (result.ec == std::errc::result_out_of_range) {
            if (llMagnitude > 0) {
                scan.bOverflow = true;
                return scan;
            }
            f = 0.0; // below the smallest double
        }
    }
    scan.f = bNegative ? -f : f;
    return scan;
}

} // namespace

std::optional<double> ParseLeadingNumber(std::string_view text)
{
    const SNumberScan scan = ScanNumber(text, true);
    if (scan.bOverflow) return std::nullopt;
    return scan.bDigits ? scan.f : 0.0;
}

std::optional<double> FindLeadingNumber(std::string_view text)
{
    const SNumberScan scan = ScanNumber(text, true);
    if (scan.bOverflow || !scan.bDigits) return std::nullopt;
    return scan.f;
}

std::optional<double> ParseStrictNumber(std::string_view text)
{
    text = Trim(text);
    const SNumberScan scan = ScanNumber(text, false);
    if (!scan.bDigits || scan.bOverflow || scan.nUsed != text.size()) return std::nullopt;
    return scan.f;
}

double RoundToWhole(double f)
{
    const double fFloor = std::floor(f);
    const double fRest = f - fFloor;
    if (fRest > 0.5) return fFloor + 1.0;
    if (fRest < 0.5) return fFloor;
    return std::fmod(fFloor, 2.0) == 0.0 ? fFloor : fFloor + 1.0;
}

std::string FormatRate(double f)
{
    if (!std::isfinite(f)) f = 0.0;
    if (std::fabs(f) >= 1e15) {
        // No decimals to round: every digit, so that the text reads back
        // (15 digits of the largest doubles would read as too large).
        char buf[400];
        const auto [pEnd, ec] = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::fixed, 2);
        (void)ec;
        return std::string(buf, pEnd);
    }
    // Rounded like the program's other number patterns: from the value's 15
    // significant digits, halves away from zero, so 3.125 is 0003.13.
    char buf[32];
    const auto [pEnd, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(f), std::chars_format::scientific, 14);
    (void)ec; // "d.dddddddddddddde+ddd" fits
    const std::string_view text(buf, static_cast<std::size_t>(pEnd - buf));
    const std::size_t nE = text.find('e');
    std::string szDigits; // the 15 digits of d.ddd...
    for (char c : text.substr(0, nE))
        if (IsDigit(c)) szDigits += c;
    int nExp = 0;
    std::from_chars(text.data() + nE + (text[nE + 1] == '+' ? 2 : 1), text.data() + text.size(), nExp);
    // The value times 100 as whole digits: those down to the hundredths.
    const int nKeep = nExp + 3;
    std::string szHundredths;
    if (nKeep > 0) {
        szHundredths = szDigits.substr(0, std::min<std::size_t>(static_cast<std::size_t>(nKeep), szDigits.size()));
        szHundredths.append(static_cast<std::size_t>(nKeep) - szHundredths.size(), '0');
    }
    const bool bRoundUp = nKeep >= 0 && static_cast<std::size_t>(nKeep) < szDigits.size() &&
                          szDigits[static_cast<std::size_t>(nKeep)] >= '5';
    if (bRoundUp) {
        std::size_t i = szHundredths.size();
        while (i > 0 && szHundredths[i - 1] == '9') szHundredths[--i] = '0';
        if (i == 0) szHundredths.insert(szHundredths.begin(), '1');
        else ++szHundredths[i - 1];
    }
    const std::size_t nFirst = szHundredths.find_first_not_of('0');
    const bool bZero = nFirst == std::string::npos;
    szHundredths.erase(0, bZero ? szHundredths.size() : nFirst);
    if (szHundredths.size() < 6) szHundredths.insert(0, 6 - szHundredths.size(), '0');
    szHundredths.insert(szHundredths.size() - 2, 1, '.');
    return f < 0.0 && !bZero ? "-" + szHundredths : szHundredths;
}

std::string FormatShortestDouble(double f)
{
    if (!std::isfinite(f) || f == 0.0) return "0";
    const double fMagnitude = std::fabs(f);
    const auto format = fMagnitude < 1e-5 || fMagnitude >= 1e15 ? std::chars_format::scientific
                                                                 : std::chars_format::fixed;
    char buf[400];
    const auto [pEnd, ec] = std::to_chars(buf, buf + sizeof buf, f, format);
    (void)ec;
    return std::string(buf, pEnd);
}

} // namespace demo
