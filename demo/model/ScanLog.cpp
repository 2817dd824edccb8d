#include "model/ScanLog.h"

#include "model/ExtScanRules.h"
#include "model/NumberFormat.h"

#include <algorithm>
#include <cstdio>

namespace demo {

namespace {

constexpr size_t MAX_POINTS = MAX_DATA_POINTS;
constexpr int LOG_TIME_WIDTH = 50;

std::string Padded(std::string text, size_t width)
{
    if (text.size() < width)
        text.append(width - text.size(), ' ');
    return text;
}

std::string TwoDigits(int value)
{
    char sz[16];
    std::snprintf(sz, sizeof sz, "%02d", value);
    return sz;
}

// A scan or point number: nine digits with leading zeros.
std::string ScanNumber(double value) { return FormatNumber("000000000", value); }

// The digital inputs end a line as a plain number is printed: a blank in the
// sign's place, then the digits.
std::string DigitalInputText(uint8_t bValue) { return " " + std::to_string(bValue); }

double VoltsAt(const SSCAN_VOLTS_BUFF &v, size_t row, size_t slot)
{
    return row < MAX_CHAN_ROWS && slot < MAX_POINTS ? v.fVolts[row][slot] : 0.0;
}

// Row of fVolts that position j of an n-position multi-channel scan fills.
size_t MultiChannelRow(int j, int n, bool bCal)
{
    if (bCal && j == n - 1)
        return 7;
    return static_cast<size_t>(j <= 1 ? j : j + 4);
}

const char *MultiChannelName(int j, int n, bool bCal)
{
    static const char *const names[] = {"AD0", "AD1", "AD6", "AD7"};
    if (bCal && j == n - 1)
        return "AD7";
    return j < 4 ? names[j] : "AD7";
}

std::string ColumnName(const ExtColumn &c)
{
    if (c.Input == 6 || c.Input == 7)
        return "AD" + std::to_string(c.Input);
    return "AD" + std::to_string(c.Input) + "_" + TwoDigits(c.Sub);
}

void AppendLine(std::string &out, const std::string &line)
{
    out += line;
    out += LOG_LINE_END;
}

void AppendSingleChannel(std::string &out, const SSCAN_OBJ &o, const SSCAN_VOLTS_BUFF &v)
{
    const size_t points = std::min<size_t>(o.ulRecvDataPoints, MAX_POINTS);
    const int64_t first = int64_t{o.ulScansCompleted} - int64_t{o.ulRecvDataPoints};
    for (size_t i = 0; i < points; ++i) {
        std::string line = ScanNumber(static_cast<double>(first + static_cast<int64_t>(i)));
        line += "  ";
        line += FormatVolts(o.bADRange, VoltsAt(v, o.bNumOfDataChan, i));
        line += "   ";
        line += DigitalInputText(o.bDigIn[i]);
        AppendLine(out, line);
    }
}

void AppendMultiChannel(std::string &out, const SSCAN_OBJ &o, const SSCAN_VOLTS_BUFF &v)
{
    const int n = o.bSelChanOrNumOfChan;
    const bool bCal = o.bScanType == MULTI_CHANNEL_CALIB_SCAN;
    const double points = static_cast<double>(std::min<size_t>(o.ulRecvDataPoints, MAX_POINTS));
    // Whole scans arrive in a delivery; k is kept as the quotient it is.
    const double k = n == 0 ? points : points / n;
    for (int i = 0; i <= k - 1; ++i) {
        std::string line = ScanNumber(static_cast<double>(o.ulScansCompleted) - k + i);
        line += "  ";
        for (int j = 0; j < n; ++j) {
            line += FormatVolts(o.bADRange, VoltsAt(v, MultiChannelRow(j, n, bCal), static_cast<size_t>(i)));
            line += "   ";
        }
        // The digital inputs of the scan's last point.
        const long lastPoint = static_cast<long>(n) * i + n - 1;
        line += DigitalInputText(lastPoint >= 0 && lastPoint < static_cast<long>(MAX_POINTS)
                                     ? o.bDigIn[static_cast<size_t>(lastPoint)]
                                     : 0);
        AppendLine(out, line);
    }
}

void AppendExtended(std::string &out, const SSCAN_OBJ &o, const BoardSettings &s)
{
    const size_t perScan = ExtendedColumns(s).size();
    const size_t values = std::min(s.ExScanValues.size(), s.ExScanDigIn.size());
    size_t v = 0;
    for (uint32_t i = 0; i < s.ExScanCount && v + perScan <= values; ++i) {
        std::string line = ScanNumber(static_cast<double>(int64_t{s.ExScansTotal} - s.ExScanCount + i + 1));
        line += "  ";
        for (size_t c = 0; c < perScan; ++c, ++v) {
            line += FormatVolts(o.bADRange, s.ExScanValues[v]);
            line += "   ";
        }
        line += DigitalInputText(v > 0 ? s.ExScanDigIn[v - 1] : 0);
        AppendLine(out, line);
    }
}

} // namespace

std::string ScanLogFileName(std::string_view ip, int month, int day, int year, int hour, int minute, int second)
{
    std::string name(ip);
    std::replace(name.begin(), name.end(), '.', '-');
    char sz[64];
    std::snprintf(sz, sizeof sz, "_%02d-%02d-%04d_%02d-%02d-%02d.txt", month, day, year, hour, minute, second);
    return name + sz;
}

int VoltsColumnWidth(uint8_t bADRange) { return static_cast<int>(FormatVolts(bADRange, 0.0).size()) + 3; }

std::vector<std::string> ScanLogHeadLines(const ScanLogHeadInput &input, const SSCAN_OBJ &o, const BoardSettings &s)
{
    const size_t w = static_cast<size_t>(VoltsColumnWidth(o.bADRange));
    std::vector<std::string> lines{"Running average :" + input.AvgText};
    std::string columns = "SCAN ####  ";
    if (o.bScanType == SINGLE_CHANNEL_SCAN) {
        lines.push_back("Scan Rate :" + FormatNumber("#.000", o.fRate));
        lines.push_back("Single channel scan " + input.ChanSelText);
        columns += Padded("AD" + std::to_string(o.bSelChanOrNumOfChan), w) + "Dig Inp";
        lines.push_back(columns);
        lines.push_back(std::string(35, '='));
    } else if (o.bScanType == MULTI_CHANNEL_SCAN || o.bScanType == MULTI_CHANNEL_CALIB_SCAN) {
        const bool bCal = o.bScanType == MULTI_CHANNEL_CALIB_SCAN;
        const int n = o.bSelChanOrNumOfChan;
        lines.push_back("Scan Rate :" + FormatNumber("#.000", o.fScanRate));
        lines.push_back((bCal ? "Multi channel scan with calibration applied" : "Multi channel scan ") +
                        input.ScanArgText);
        for (int j = 0; j < n; ++j)
            columns += Padded(MultiChannelName(j, n, bCal), w);
        lines.push_back(columns + "Dig Inp");
        lines.push_back(std::string(11 + static_cast<size_t>(n) * w + 10 + 1, '='));
    } else {
        lines.push_back("Scan Rate :" + FormatNumber("#.000", o.fScanRate));
        lines.push_back(o.bScanType == EXTENDED_SCAN ? "Extended channel scan mode"
                                                     : "Extended channel scan mode with calibration");
        size_t rule = 11;
        for (const ExtColumn &c : ExtendedColumns(s)) {
            columns += Padded(ColumnName(c), w);
            rule += c.Input == 6 ? 12 : w;
        }
        lines.push_back(columns + "Dig Inp");
        lines.push_back(std::string(rule + w + 1, '='));
    }
    return lines;
}

void AppendScanLogLines(std::string &out, const SSCAN_OBJ &o, const SSCAN_VOLTS_BUFF &v, const BoardSettings &s)
{
    if (o.bScanType == SINGLE_CHANNEL_SCAN)
        AppendSingleChannel(out, o, v);
    else if (o.bScanType == MULTI_CHANNEL_SCAN || o.bScanType == MULTI_CHANNEL_CALIB_SCAN)
        AppendMultiChannel(out, o, v);
    else
        AppendExtended(out, o, s);
}

std::vector<std::string> ScanLogEndLines(std::string_view startText, std::string_view stopText, double duration,
                                         bool padTo50)
{
    const size_t width = padTo50 ? LOG_TIME_WIDTH : 0;
    return {"Scan Started At :" + Padded(std::string(startText), width),
            "Scan Stopped At :" + Padded(std::string(stopText), width),
            "Scan Duration :" + FormatNumber("####0.000", duration) + " secs"};
}

} // namespace demo
