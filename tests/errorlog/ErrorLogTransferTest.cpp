/*
 * Checks the decoding of an error log received from a board, first piece by piece (header, record,
 * percentage) and then as a whole transfer. The input bytes come from the builders in logbytes and
 * are then cut, flipped or given a wrong total to provoke each refusal. Output arrays are filled
 * with a guard pattern and output values preset to odd numbers, so the tests also see what the
 * decoder left alone. A refused header must leave the count as it was, while a failure further on
 * leaves the header's count in place.
 */
#include "errorlog/ErrorLogTransfer.h"

#include "LogBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using logbytes::SRec;

// Records with a guard pattern, so writes beyond the decoded ones show.
std::vector<ERROR_RECORD> Guarded(std::size_t n)
{
    std::vector<ERROR_RECORD> v(n);
    std::memset(v.data(), 0xA5, n * sizeof(ERROR_RECORD));
    return v;
}

// Compares the raw bytes of the whole record, so a single stray write shows. A decoded record
// can't pass for an untouched one, as its month is 3 and not 0xA5.
bool Untouched(const ERROR_RECORD& r)
{
    const auto* p = reinterpret_cast<const uint8_t*>(&r);
    for (std::size_t i = 0; i < sizeof r; ++i)
        if (p[i] != 0xA5) return false;
    return true;
}

TEST(ErrorLogTransfer, RecordFieldsAndTerminatedText)
{
    SRec in;
    in.strText = "hello";
    in.uData = 0xBEEF;
    in.bCode = 0xF7;
    const auto bytes = logbytes::Record(in);
    // 9 fixed bytes, 5 of text and 1 checksum byte make 15.
    ASSERT_EQ(LogRecordSize(bytes.data()), 15u);

    // The guard pattern has no zero byte, so the string comparison below holds only if the decoder
    // writes the terminator itself.
    auto out = Guarded(1);
    ASSERT_EQ(DecodeLogRecord(bytes.data(), bytes.size(), &out[0]), EDecode::Valid);
    const ERROR_RECORD& r = out[0];
    EXPECT_EQ(r.bMonth, 3);
    EXPECT_EQ(r.bDay, 4);
    EXPECT_EQ(r.bHour, 5);
    EXPECT_EQ(r.bMinute, 6);
    EXPECT_EQ(r.bSecond, 7);
    EXPECT_EQ(r.ulErrorData, 0xBEEFu);
    EXPECT_EQ(r.bErrorCode, 0xF7);
    EXPECT_EQ(r.bTextLen, 5);
    EXPECT_STREQ(r.szText, "hello");
}

TEST(ErrorLogTransfer, LongestTextFitsTheRecord)
{
    SRec in;
    // 255 is the largest length its single byte can carry; with the terminator the text field
    // needs 256 bytes.
    in.strText.assign(255, 'z');
    const auto bytes = logbytes::Record(in);
    ERROR_RECORD r{};
    ASSERT_EQ(DecodeLogRecord(bytes.data(), bytes.size(), &r), EDecode::Valid);
    EXPECT_EQ(r.bTextLen, 255);
    EXPECT_EQ(std::strlen(r.szText), 255u);
}

TEST(ErrorLogTransfer, PiecewiseDecodeAsksForMore)
{
    const auto header = logbytes::Header(2, 30);
    SLogHeader h{};
    EXPECT_EQ(DecodeLogHeader(header.data(), 6, &h), EDecode::NeedMore);
    ASSERT_EQ(DecodeLogHeader(header.data(), 7, &h), EDecode::Valid);
    EXPECT_EQ(h.uRecords, 2);
    EXPECT_EQ(h.ulTotalBytes, 30u);

    SRec in;
    in.strText = "abc";
    const auto rec = logbytes::Record(in);
    ERROR_RECORD r{};
    // The record is 13 bytes long. 9 bytes cover the fixed part but no text, and 12 lack just the
    // checksum; both must ask for more rather than report damage.
    EXPECT_EQ(DecodeLogRecord(rec.data(), 9, &r), EDecode::NeedMore);
    EXPECT_EQ(DecodeLogRecord(rec.data(), rec.size() - 1, &r), EDecode::NeedMore);
    EXPECT_EQ(DecodeLogRecord(rec.data(), rec.size(), &r), EDecode::Valid);
}

