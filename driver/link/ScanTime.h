// Scan start and stop times from the board's 13-byte scan-time reply: two
// 48-bit little-endian counters of 1/32768 s of the board's clock, which
// counts local standard time from 1 January 1980 00:00:00, and a checksum.
#pragma once

#include <cstdint>

constexpr int SCAN_TIME_REPLY_SIZE = 13;
constexpr int SCAN_TIME_TEXT_SIZE = 20;  // "%m/%d/%Y %H:%M:%S" and its NUL
constexpr int64_t BOARD_TICKS_PER_SECOND = 32768;

struct SScanTimeInput {
    const uint8_t* pReply;           // 13 bytes
    bool bFirmwareFrom20070502;      // older firmware reports the start two conversions late
    double fRate;                    // conversions per second
    uint32_t ulScansBeforeTrig;      // scans discarded by the trigger wait, 0 for none
    double fScanRate;                // whole scans per second
    bool bDaylightSavingNow;         // at the moment of the call
};

struct SScanTimeResult {
    char szStart[SCAN_TIME_TEXT_SIZE], szStop[SCAN_TIME_TEXT_SIZE];
    double fSeconds;        // stop - start
    int64_t llStart, llStop;  // the counters after the corrections
};

// 0, or CHKSUM_ERROR (7) when byte 12 is not the sum of bytes 0..11 (the
// result is then untouched). Writes the StartTime/StopTime and trigger traces.
// A correction whose rate is 0, negative or not finite is left out rather
// than dividing by it, so the counter stays as the board sent it.
int ComputeScanTimes(const SScanTimeInput& in, SScanTimeResult* pResult);

// 48-bit little-endian counter.
int64_t ReadCounter48(const uint8_t* p);

// Counter -> "%m/%d/%Y %H:%M:%S" in local time with the 1980 epoch rule; an
// hour less when daylight saving is in effect. Writes an empty text when the
// time cannot be represented.
void FormatBoardClock(int64_t llCounter, bool bDaylightSavingNow, char szOut[SCAN_TIME_TEXT_SIZE]);
