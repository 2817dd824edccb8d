// The number forms of the settings file, locale-independent.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace demo {

// The leading decimal number of text: blanks skipped (also between digits),
// an optional sign, a point as decimal separator, an optional exponent
// (e or d); text without a number reads as 0. No value when the number is
// too large for a double.
std::optional<double> ParseLeadingNumber(std::string_view text);

// The same number, but no value also when the text holds no number at all
// (an empty text, "NaN", "inf").
std::optional<double> FindLeadingNumber(std::string_view text);

// The whole text (blanks around it allowed) as one decimal number with an
// optional sign and exponent; no value when anything else is in it or the
// number is too large for a double.
std::optional<double> ParseStrictNumber(std::string_view text);

// Nearest whole number, halves to the even neighbour.
double RoundToWhole(double f);

// The scan rate's form: at least four integer digits, exactly two decimals
// (100 -> "0100.00", 12345.678 -> "12345.68"), rounded from the value's 15
// significant digits with halves away from zero (3.125 -> "0003.13");
// from 1e15 on with all its digits, so that it reads back.
std::string FormatRate(double f);

// The shortest decimal text that reads back to the same double (1.0 -> "1",
// 0.5 -> "0.5"); magnitudes below 1e-5 or from 1e15 on in exponent form
// ("1e-07", "2.5e+20").
std::string FormatShortestDouble(double f);

} // namespace demo
