/*
 * Checks how a 13-byte reply with two 48-bit tick counters becomes start and stop texts and a
 * duration. ComputeScanTimes verifies the check byte first, then moves the start back two
 * conversion periods for older firmware and forward by the scans before the trigger, and finally
 * formats both in local time. The texts depend on the process-wide TZ setting, so a test must
 * select its zone before any conversion.
 */
#include "link/ScanTime.h"

#include "ravix/ravix.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

constexpr int64_t TICKS = BOARD_TICKS_PER_SECOND;
constexpr int64_t DAY = 86400 * TICKS;

// Builds a valid reply: start in bytes 0 to 5, stop in 6 to 11, both lowest byte first, then the
// low 8 bits of their sum. One day is 86400 * 32768 = 0xA8C00000 ticks and is stored as 00 00 C0
// A8 00 00.
std::array<uint8_t, 13> Reply(int64_t llStart, int64_t llStop)
{
    std::array<uint8_t, 13> reply{};
    for (int i = 0; i < 6; ++i) {
        reply[i] = static_cast<uint8_t>(llStart >> (8 * i));
        reply[6 + i] = static_cast<uint8_t>(llStop >> (8 * i));
    }
    unsigned sum = 0;
    for (int i = 0; i < 12; ++i) sum += reply[i];
    reply[12] = static_cast<uint8_t>(sum);
    return reply;
}

// Each case runs in a time zone of its own; the test's zone is restored after.
class ScanTimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* psz = std::getenv("TZ");
        m_bHadTz = psz != nullptr;
        // Copied, because a later setenv may invalidate the pointer that getenv returned.
        if (psz) m_strTz = psz;
    }
    void TearDown() override
    {
        // An unset TZ and an empty one can mean different zones, so a variable that was absent is
        // removed again.
        if (m_bHadTz)
            setenv("TZ", m_strTz.c_str(), 1);
        else
            unsetenv("TZ");
        // Makes the C library read the changed variable; without it the old zone could stay in
        // use.
        tzset();
    }
    static void UseZone(const char* pszTz)
    {
        setenv("TZ", pszTz, 1);
        tzset();
    }

private:
    bool m_bHadTz = false;
    std::string m_strTz;
};

