/*
 * Turns the raw volts of extended scans into temperatures by cold-junction compensation and
 * piecewise-linear lookup. ThermoConvert cuts the scan buffer into scans and each scan into its
 * AD0 and AD1 parts. ThermoConvertChannel works out the cold junction first, then passes it with
 * the other sub-channels to ThermoConvertValue, which scales the volts and looks up the
 * temperature through TcTemperature. Values and extremes are overwritten in the caller's settings
 * record, so a scan must be converted just once: a second pass would take degrees for volts.
 */
#include "model/Thermocouple.h"

#include "model/SettingsFile.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace demo {
namespace {

constexpr double KELVIN_OFFSET = 273.0;

// One segment of a table: from emf b (10 uV units, cold junction included)
// the temperature rises from tb with the given slope.
struct Segment {
    double b;
    double tb;
    double slope;
};

// The span points into one of the constant arrays below, which live as long as the program, so a
// TcTable can be returned by value.
struct TcTable {
    double s; // first slope: below the first breakpoint T = u / s
    std::span<const Segment> segments;
    bool bReadsBelowZero = false; // slopes of its own below u = 0
};

// Breakpoints must rise in b, here and in the other tables, because Walk keeps the last one that
// is not above u.
constexpr Segment K_SEGMENTS[] = {{326, 80, 4.11},   {654, 160, 4.02},   {1137, 280, 4.2},
                                  {1935, 470, 4.26}, {2932, 704, 4.11},  {3614, 870, 3.94},
                                  {4276, 1038, 3.77}, {4811, 1180, 3.58}, {5241, 1300, 3.43}};
constexpr Segment J_SEGMENTS[] = {{411, 79, 5.527}, {2738, 500, 5.72}, {3367, 610, 6.05}, {3911, 700, 6.33}};
constexpr Segment E_SEGMENTS[] = {{366, 60, 6.72},    {836, 130, 7.223},  {1487, 220, 7.74},
                                  {2494, 350, 8.049}, {5633, 740, 7.785}, {6878, 900, 7.6}};
constexpr Segment T_SEGMENTS[] = {
    {202, 50, 4.53}, {474, 110, 4.968}, {822, 180, 5.425}, {1256, 260, 5.825}, {1780, 350, 6.15}};

std::optional<TcTable> TableOf(std::string_view type)
{
    // Refusing an empty text here also keeps type[0] within bounds.
    if (type.size() != 1)
        return std::nullopt;
    switch (std::toupper(static_cast<unsigned char>(type[0]))) {
    case 'K':
        return TcTable{4.07, K_SEGMENTS};
    case 'J':
        return TcTable{5.2, J_SEGMENTS};
    case 'E':
        return TcTable{6.1, E_SEGMENTS};
    case 'T':
        return TcTable{4.04, T_SEGMENTS, true};
    default:
        return std::nullopt;
    }
}

// For type K with u = 501.75 the segment starting at 326 applies: (501.75 - 326) / 4.11 + 80 is
// about 122.8 degrees.
double Walk(const TcTable &table, double u)
{
    // The highest breakpoint not above u; a value on a breakpoint belongs to
    // the segment that starts there.
    const Segment *pSegment = nullptr;
    for (const Segment &segment : table.segments) {
        if (segment.b <= u)
            pSegment = &segment;
    }
    // Below the first breakpoint the line runs through zero; a negative u of types K, J and E ends
    // here too.
    if (pSegment == nullptr)
        return u / table.s;
    return (u - pSegment->b) / pSegment->slope + pSegment->tb;
}

// Type T below 0 degrees.
double NegativeT(double u)
{
    // For example, u = -147.3 gives -35.3 / 3.53 - 30 = -40 degrees.
    if (u < -112)
        return (u + 112) / 3.53 - 30;
    return u / 3.74;
}

} // namespace

double TcTemperature(std::string_view type, double coldJunctionCelsius, double emf)
{
    const std::optional<TcTable> table = TableOf(type);
    if (!table)
        return 0.0;
    // The cold junction is added as emf, using the table's first slope: 25 degrees on type K add
    // 101.75, so an emf of 400 is looked up as 501.75.
    const double u = emf + coldJunctionCelsius * table->s;
    if (table->bReadsBelowZero && u < 0)
        return NegativeT(u);
    return Walk(*table, u);
}

bool IsUsableColdJunctionK(double k) { return std::isfinite(k) && k != 0.0; }

