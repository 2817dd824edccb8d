// Thermocouple temperatures of extended scans: sub-channels 1, 2 and 4 up of
// AD0 and AD1 carry thermocouples, sub-channel 3 the cold-junction sensor,
// sub-channel 0 stays in volts. Everything here is arithmetic on numbers and
// on the slot's settings record.
#pragma once

#include "model/BoardSettings.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace demo {

constexpr int TC_COLD_JUNCTION_SUB = 3; // the sub-channel of the cold-junction sensor

// Degrees Celsius of a thermocouple from its emf in units of 10 uV, with the
// cold junction at coldJunctionCelsius. Piecewise-linear tables for types
// E, J, K and T (letter case ignored); any other type ("S" among them) is 0.
double TcTemperature(std::string_view type, double coldJunctionCelsius, double emf);

// A K factor turns the cold-junction sensor's volts into kelvin (volts / K);
// 0 or a value that is not a number cannot.
bool IsUsableColdJunctionK(double k);

// Degrees Celsius of the cold junction, or nothing when K is unusable.
std::optional<double> ColdJunctionCelsius(double volts, double k);

// A channel is wired for thermocouples when its selected range starts at
// sub-channel 0 and reaches the cold junction.
bool IsThermocoupleRange(int32_t exStart, int32_t exEnd);

// One channel's factors and extremes, as the settings record holds them.
struct ThermoChannel {
    const std::array<double, NUM_SUB_CHANS> &ThermK;
    const std::array<double, NUM_SUB_CHANS> &ThermG;
    const std::array<std::string, NUM_SUB_CHANS> &ThermType;
    std::array<double, NUM_SUB_CHANS> &SubMin; // degrees Celsius
    std::array<double, NUM_SUB_CHANS> &SubMax;
};

// Converts one thermocouple sub-channel's measured volts: the temperature
// in degrees Celsius feeds the sub-channel's extremes; the result is the
// value to show, in Fahrenheit when faren is set. A sub-channel outside
// 0..15 has no settings and keeps its volts.
double ThermoConvertValue(ThermoChannel channel, int sub, double coldJunctionCelsius, double volts, bool faren);

// Converts one channel's values of one scan in place: values[n] is
// sub-channel n, from 0 to exEnd (fewer when the scan holds fewer). The cold
// junction becomes degrees Celsius (never Fahrenheit), each thermocouple its
// temperature; sub-channel 0, and sub-channels above 15 that have no
// settings, stay in volts. Returns false, changing nothing, when the range is
// not wired for thermocouples or the cold-junction K is unusable (a K of 0
// read from the settings file leaves the channel in volts instead of
// dividing by zero).
bool ThermoConvertChannel(std::span<double> values, int32_t exStart, int32_t exEnd, ThermoChannel channel,
                          bool faren);

// Converts the ExScanCount scans held in the slot's ExScanValues in place,
// each of ExValuesPerScan values with the AD1 values from ExAD0Count on.
// Scans that ExScanValues does not hold in full are left alone.
void ThermoConvert(BoardSettings &settings);

// The check of the thermocouple settings dialog: the message to show, or
// nothing when the texts may be stored. Each text must be one number
// (ParseStrictNumber); a K of 0 is refused for the cold-junction
// sub-channel, where it would divide.
std::optional<std::string> ThermoSettingError(int sub, std::string_view kText, std::string_view gText);

} // namespace demo
