// The number patterns of the program's displays and logs ("##0.0",
// " 0.000000;-0.000000", "000000000", ...), the way its original platform
// formats them, independent of the locale.
//
// Pattern language:
//   0   a digit that is always shown (leading and trailing zeros included)
//   #   a digit shown only when significant
//   .   the decimal point; always '.', whatever the locale; only the first
//       one counts, later ones are dropped
//   ;   separates sections: positive and zero ; negative ; zero
//   any other character is copied where it stands (blanks, '+', '-', letters)
// With one section a negative value gets a leading '-'; a negative section
// supplies its own sign characters and no '-' is added. The value is rounded
// half away from zero at the pattern's decimals, from its 15 significant
// decimal digits (so 2.675 shows as 2.68, as the platform shows it). A value
// that rounds to zero is zero: it takes the positive section (or the zero
// section when there is one) and never shows a minus sign. Integer digits
// beyond the pattern's placeholders are all shown ("#.000" of 12.3456 is
// "12.346"; of 0.5 it is ".500"). A decimal point in the pattern is always
// shown, also when no decimal digit follows ("#.##" of 1 is "1."). A section
// without digit placeholders shows only its characters. Values that are not
// finite, which no board reading should give, show as "NaN", "Infinity" and
// "-Infinity".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace demo {

std::string FormatNumber(std::string_view pattern, double value);

// The volts pattern of a board by its input-range code's full scale: eight
// decimals below 1 V (0.045, 0.1, 0.2 V), seven below 5 V (1 and 2 V), six
// for the others. Positive values keep a blank where
// negative ones show their minus, so columns line up.
std::string_view VoltsPattern(uint8_t bADRange);
std::string FormatVolts(uint8_t bADRange, double fVolts);

} // namespace demo
