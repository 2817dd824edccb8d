// The numbers of the command line, read from the text as typed: finite,
// whole where the option counts something, and within the option's range,
// each refusal saying in words what the option takes. Pure functions.
#pragma once

#include <string>

namespace cli {

struct SNumberRule {
    const char* pszOption;   // "--duration"
    const char* pszWhat;     // "a number of seconds"
    double fMin;
    double fMax;
    bool bAboveMin = false;   // the minimum itself is refused ("above 0")
    bool bWhole = false;      // whole numbers only (decimal, or hexadecimal with 0x)
    const char* pszHint = nullptr;   // appended to the range, e.g. "(e.g. 0x0F)"
};

// What the option takes: "a number of seconds above 0 and at most 1000000000".
std::string NumberRange(const SNumberRule& rule);
// True and the value; or false and a message such as
// "--duration must be a number of seconds above 0 and at most 1000000000, not -1".
bool ReadNumber(const std::string& str, const SNumberRule& rule, double& f, std::string& strError);
// The value as a plain decimal text that converts back to it exactly
// ("15" for 0x0F, no exponent for whole numbers).
std::string NumberText(double f, const SNumberRule& rule);

// The tool's number options.
inline constexpr SNumberRule PORT_RULE{"--port", "a TCP port", 1, 65535, false, true};
inline constexpr SNumberRule CHANNEL_RULE{"--chan", "a channel", 0, 7, false, true};
inline constexpr SNumberRule RATE_RULE{"--rate", "a number of conversions per second", 10, 1000};
inline constexpr SNumberRule READ_COUNT_RULE{"--count", "a whole number of readings", 1, 1e9, false, true};
inline constexpr SNumberRule READ_INTERVAL_RULE{"--interval", "a number of seconds", 0, 86400};
inline constexpr SNumberRule DIGOUT_RULE{"--digout", "a byte", 0, 255, false, true, "(e.g. 0x0F)"};
inline constexpr SNumberRule DHCP_RULE{"--dhcp", "a DHCP timeout in whole seconds", 0, 255, false, true};
inline constexpr SNumberRule MULTI_RULE{"--multi", "a number of positions", 1, 4, false, true};
inline constexpr SNumberRule AVG_RULE{"--avg", "a whole number of values", 0, 255, false, true};
// About 31 years, of seconds or of scans at the highest rate: a bound no
// real run meets, below which the arithmetic of times and counts is exact.
inline constexpr SNumberRule DURATION_RULE{"--duration", "a number of seconds", 0, 1e9, true};
inline constexpr SNumberRule SCANS_RULE{"--scans", "a whole number of scans", 1, 1e12, false, true};

}  // namespace cli
