// Text the tool writes: numbers with '.' whatever the locale, times of this
// machine in ISO 8601, JSON strings, the driver's code names, output file
// names. Pure functions.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace cli {

using WallTime = std::chrono::system_clock::time_point;

// A time of this machine as nanoseconds since 1970-01-01 UTC, and back.
inline int64_t NanosOf(WallTime t)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}
inline WallTime WallTimeOf(int64_t llNanos)
{
    return WallTime(std::chrono::duration_cast<WallTime::duration>(std::chrono::nanoseconds(llNanos)));
}

// Fixed-point with nDecimals digits after '.', never a locale's comma.
std::string FormatFixed(double f, int nDecimals);
std::string FormatVolts(double f);   // 9 decimals: a count of the finest range is 5.4 nV

// Local time of this machine, "2026-12-21T14:03:05.123+01:00".
std::string IsoLocalTime(WallTime t);

// The driver's name of a result code: DLL_Error_msg for 0..23, with
// NO_ECHO_COMMAND for 11 (the table holds a blank there) and IO_ERROR for
// the pin test's 25; other board statuses as "status N".
std::string ErrorName(int nCode);
// "NOT_CONNECTED (23)"
std::string ErrorText(int nCode);

// Hdf5 is written by its own sink; None keeps no rows (a status watch).
enum class EFormat { Csv, Tsv, Hdf5, None };
// "csv", "tsv", "hdf5" or "none"; false for anything else.
bool ParseFormat(const std::string& str, EFormat& e);
// The format a file name asks for by its extension: .h5 and .hdf5 HDF5,
// .tsv TSV, anything else CSV.
EFormat FormatForName(const std::string& strName);
char Separator(EFormat e);

// JSON string literal with quotes.
std::string JsonString(const std::string& s);

// -o PATTERN: "{addr}" stands for the board's label.
bool NamesBoard(const std::string& strPattern);
std::string ExpandOutputName(const std::string& strPattern, const std::string& strBoard);

}  // namespace cli
