#include "errorlog/ErrorLogTransfer.h"

#include "link/Frame.h"

#include <cstring>

EDecode DecodeLogHeader(const uint8_t* p, std::size_t n, SLogHeader* pHeader)
{
    if (n < LOG_HEADER_SIZE) return EDecode::NeedMore;
    if (!frame::ReplyChecksumOk(p, LOG_HEADER_SIZE)) return EDecode::Invalid;
    pHeader->uRecords = frame::Be16(p);
    pHeader->ulTotalBytes = frame::Be32(p + 2);
    return EDecode::Valid;
}

std::size_t LogRecordSize(const uint8_t* first10) { return LOG_RECORD_FIXED_SIZE + first10[0]; }

EDecode DecodeLogRecord(const uint8_t* p, std::size_t n, ERROR_RECORD* pRecord)
{
    if (n < LOG_RECORD_FIXED_SIZE) return EDecode::NeedMore;
    const std::size_t nSize = LogRecordSize(p);
    if (n < nSize) return EDecode::NeedMore;
    if (!frame::ReplyChecksumOk(p, nSize)) return EDecode::Invalid;

    const uint8_t bLen = p[0];
    pRecord->bMonth = p[1];
    pRecord->bDay = p[2];
    pRecord->bHour = p[3];
    pRecord->bMinute = p[4];
    pRecord->bSecond = p[5];
    pRecord->ulErrorData = frame::Be16(p + 6);
    pRecord->bErrorCode = p[8];
    pRecord->bTextLen = bLen;
    static_assert(sizeof pRecord->szText > 255, "room for the longest text and its NUL");
    std::memcpy(pRecord->szText, p + 9, bLen);
    pRecord->szText[bLen] = '\0';
    return EDecode::Valid;
}

uint8_t LogPercentUsed(uint32_t ulCountedBytes)
{
    const double fPercent = static_cast<double>(ulCountedBytes) * 0.0001 * 100.0;
    // A board cannot hold more than its memory; a transfer that claims to
    // must not wrap the byte round to a small figure.
    if (fPercent >= 255.0) return 255;
    return static_cast<uint8_t>(fPercent);
}

int DecodeLogTransfer(const uint8_t* p, std::size_t n, ERROR_RECORD* pOut, uint32_t ulMaxRecords,
                      uint32_t* pulCount, uint8_t* pbPercent)
{
    SLogHeader header{};
    switch (DecodeLogHeader(p, n, &header)) {
    case EDecode::NeedMore: return FEWER_BYTES_RECVD;
    case EDecode::Invalid: return CHKSUM_ERROR;
    case EDecode::Valid: break;
    }
    if (header.uRecords > MAX_ERROR_RECORDS) return CHKSUM_ERROR;
    if (header.uRecords > ulMaxRecords) return INVALID_ARGUMENT;
    *pulCount = header.uRecords;

    std::size_t nAt = LOG_HEADER_SIZE;
    uint64_t ullReceived = 0;
    uint32_t ulCounted = 0;
    for (uint32_t i = 0; i < header.uRecords; ++i) {
        switch (DecodeLogRecord(p + nAt, n - nAt, &pOut[i])) {
        case EDecode::NeedMore: return FEWER_BYTES_RECVD;
        case EDecode::Invalid: return CHKSUM_ERROR;
        case EDecode::Valid: break;
        }
        const std::size_t nSize = LogRecordSize(p + nAt);
        nAt += nSize;
        ullReceived += nSize;
        if (i >= 1) ulCounted += static_cast<uint32_t>(nSize);
    }
    if (ullReceived != header.ulTotalBytes) return FEWER_BYTES_RECVD;
    *pbPercent = LogPercentUsed(ulCounted);
    return OK;
}