std::optional<double> ColdJunctionCelsius(double volts, double k)
{
    if (!IsUsableColdJunctionK(k))
        return std::nullopt;
    // With K = 0.01, 2.98 volts are 298 kelvin, which gives 25 degrees.
    return volts / k - KELVIN_OFFSET;
}

bool IsThermocoupleRange(int32_t exStart, int32_t exEnd) { return exStart == 0 && exEnd > 2; }

// channel is a copy, but its members are references, so new extremes land in the settings record.
double ThermoConvertValue(ThermoChannel channel, int sub, double coldJunctionCelsius, double volts, bool faren)
{
    if (sub < 0 || sub >= NUM_SUB_CHANS)
        return volts; // no settings for it
    const size_t n = static_cast<size_t>(sub);
    const double t = TcTemperature(channel.ThermType[n], coldJunctionCelsius, volts * channel.ThermG[n]);
    // A NaN temperature fails both comparisons and leaves the extremes as they were.
    if (channel.SubMin[n] > t)
        channel.SubMin[n] = t;
    if (t > channel.SubMax[n])
        channel.SubMax[n] = t;
    return faren ? t * 1.8 + 32 : t;
}

bool ThermoConvertChannel(std::span<double> values, int32_t exStart, int32_t exEnd, ThermoChannel channel,
                          bool faren)
{
    if (!IsThermocoupleRange(exStart, exEnd) || values.size() <= TC_COLD_JUNCTION_SUB)
        return false;
    const std::optional<double> coldJunction =
        ColdJunctionCelsius(values[TC_COLD_JUNCTION_SUB], channel.ThermK[TC_COLD_JUNCTION_SUB]);
    if (!coldJunction)
        return false;
    values[TC_COLD_JUNCTION_SUB] = *coldJunction;
    // With exEnd 20 and 18 values held, last is min(20, 15, 17) = 15.
    const int32_t last = std::min<int32_t>({exEnd, NUM_SUB_CHANS - 1, static_cast<int32_t>(values.size()) - 1});
    for (int32_t n = 1; n <= last; ++n) {
        if (n == TC_COLD_JUNCTION_SUB)
            continue;
        values[static_cast<size_t>(n)] =
            ThermoConvertValue(channel, n, *coldJunction, values[static_cast<size_t>(n)], faren);
    }
    return true;
}

void ThermoConvert(BoardSettings &settings)
{
    const int32_t perScan = settings.ExValuesPerScan;
    const int32_t ad0Count = settings.ExAD0Count;
    // A positive perScan keeps the division below valid, and ad0Count within 0..perScan keeps
    // first() and subspan() inside the scan.
    if (perScan <= 0 || ad0Count < 0 || ad0Count > perScan)
        return;
    const size_t scanSize = static_cast<size_t>(perScan);
    // Whole scans only: 100 values at 32 per scan hold 3, and the last 4 values are not touched.
    const size_t held = settings.ExScanValues.size() / scanSize;
    const size_t scans = std::min<size_t>(settings.ExScanCount, held);
    const bool faren = settings.Faren != 0;
    const ThermoChannel ad0{settings.AD0ThermK, settings.AD0ThermG, settings.AD0ThermType, settings.AD0SubMin,
                            settings.AD0SubMax};
    const ThermoChannel ad1{settings.AD1ThermK, settings.AD1ThermG, settings.AD1ThermType, settings.AD1SubMin,
                            settings.AD1SubMax};
    for (size_t i = 0; i < scans; ++i) {
        const std::span<double> scan(settings.ExScanValues.data() + i * scanSize, scanSize);
        const size_t ad0Values = static_cast<size_t>(ad0Count);
        // The results are ignored because the channels are independent: one that stays in volts
        // does not stop the other.
        ThermoConvertChannel(scan.first(ad0Values), settings.ExAD0Start, settings.ExAD0End, ad0, faren);
        ThermoConvertChannel(scan.subspan(ad0Values), settings.ExAD1Start, settings.ExAD1End, ad1, faren);
    }
}

std::optional<std::string> ThermoSettingError(int sub, std::string_view kText, std::string_view gText)
{
    const std::optional<double> k = ParseStrictNumber(kText);
    // Zero passes for the other sub-channels, as the conversion reads K at the cold junction
    // alone.
    if (!k || (sub == TC_COLD_JUNCTION_SUB && !IsUsableColdJunctionK(*k)))
        return "Enter a valid value for K";
    if (!ParseStrictNumber(gText))
        return "Enter a valid value for G";
    return std::nullopt;
}

} // namespace demo
