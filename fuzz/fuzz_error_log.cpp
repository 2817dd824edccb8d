// The board's error-log transfer and its renderings: the whole transfer
// decoded into an array of the caller's size, every cut of an accepted
// transfer refused, and the record, application and report texts, also of
// records holding whatever bytes a caller's memory has.
//
// Input: a mode byte (bit 0 seals the header checksum, bit 1 every record's,
// bit 2 sets S to the records' bytes, bit 3 renders a raw record too), the
// room of the caller's array (uint16, modulo 1001), a raw record when asked
// for, then the transfer.
#include "FuzzInput.h"

#include "errorlog/ErrorLogFormat.h"
#include "errorlog/ErrorLogTransfer.h"
#include "link/Frame.h"
#include "ravix/ravix.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The longest rendering of one record: the time stamp with three digits a
// field, the longest code name, the text mark, the text and the line end.
constexpr std::size_t MAX_RECORD_TEXT = 24 + 23 + 9 + 255 + 1;

// What a well-behaved board would have sent with these lengths: checksums
// and the byte total made right, so the fuzzer reaches the records.
void Seal(std::vector<uint8_t>& t, uint8_t bMode)
{
    if (t.size() < LOG_HEADER_SIZE) return;
    const uint32_t N = frame::Be16(t.data());
    std::size_t nAt = LOG_HEADER_SIZE;
    uint32_t ulBytes = 0;
    for (uint32_t i = 0; i < N && nAt + LOG_RECORD_FIXED_SIZE <= t.size(); ++i) {
        const std::size_t nSize = LogRecordSize(&t[nAt]);
        if (nAt + nSize > t.size()) break;
        if (bMode & 2) frame::SealReply(&t[nAt], nSize - 1);
        ulBytes += static_cast<uint32_t>(nSize);
        nAt += nSize;
    }
    if (bMode & 4) {
        t[2] = static_cast<uint8_t>(ulBytes >> 24);
        t[3] = static_cast<uint8_t>(ulBytes >> 16);
        t[4] = static_cast<uint8_t>(ulBytes >> 8);
        t[5] = static_cast<uint8_t>(ulBytes);
    }
    if (bMode & 1) frame::SealReply(t.data(), LOG_HEADER_SIZE - 1);
}

void CheckRendering(const ERROR_RECORD& record)
{
    const std::string strText = FormatErrorRecord(record);
    FUZZ_CHECK(strText.compare(0, 2, "\n ") == 0 && strText.back() == '\n');
    FUZZ_CHECK(strText.size() <= MAX_RECORD_TEXT);
    // The text goes in as bytes up to its length or a NUL, never further.
    const std::size_t nText = strnlen(record.szText, record.bTextLen);
    if (record.bTextLen != 0) {
        const std::size_t nMark = strText.find("\n------- ");
        FUZZ_CHECK(nMark != std::string::npos);
        FUZZ_CHECK(strText.size() == nMark + 9 + nText + 1);
        FUZZ_CHECK(strText.compare(nMark + 9, nText, record.szText, nText) == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, std::size_t nSize)
{
    CFuzzInput in(pData, nSize);
    const uint8_t bMode = in.U8();
    const uint32_t ulRoom = in.U16() % (MAX_ERROR_RECORDS + 1);
    if (bMode & 8) {
        ERROR_RECORD raw;
        in.Fill(&raw, sizeof raw);
        CheckRendering(raw);
        FUZZ_CHECK(!CodeToStr(raw.bErrorCode).empty());
    }
    std::vector<uint8_t> transfer = in.Rest();
    Seal(transfer, bMode);
    auto p = Exact(transfer);

    std::unique_ptr<ERROR_RECORD[]> pRecords(new ERROR_RECORD[ulRoom ? ulRoom : 1]);
    uint32_t ulCount = 0xFFFFFFFF;
    uint8_t bPercent = 0xA5;
    const int nResult = DecodeLogTransfer(p.get(), transfer.size(), pRecords.get(), ulRoom, &ulCount, &bPercent);
    FUZZ_CHECK(nResult == OK || nResult == CHKSUM_ERROR || nResult == INVALID_ARGUMENT ||
               nResult == FEWER_BYTES_RECVD);
    FUZZ_CHECK(ulCount == 0xFFFFFFFF || (ulCount <= ulRoom && ulCount <= MAX_ERROR_RECORDS));
    if (nResult != OK) {
        FUZZ_CHECK(bPercent == 0xA5);
        return 0;
    }
    FUZZ_CHECK(transfer.size() >= LOG_HEADER_SIZE && ulCount == frame::Be16(p.get()));

    std::size_t nAt = LOG_HEADER_SIZE;
    for (uint32_t i = 0; i < ulCount; ++i) {
        const ERROR_RECORD& r = pRecords[i];
        const uint8_t* pRecord = &transfer[nAt];
        FUZZ_CHECK(r.bTextLen == pRecord[0] && r.szText[r.bTextLen] == '\0');
        FUZZ_CHECK(std::memcmp(r.szText, pRecord + 9, r.bTextLen) == 0);
        FUZZ_CHECK(r.bMonth == pRecord[1] && r.bErrorCode == pRecord[8] && r.ulErrorData <= 0xFFFF);
        CheckRendering(r);
        nAt += LOG_RECORD_FIXED_SIZE + r.bTextLen;
    }
    FUZZ_CHECK(nAt - LOG_HEADER_SIZE == frame::Be32(p.get() + 2));

    // Every cut of an accepted transfer is refused as short.
    std::unique_ptr<ERROR_RECORD[]> pScratch(new ERROR_RECORD[ulRoom ? ulRoom : 1]);
    for (std::size_t nCut : {std::size_t{0}, LOG_HEADER_SIZE - 1, LOG_HEADER_SIZE, nAt / 2, nAt - 1}) {
        if (nCut >= nAt) continue;
        uint32_t ulCutCount = 0;
        uint8_t bCutPercent = 0;
        FUZZ_CHECK(DecodeLogTransfer(p.get(), nCut, pScratch.get(), ulRoom, &ulCutCount, &bCutPercent) ==
                   FEWER_BYTES_RECVD);
    }

    const std::string strApp = RenderErrorLogText(pRecords.get(), ulCount);
    FUZZ_CHECK(strApp.size() <= static_cast<std::size_t>(ulCount) * MAX_RECORD_TEXT);
    const std::string strReport = RenderReportFile(pRecords.get(), ulCount, bPercent);
    FUZZ_CHECK(strReport.find("\n Percentage memory used " + std::to_string(bPercent)) != std::string::npos);
    FUZZ_CHECK(ulCount != 0 || strReport.rfind("Vorla has no logs", 0) == 0);
    FUZZ_CHECK(strReport.size() >= strApp.size());
    return 0;
}