TEST(ErrorLogTransfer, PercentageIsTruncated)
{
    // The percentage is of 10000 bytes, rounded down, so 199 bytes give 1. Beyond the range of a
    // byte it stays at 255: 30000 bytes would be 300, which a plain cast would turn into 44.
    const struct {
        uint32_t ulBytes;
        uint8_t bPercent;
    } cases[] = {{0, 0}, {20, 0}, {100, 1}, {199, 1}, {530, 5}, {9999, 99}, {10000, 100}, {30000, 255}};
    for (const auto& c : cases) EXPECT_EQ(LogPercentUsed(c.ulBytes), c.bPercent) << c.ulBytes;
}

TEST(ErrorLogTransfer, WholeTransfer)
{
    const std::vector<SRec> two = {{std::string(5, 'a')}, {std::string(10, 'b')}};  // 15 and 20 bytes
    // These records take 200, 265 and 265 bytes. Without the first, 530 bytes are counted and give
    // 5 percent; counting all 730 would give 7.
    const std::vector<SRec> three = {{std::string(190, 'a')}, {std::string(255, 'b')}, {std::string(255, 'c')}};

    struct SCase {
        const char* pszName;
        std::vector<uint8_t> bytes;
        int nResult;
        uint32_t ulCount;   // expected count, or the stale value when the header is refused
        uint8_t bPercent;   // expected, or the stale value on failure
    };
    // Both helpers take the vector by value, so each case damages its own copy.
    auto flip = [](std::vector<uint8_t> v, std::size_t i) {
        v[i] ^= 0x01;
        return v;
    };
    auto cut = [](std::vector<uint8_t> v, std::size_t n) {
        v.resize(v.size() - n);
        return v;
    };
    // Rebuilds the header with a valid checksum, so that the wrong total is the only thing the
    // decoder can object to.
    auto withTotal = [](const std::vector<SRec>& records, uint32_t ulTotal) {
        auto v = logbytes::Transfer(records);
        const auto h = logbytes::Header(static_cast<uint16_t>(records.size()), ulTotal);
        std::copy(h.begin(), h.end(), v.begin());
        return v;
    };
    // Offsets into the transfer start with the 7 header bytes. Index 6 is the header checksum, 7 +
    // 15 + 19 is the last byte of the second record, and 7 + 10 lies in the text of the first.
    const SCase cases[] = {
        {"empty log", logbytes::Transfer({}), OK, 0, 0},
        {"first record not counted", logbytes::Transfer(two), OK, 2, 0},
        {"530 of 10000 bytes", logbytes::Transfer(three), OK, 3, 5},
        {"header checksum", flip(logbytes::Transfer(two), 6), CHKSUM_ERROR, 99, 77},
        {"record checksum", flip(logbytes::Transfer(two), 7 + 15 + 19), CHKSUM_ERROR, 2, 77},
        {"record text damaged", flip(logbytes::Transfer(two), 7 + 10), CHKSUM_ERROR, 2, 77},
        {"header short", cut(logbytes::Header(0, 0), 1), FEWER_BYTES_RECVD, 99, 77},
        {"record short", cut(logbytes::Transfer(two), 1), FEWER_BYTES_RECVD, 2, 77},
        {"records missing", logbytes::Header(2, 35), FEWER_BYTES_RECVD, 2, 77},
        {"total too small", withTotal(two, 34), FEWER_BYTES_RECVD, 2, 77},
        {"total too large", withTotal(two, 36), FEWER_BYTES_RECVD, 2, 77},
    };
    for (const SCase& c : cases) {
        auto out = Guarded(MAX_ERROR_RECORDS);
        // 99 and 77 match no result a good case expects, so finding them afterwards means the
        // decoder wrote nothing there.
        uint32_t ulCount = 99;
        uint8_t bPercent = 77;
        EXPECT_EQ(DecodeLogTransfer(c.bytes.data(), c.bytes.size(), out.data(), MAX_ERROR_RECORDS, &ulCount,
                                    &bPercent),
                  c.nResult)
            << c.pszName;
        EXPECT_EQ(ulCount, c.ulCount) << c.pszName;
        EXPECT_EQ(bPercent, c.bPercent) << c.pszName;
        // On success the last counted record must be written and the one after it must not. For an
        // empty log that makes record 0 the untouched one.
        if (c.nResult == OK) {
            if (c.ulCount > 0) {
                EXPECT_FALSE(Untouched(out[c.ulCount - 1])) << c.pszName;
            }
            EXPECT_TRUE(Untouched(out[c.ulCount])) << c.pszName;
        }
    }
}

