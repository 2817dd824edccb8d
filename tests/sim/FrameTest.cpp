// The board's reading of command frames, its fixed replies and its rate
// arithmetic, without sockets.
#include "driver/link/Frame.h"
#include "sim/BoardClock.h"
#include "sim/BoardRate.h"
#include "sim/BoardReplies.h"
#include "sim/FrameParser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace sim {
namespace {

// nBytes is the length of the frame, or of the bad piece found, and 0 while more bytes are needed.
struct SParseCase {
    const char* pszName;
    std::vector<uint8_t> vBytes;
    EFrameParse eResult;
    std::size_t nBytes;
};

TEST(FrameParserTest, CutsFramesAndNamesBadOnes)
{
    // The length byte counts the whole frame, so 3 is the smallest valid value. The checksum is
    // the low byte of the sum of everything before it: 0xFF + 0x05 + 0xFF + 0xFF = 0x302 gives
    // 0x02. A bad length shows after two bytes, before any checksum is there to test.
    const SParseCase cases[] = {
        {"empty", {}, EFrameParse::NEED_MORE, 0},
        {"command byte only", {0x81}, EFrameParse::NEED_MORE, 0},
        {"probe", {0x00, 0x03, 0x03}, EFrameParse::FRAME, 3},
        {"frame and more", {0x81, 0x03, 0x84, 0x92}, EFrameParse::FRAME, 3},
        {"data not complete", {0x8D, 0x04, 0x02}, EFrameParse::NEED_MORE, 0},
        {"one data byte", {0x8D, 0x04, 0x02, 0x93}, EFrameParse::FRAME, 4},
        {"sum wraps", {0xFF, 0x05, 0xFF, 0xFF, 0x02}, EFrameParse::FRAME, 5},
        {"wrong checksum", {0x81, 0x03, 0x85}, EFrameParse::BAD_CHECKSUM, 3},
        {"length 0", {0x81, 0x00, 0x81}, EFrameParse::BAD_LENGTH, 2},
        {"length 2", {0x81, 0x02, 0x83}, EFrameParse::BAD_LENGTH, 2},
    };
    for (const SParseCase& c : cases) {
        // For the empty case data() may be null, so the parser must look at the size before it
        // reads.
        const SFrameParse r = ParseCommandFrame(c.vBytes.data(), c.vBytes.size());
        EXPECT_EQ(r.eResult, c.eResult) << c.pszName;
        EXPECT_EQ(r.nBytes, c.nBytes) << c.pszName;
    }
}

TEST(BoardRepliesTest, LengthsAndChecksums)
{
    std::vector<uint8_t> v;
    AppendEcho(v, 0x81, 9);
    EXPECT_EQ(v, (std::vector<uint8_t>{0x81, 0x09, 0x8A}));

    v.clear();
    AppendConversion(v, 0x800001, 0x05);
    EXPECT_EQ(v, (std::vector<uint8_t>{0x80, 0x00, 0x01, 0x05, 0x86}));

    v.clear();
    // The sum is 0x2EE, of which the low byte 0xEE is kept.
    AppendCalibration(v, 0xFFFFF0);
    EXPECT_EQ(v, (std::vector<uint8_t>{0xFF, 0xFF, 0xF0, 0xEE}));

    v.clear();
    const uint8_t aText[6] = {'1', '0', '0', '.', '0', 0};
    // After four leading bytes come the 7, the three bytes 1, 2, 3 and the six of text, with the
    // checksum as the fifteenth.
    AppendRateReply(v, BoardRate(100.0, false), 7, {1, 2, 3}, aText);
    ASSERT_EQ(v.size(), 15u);
    EXPECT_EQ(v[4], 7);
    EXPECT_EQ(v[5], 1);
    EXPECT_EQ(v[7], 3);
    EXPECT_EQ(0, std::memcmp(v.data() + 8, aText, 6));
    EXPECT_TRUE(frame::ReplyChecksumOk(v.data(), v.size()));

    v.clear();
    AppendScanStart(v, 50);
    EXPECT_EQ(v, (std::vector<uint8_t>{0x00, 0x32, 0x32}));

    v.clear();
    // Only the low six bytes of each value are sent, lowest first. The inputs are chosen so that
    // the twelve bytes count up from 1 to 12, which shows any swap at once.
    AppendScanTimes(v, 0x0000060504030201ull, 0x00000C0B0A090807ull);
    ASSERT_EQ(v.size(), 13u);
    for (uint8_t i = 0; i < 12; ++i) EXPECT_EQ(v[i], i + 1) << "little-endian byte " << int(i);
    EXPECT_TRUE(frame::ReplyChecksumOk(v.data(), v.size()));
}

TEST(BoardRateTest, DividerAndCrystal)
{
    // The rate is K divided by a whole number D, then corrected for the crystal. For 1000, 307200
    // / 1000 = 307.2 becomes D = 307, about 1000.65 before the correction. The old-firmware case
    // expects plain 307200 / 308.
    struct SCase {
        double fAsked;
        bool bOld;
        double fRate;
    } const cases[] = {
        {100.0, false, 100.00789486},        // K 307200, D 3072
        {10.0, false, 10.00078949},          // K 76800, D 7680
        {1000.0, false, 307200.0 / 307 * 1.0000789486},
        {1000.0, true, 997.4025974},         // old firmware: D = 307 + 1
        {30.0, false, 30.0 * 1.0000789486},  // K 153600, D 5120
    };
    for (const SCase& c : cases) {
        const SBoardRate r = BoardRate(c.fAsked, c.bOld);
        EXPECT_NEAR(r.fRate, c.fRate, 1e-6) << c.fAsked << (c.bOld ? " old" : "");
    }
    EXPECT_EQ(BoardRate(100.0, false).usDivider, 3072);
    // K is 19200 times the multiplier: 16 gives 307200, 8 gives 153600 and 4 gives 76800.
    EXPECT_EQ(BoardRate(100.0, false).bMultiplier, 16);
    EXPECT_EQ(BoardRate(20.0, false).bMultiplier, 8);
    EXPECT_EQ(BoardRate(10.0, false).bMultiplier, 4);
}

TEST(BoardRateTest, RateText)
{
    struct SCase {
        const char* pszText;
        bool bOk;
        double fRate;
    } const cases[] = {
        {"100.0", true, 100.0}, {"10.0", true, 10.0}, {"1000.0", true, 1000.0}, {"", false, 0},
        {"abc", false, 0},      {"0.0", false, 0},    {"5000.0", false, 0},    {"12x", false, 0},
    };
    for (const SCase& c : cases) {
        uint8_t a[6] = {};
        // A text of six characters, such as 1000.0, fills the field and leaves no terminating
        // zero, so the parser must stop at the given length. Shorter texts are padded with zeros.
        std::memcpy(a, c.pszText, std::min<std::size_t>(6, std::strlen(c.pszText)));
        double f = 0;
        EXPECT_EQ(ParseRateText(a, 6, f), c.bOk) << c.pszText;
        if (c.bOk) {
            EXPECT_DOUBLE_EQ(f, c.fRate);
        }
    }
}

TEST(BoardRateTest, FirmwareDates)
{
    // Year counts before month and day, so January 2008 is later than May 2007 although its text
    // sorts first. The limit itself is included, and a text that is no date counts as new enough.
    EXPECT_TRUE(FirmwareAtLeast("01-29-2008", 5, 2, 2007));
    EXPECT_TRUE(FirmwareAtLeast("05-02-2007", 5, 2, 2007));
    EXPECT_FALSE(FirmwareAtLeast("05-01-2007", 5, 2, 2007));
    EXPECT_FALSE(FirmwareAtLeast("11-13-2005", 11, 14, 2005));
    EXPECT_TRUE(FirmwareAtLeast("no date here", 1, 1, 2030));
}

TEST(BoardClockTest, TextCounterAndClockData)
{
    const int64_t llNaive = 1200000000;   // 01/10/2008 21:20:00
    EXPECT_EQ(FormatRtc(llNaive), "01/10/2008 21:20:00");
    // The counter runs at 32768 ticks a second from the start of 1980: two seconds make 65536, and
    // half a second adds 16384.
    EXPECT_EQ(ScanTimeCounter({NAIVE_1980 + 2, 500000000}), 2u * 32768u + 16384u);
    // A time before 1980 gives 0 instead of wrapping to a huge unsigned number.
    EXPECT_EQ(ScanTimeCounter({NAIVE_1980 - 5, 0}), 0u);

    // Months count from 0 and years from 1900, so 0, 10, 108 is 10 January 2008 and a month of 12
    // is already out of range.
    const uint8_t aJan2008[6] = {0, 10, 108, 21, 20, 0};
    int64_t ll = 0;
    ASSERT_TRUE(NaiveFromClockData(aJan2008, ll));
    EXPECT_EQ(ll, llNaive);
    const uint8_t aBadMonth[6] = {12, 10, 108, 21, 20, 0};
    EXPECT_FALSE(NaiveFromClockData(aBadMonth, ll));
}

}  // namespace
}  // namespace sim