TEST_F(ScanTimeTest, CounterIsLittleEndian48Bit)
{
    const uint8_t bytes[6] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    EXPECT_EQ(ReadCounter48(bytes), 0x060504030201LL);
    const uint8_t allSet[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(ReadCounter48(allSet), 0xFFFFFFFFFFFFLL);  // no sign extension
}

// The trigger moves the start by 50 scans / 10 per second = 5 s. With both corrections the start
// is 5 s less 655 ticks, about 4.98 s, and the text cuts that to 00:00:04. The daylight-saving
// flag changes only the texts, never the tick values.
TEST_F(ScanTimeTest, TextsAndDuration)
{
    const int64_t S = DAY;  // 2 January 1980, 00:00:00 local standard time
    const struct {
        const char* pszName;
        const char* pszTz;
        int64_t llStart, llStop;
        bool bFrom20070502;
        double fRate;
        uint32_t ulScansBeforeTrig;
        double fScanRate;
        bool bDst;
        int64_t llExpectStart;
        const char *pszStart, *pszStop;
    } cases[] = {
        {"plain", "UTC0", S, S + 10 * TICKS + TICKS / 2, true, 100.0, 0, 0.0, false, S,
         "01/02/1980 00:00:00", "01/02/1980 00:00:10"},
        // The epoch is 1980 in the local zone, not in UTC.
        {"local epoch", "JST-9", 0, TICKS, true, 100.0, 0, 0.0, false, 0, "01/01/1980 00:00:00",
         "01/01/1980 00:00:01"},
        // Older firmware: the start goes back two conversion periods, trunc(2 / 100 x 32768) = 655.
        {"two periods", "UTC0", S, S + TICKS, false, 100.0, 0, 0.0, false, S - 655, "01/01/1980 23:59:59",
         "01/02/1980 00:00:01"},
        {"trigger", "UTC0", S, S + 10 * TICKS, true, 100.0, 50, 10.0, false, S + 5 * TICKS,
         "01/02/1980 00:00:05", "01/02/1980 00:00:10"},
        {"both corrections", "UTC0", S, S + 10 * TICKS, false, 100.0, 50, 10.0, false, S - 655 + 5 * TICKS,
         "01/02/1980 00:00:04", "01/02/1980 00:00:10"},
        {"daylight saving now", "UTC0", S, S + TICKS, true, 100.0, 0, 0.0, true, S, "01/01/1980 23:00:00",
         "01/01/1980 23:00:01"},
        // 1 July 1980 standard time shows as 01:00 summer time, unless the hour is taken off.
        {"summer, no flag", "EST5EDT,M3.2.0,M11.1.0", 182 * DAY, 182 * DAY, true, 100.0, 0, 0.0, false,
         182 * DAY, "07/01/1980 01:00:00", "07/01/1980 01:00:00"},
        {"summer, flag", "EST5EDT,M3.2.0,M11.1.0", 182 * DAY, 182 * DAY, true, 100.0, 0, 0.0, true, 182 * DAY,
         "07/01/1980 00:00:00", "07/01/1980 00:00:00"},
        // Rates of 0 leave the counters as sent instead of dividing by zero.
        {"rate 0", "UTC0", S, S + TICKS, false, 0.0, 0, 0.0, false, S, "01/02/1980 00:00:00",
         "01/02/1980 00:00:01"},
        {"scan rate 0", "UTC0", S, S + TICKS, true, 100.0, 50, 0.0, false, S, "01/02/1980 00:00:00",
         "01/02/1980 00:00:01"},
    };
    for (const auto& c : cases) {
        // Must come before ComputeScanTimes, which formats in the zone then in force.
        UseZone(c.pszTz);
        const auto reply = Reply(c.llStart, c.llStop);
        const SScanTimeInput in{reply.data(), c.bFrom20070502, c.fRate, c.ulScansBeforeTrig, c.fScanRate, c.bDst};
        SScanTimeResult result{};
        ASSERT_EQ(ComputeScanTimes(in, &result), OK) << c.pszName;
        EXPECT_EQ(result.llStart, c.llExpectStart) << c.pszName;
        EXPECT_EQ(result.llStop, c.llStop) << c.pszName;
        // The duration runs from the corrected start, so the trigger case lasts 5 s, not 10.
        EXPECT_DOUBLE_EQ(result.fSeconds, static_cast<double>(c.llStop - c.llExpectStart) / TICKS) << c.pszName;
        EXPECT_STREQ(result.szStart, c.pszStart) << c.pszName;
        EXPECT_STREQ(result.szStop, c.pszStop) << c.pszName;
    }
}

// The 48-bit maximum is just under 2^33 seconds, some 272 years. The year is then 2252, still four
// digits, and the text keeps its 19 characters.
TEST_F(ScanTimeTest, LargestCounterStillFormats)
{
    UseZone("UTC0");
    char sz[SCAN_TIME_TEXT_SIZE];
    FormatBoardClock(0xFFFFFFFFFFFFLL, false, sz);
    EXPECT_EQ(std::strlen(sz), 19u) << sz;
}

TEST_F(ScanTimeTest, ChecksumMismatchLeavesResultUntouched)
{
    auto reply = Reply(DAY, DAY + TICKS);
    // Flipping one bit of the check byte leaves the counters valid, so only the comparison of sums
    // can refuse the reply.
    reply[12] ^= 0x01;
    const SScanTimeInput in{reply.data(), true, 100.0, 0, 0.0, false};
    SScanTimeResult result{};
    std::strcpy(result.szStart, "keep");
    EXPECT_EQ(ComputeScanTimes(in, &result), CHKSUM_ERROR);
    EXPECT_STREQ(result.szStart, "keep");
}

}  // namespace
