/*
 * Checks how facts are picked out of the board's self-test reply: the text length from its header,
 * the firmware version after its label, and the clock reading. The version is kept as text and
 * later parsed as month-day-year by IsOldFirmware and FirmwareAtLeast, which both answer false
 * when it is no full date.
 */
#include "link/SelfTestText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The first two bytes give 0x0102 = 258; the third has no part in the length.
TEST(SelfTestText, LengthIsBigEndian)
{
    const uint8_t header[3] = {0x01, 0x02, 0x03};
    EXPECT_EQ(SelfTestLength(header), 258);
}

// The label is matched in any case, blanks around the version are dropped, and a line end must
// follow. A label followed only by blanks counts as found, with an empty version.
TEST(SelfTestText, FirmwareVersionExtraction)
{
    const struct {
        const char* pszText;
        bool bFound;
        const char* pszVersion;
        bool bOld;
    } cases[] = {
        {"Self test OK\nFirmware Version   11-13-2005  \nRTC Reading: x\n", true, "11-13-2005", true},
        {"FIRMWARE VERSION 11-14-2005\n", true, "11-14-2005", false},
        {"FIRMWARE VERSION\t05-02-2007\r\n", true, "05-02-2007", false},
        {"firmware version Rev b\n", true, "Rev b", false},  // case kept from the board's text
        {"FIRMWARE VERSION \n", true, "", false},
        {"Self test OK\nno date here\n", false, "", false},
        {"FIRMWARE VERSION 11-13-2005", false, "", false},  // no line end after it
        {"", false, "", false},
    };
    for (const auto& c : cases) {
        // The old content shows that a failed search empties the string, so no earlier version
        // survives.
        std::string strVersion = "stale";
        EXPECT_EQ(ExtractFirmwareVersion(c.pszText, &strVersion), c.bFound) << c.pszText;
        EXPECT_EQ(strVersion, c.pszVersion) << c.pszText;
        EXPECT_EQ(IsOldFirmware(strVersion), c.bOld) << c.pszText;
    }
}

TEST(SelfTestText, LongestTextWithoutLineEndStaysInBounds)
{
    // 2047 text bytes and the caller's NUL; the label sits at the very end.
    std::vector<char> text(SELF_TEST_MAX_TEXT + 1, 'x');
    const std::string strLabel = "FIRMWARE VERSION 1-1-2010";
    // Places the label so that its last character is directly before the NUL. A search for the
    // line end that ignored the NUL would run off the buffer.
    std::copy(strLabel.begin(), strLabel.end(), text.end() - 1 - static_cast<long>(strLabel.size()));
    text.back() = '\0';
    std::string strVersion;
    EXPECT_FALSE(ExtractFirmwareVersion(text.data(), &strVersion));
    EXPECT_TRUE(strVersion.empty());
}

// Dates before 11-14-2005 are old. The year weighs most: 12-01-2004 is old despite its later
// month. Text that is no full date is not old.
TEST(SelfTestText, OldFirmwareBoundary)
{
    const struct {
        const char* pszVersion;
        bool bOld;
    } cases[] = {
        {"11-13-2005", true}, {"11-14-2005", false}, {"10-30-2005", true}, {"12-01-2004", true},
        {"01-01-2006", false}, {"", false},         {"11-13", false},      {"Rev b", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsOldFirmware(c.pszVersion), c.bOld) << c.pszVersion;
}

// Year, then month, then day decide, and equal dates count as reached. An impossible day rolls
// over, so 02-30-2007 equals 03-02-2007. Unreadable versions fail even against 1-1-1900, so they
// cannot stand for some very early date.
TEST(SelfTestText, FirmwareAtLeastComparesCalendarDates)
{
    const struct {
        const char* pszVersion;
        int m, d, y;
        bool bAtLeast;
    } cases[] = {
        {"05-02-2007", 5, 2, 2007, true},
        {"05-02-2007", 8, 1, 2006, true},
        {"05-02-2007", 5, 3, 2007, false},
        {"05-02-2007", 1, 1, 2008, false},
        {"12-31-2006", 5, 2, 2007, false},  // a later month in an earlier year
        {"01-01-2008", 12, 31, 2007, true},
        {"08-01-2006", 8, 1, 2006, true},
        {"07-31-2006", 8, 1, 2006, false},
        {"02-30-2007", 3, 2, 2007, true},  // rolls over to 03-02-2007
        {"", 1, 1, 1900, false},
        {"", 5, 2, 2007, false},
        {"garbage", 1, 1, 1900, false},
        {"05-02", 1, 1, 1900, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FirmwareAtLeast(c.pszVersion, c.m, c.d, c.y), c.bAtLeast)
            << c.pszVersion << " vs " << c.m << "-" << c.d << "-" << c.y;
}

// All six numbers are required, but no line end has to follow them, and single digits are
// accepted.
TEST(SelfTestText, RtcReading)
{
    const struct {
        const char* pszText;
        bool bOk;
        int nMonth, nDay, nYear, nHour, nMinute, nSecond;
    } cases[] = {
        {"FIRMWARE VERSION 05-02-2007\nRTC Reading: 03/15/2008 14:05:09\n", true, 3, 15, 2008, 14, 5, 9},
        {"RTC Reading:12/31/2007 23:59:58", true, 12, 31, 2007, 23, 59, 58},
        {"RTC Reading: 1/2/2008 3:04:05\n", true, 1, 2, 2008, 3, 4, 5},
        {"Self test OK\n", false, 0, 0, 0, 0, 0, 0},
        {"RTC Reading: 03/15/2008 14:05\n", false, 0, 0, 0, 0, 0, 0},  // five numbers
        {"RTC Reading: \n", false, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        std::tm tm{};
        ASSERT_EQ(ParseRtcReading(c.pszText, &tm), c.bOk) << c.pszText;
        // The fields are compared only after a successful parse; their content after a failure is
        // left open here.
        if (!c.bOk) continue;
        // struct tm counts months from 0 and years from 1900, so 03/15/2008 is stored as 2 and
        // 108.
        EXPECT_EQ(tm.tm_mon, c.nMonth - 1);
        EXPECT_EQ(tm.tm_mday, c.nDay);
        EXPECT_EQ(tm.tm_year, c.nYear - 1900);
        EXPECT_EQ(tm.tm_hour, c.nHour);
        EXPECT_EQ(tm.tm_min, c.nMinute);
        EXPECT_EQ(tm.tm_sec, c.nSecond);
        // A negative value tells mktime to work out for itself whether daylight saving applies.
        EXPECT_EQ(tm.tm_isdst, -1);
    }
}

}  // namespace
