// Decoding of the board's error-log transfer: a 7-byte header (N records,
// S bytes in all, checksum), then N records of 10 + L bytes, each with its
// own checksum. Every byte is outside input; nothing here writes past the
// record or the caller's array.
#pragma once

#include "ravix/ravix.h"

#include <cstddef>
#include <cstdint>

constexpr uint32_t MAX_ERROR_RECORDS = 1000;
constexpr uint32_t LOG_MEMORY_BYTES = 10000;
constexpr std::size_t LOG_HEADER_SIZE = 7;
constexpr std::size_t LOG_RECORD_FIXED_SIZE = 10;  // without the text

struct SLogHeader {
    uint16_t uRecords;     // N
    uint32_t ulTotalBytes; // S
};

enum class EDecode { Invalid, Valid, NeedMore };

// NeedMore below 7 bytes, Invalid on a wrong checksum.
EDecode DecodeLogHeader(const uint8_t* p, std::size_t n, SLogHeader* pHeader);

// 10 + L from the first byte of a record (only first10[0] is read).
std::size_t LogRecordSize(const uint8_t* first10);

// NeedMore until 10 + L bytes are there, Invalid on a wrong checksum. On
// Valid fills the record: szText holds the L text bytes and a NUL after them.
EDecode DecodeLogRecord(const uint8_t* p, std::size_t n, ERROR_RECORD* pRecord);

// The share of the log memory used, in whole percent, from the bytes of
// records 1..N-1 (the caller sums them); saturates at 255.
uint8_t LogPercentUsed(uint32_t ulCountedBytes);

// A whole transfer (header and records) held in memory. Returns 0,
// CHKSUM_ERROR (7) on a wrong header or record checksum and on a header
// announcing more than MAX_ERROR_RECORDS records (no board holds them; the
// header must be corrupt), INVALID_ARGUMENT (4) when a sound header announces
// more records than ulMaxRecords, FEWER_BYTES_RECVD (16) when bytes are
// missing or the records' bytes differ from S. *pulCount receives N once
// the header is accepted; *pbPercent is set on success only.
int DecodeLogTransfer(const uint8_t* p, std::size_t n, ERROR_RECORD* pOut, uint32_t ulMaxRecords,
                      uint32_t* pulCount, uint8_t* pbPercent);