TEST(ErrorLogTransfer, EveryCutAndEveryFlippedBitIsCaught)
{
    // The records take 15, 10 and 50 bytes, 82 with the header. The array has a fourth record
    // beyond the stated capacity of 3 to catch an overrun.
    const auto good = logbytes::Transfer({{"first"}, {""}, {std::string(40, 't')}});
    const auto check = [](const std::vector<uint8_t>& bytes, const std::string& strWhat) {
        auto out = Guarded(4);
        uint32_t ulCount = 0;
        uint8_t bPercent = 0;
        const int nResult = DecodeLogTransfer(bytes.data(), bytes.size(), out.data(), 3, &ulCount, &bPercent);
        EXPECT_TRUE(nResult == CHKSUM_ERROR || nResult == FEWER_BYTES_RECVD) << strWhat << ": " << nResult;
        EXPECT_TRUE(Untouched(out[3])) << strWhat;
    };
    for (std::size_t n = 0; n < good.size(); ++n)
        check(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n)), "cut at " + std::to_string(n));
    for (std::size_t i = 0; i < good.size(); ++i) {
        // One flipped bit changes a byte sum by a power of two below 256, so the sum can't stay
        // the same. A flip in a text length also moves the end of that record, which is why check
        // accepts either error.
        for (int nBit = 0; nBit < 8; ++nBit) {
            auto bytes = good;
            bytes[i] ^= static_cast<uint8_t>(1u << nBit);
            check(bytes, "byte " + std::to_string(i) + " bit " + std::to_string(nBit));
        }
    }
}

TEST(ErrorLogTransfer, MoreRecordsThanAnArrayHoldsAreRefused)
{
    // 1001 sound records: more than any board holds, and more than the arrays.
    std::vector<SRec> many(MAX_ERROR_RECORDS + 1);
    // The checksums are right, so it is the record count that gets the header refused, with the
    // same result as a damaged header and the count left at 99.
    const auto bytes = logbytes::Transfer(many);
    auto out = Guarded(MAX_ERROR_RECORDS);
    uint32_t ulCount = 99;
    uint8_t bPercent = 77;
    EXPECT_EQ(DecodeLogTransfer(bytes.data(), bytes.size(), out.data(), MAX_ERROR_RECORDS, &ulCount, &bPercent),
              CHKSUM_ERROR);
    EXPECT_EQ(ulCount, 99u);
    EXPECT_TRUE(Untouched(out[0]));

    // A sound log larger than the caller's own array.
    const auto two = logbytes::Transfer({{"a"}, {"b"}});
    // Two records are allocated but a capacity of 1 is passed, so a write past the capacity would
    // land in guarded memory. Both stay untouched: the log is refused before its first record is
    // stored.
    auto small = Guarded(2);
    EXPECT_EQ(DecodeLogTransfer(two.data(), two.size(), small.data(), 1, &ulCount, &bPercent), INVALID_ARGUMENT);
    EXPECT_TRUE(Untouched(small[0]));
    EXPECT_TRUE(Untouched(small[1]));
}

}  // namespace
