// The two rules by which the main window reads the numbers in its boxes.
//
// Whole text (the command buttons: rate, channel, digital output, average):
// the box holds one number and nothing else, blanks around it aside (any
// Unicode space); a decimal with an optional sign, point and exponent (e or
// E). Anything else, a number too large or too small for a double, and
// "inf" or "nan" read as none, so the command is not sent with a guess.
//
// Leading number (the scan start and the board's saved view): the number
// the text starts with, read as ParseLeadingNumber reads it (blanks skipped,
// also between digits; an exponent e or d); no number reads as 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace demo {

std::optional<double> WholeTextNumber(std::string_view text);
// A whole number with an optional sign, within int.
std::optional<int> WholeTextInteger(std::string_view text);
// A whole number 0..255: a channel.
std::optional<uint8_t> WholeTextByte(std::string_view text);

double LeadingNumber(std::string_view text);
// Truncated toward zero, limited to +-1e9.
int LeadingWholeNumber(std::string_view text);
// The low byte of LeadingWholeNumber: what the scan start sends.
uint8_t LeadingLowByte(std::string_view text);
// Rounded (halves to even) and limited to 0..255: what the view saves.
uint8_t LeadingLimitedByte(std::string_view text);

} // namespace demo
