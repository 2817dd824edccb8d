// The board's self-test report: its length header, and the two lines the
// driver reads from its text (firmware date, board clock). The text comes
// from the board and is only trusted to be NUL-terminated by the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

// The longest text the 2048-byte reply buffer holds beside its checksum byte.
constexpr std::size_t SELF_TEST_MAX_TEXT = 2047;

// L of the 3-byte header, big-endian (the header checksum is checked by the protocol).
uint16_t SelfTestLength(const uint8_t header[3]);

// The text after "FIRMWARE VERSION" (searched upper-cased) up to the next
// "\n", trimmed. False, and the version left empty, when the label is absent
// or no "\n" follows it.
bool ExtractFirmwareVersion(const char* pszText, std::string* pstrVersion);

// month-day-year read as "%d-%d-%d"; false unless all three were read.
bool ParseFirmwareDate(const std::string& strVersion, int* pnMonth, int* pnDay, int* pnYear);
// The firmware date is before 11-14-2005 (false when it cannot be read).
bool IsOldFirmware(const std::string& strVersion);
// The firmware date is the given date or later, both as calendar dates
// (out-of-range fields roll over as in a calendar); false when unreadable.
bool FirmwareAtLeast(const std::string& strVersion, int nMonth, int nDay, int nYear);

// The board clock after "RTC Reading:" as month/day/year hour:minute:second
// ("%02d/%02d/%04d %02d:%02d:%02d"); fills tm_mon 0..11, tm_year - 1900 and
// tm_isdst = -1, ready for mktime. False when the label is absent or fewer
// than six numbers follow it.
bool ParseRtcReading(const char* pszText, std::tm* ptm);
