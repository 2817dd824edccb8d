// The scan log file's text: its name, head, data lines and end lines, each
// line ended by CR LF, computed from the scan records and the slot's
// settings alone. Writing the text to a file is ScanLogFile.h's business.
#pragma once

#include "model/BoardSettings.h"

#include <ravix/ravix.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace demo {

inline constexpr const char *LOG_LINE_END = "\r\n";

// "10.0.0.5" started on 29 January 2008 at 14:05:33 logs to
// "10-0-0-5_01-29-2008_14-05-33.txt".
std::string ScanLogFileName(std::string_view ip, int month, int day, int year, int hour, int minute, int second);

// Width of a volts column: the board's volts text of 0 plus three blanks
// (12 for the six-decimal form).
int VoltsColumnWidth(uint8_t bADRange);

// What the head of a log shows besides the scan records: the texts of the
// main window's boxes as they stood at the start.
struct ScanLogHeadInput {
    std::string AvgText;     // ComboAvg
    std::string ChanSelText; // ChanSel
    std::string ScanArgText; // ComboScanArg
};

// The head: averaging, rate, the kind of scan, the column names and a rule
// of '='. The kind comes from the record's bScanType (0x87 single, 0x88 and
// 0x89 multi-channel, anything else extended with the slot's selection).
std::vector<std::string> ScanLogHeadLines(const ScanLogHeadInput &input, const SSCAN_OBJ &o,
                                          const BoardSettings &s);

// The data lines of the delivery now in the records, appended to out: a
// line per point of a single-channel scan, per scan of a multi-channel or
// extended scan. Counts in the records are outside input: no line reads
// beyond the arrays whatever they say.
void AppendScanLogLines(std::string &out, const SSCAN_OBJ &o, const SSCAN_VOLTS_BUFF &v, const BoardSettings &s);

// The three end lines. The board's times are empty and the duration 0 when
// they were not fetched; padTo50 widens the times with blanks to 50
// characters (the stop of the callback methods writes them so).
std::vector<std::string> ScanLogEndLines(std::string_view startText, std::string_view stopText, double duration,
                                         bool padTo50);

} // namespace demo
