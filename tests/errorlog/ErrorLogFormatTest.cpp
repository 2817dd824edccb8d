/*
 * Checks how error-log records become text: the name of a code, one record as lines, and the two
 * whole-log renderings that string such lines together. Rec builds the records in memory, so no
 * board or transfer takes part. Expected strings are compared whole, which pins each blank and
 * line feed. The two renderings differ on the first record: the application text skips it, the
 * report file prints it.
 */
#include "errorlog/ErrorLogFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Month to minute are fixed, so expected lines start with 03/04 05:06 and only the seconds tell
// records apart. Zeroing the record first is what terminates the text, since the memcpy leaves out
// the NUL.
ERROR_RECORD Rec(uint8_t bCode, const char* pszText, uint8_t bSecond = 7)
{
    ERROR_RECORD r{};
    r.bMonth = 3;
    r.bDay = 4;
    r.bHour = 5;
    r.bMinute = 6;
    r.bSecond = bSecond;
    r.bErrorCode = bCode;
    r.bTextLen = static_cast<uint8_t>(std::strlen(pszText));
    std::memcpy(r.szText, pszText, r.bTextLen);
    return r;
}

TEST(ErrorLogFormat, CodeNames)
{
    // A code without a name comes out as its decimal number, so 0xFA gives 250.
    const struct {
        uint8_t bCode;
        const char* pszName;
    } cases[] = {
        {0xE0, "ERROR_CMD_CHKSUM"}, {0xE2, "ADCHIP_FREEZE"},  {0xF1, "ERROR_BUFFER_OVERFLOW"},
        {0xFB, "ERROR_NO_SOCK_WRITE"}, {0xFF, "CAUSE_OF_RESTARTS"}, {0xFA, "250"}, {0xF0, "240"}, {0x00, "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(CodeToStr(c.bCode), c.pszName) << int(c.bCode);
}

TEST(ErrorLogFormat, OneRecord)
{
    ERROR_RECORD withNul = Rec(0xF6, "ab");
    withNul.szText[1] = '\0';  // a NUL from the board ends the text early
    withNul.bTextLen = 2;
    ERROR_RECORD unterminated = Rec(0xF6, "");
    std::memset(unterminated.szText, 'q', sizeof unterminated.szText);  // as the transfer leaves it
    unterminated.bTextLen = 3;

    const struct {
        const char* pszName;
        ERROR_RECORD record;
        const char* pszText;
    } cases[] = {
        {"no text", Rec(0xF1, ""), "\n 03/04 05:06:07, ERROR_BUFFER_OVERFLOW\n"},
        {"text", Rec(0xFA, "buffer 2"), "\n 03/04 05:06:07, 250\n------- buffer 2\n"},
        {"text is not a format", Rec(0xFC, "%s%n%d"), "\n 03/04 05:06:07, DBG_INFO\n------- %s%n%d\n"},
        {"NUL inside", withNul, "\n 03/04 05:06:07, WATCHDOG_TIMEOUT\n------- a\n"},
        {"length bounds the text", unterminated, "\n 03/04 05:06:07, WATCHDOG_TIMEOUT\n------- qqq\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatErrorRecord(c.record), c.pszText) << c.pszName;
}

TEST(ErrorLogFormat, ApplicationTextLeavesOutRecordZero)
{
    // The count includes the skipped record: a count of 1 still renders nothing, and a count of 3
    // gives two entries.
    const ERROR_RECORD records[] = {Rec(0xFF, "restart", 1), Rec(0xF1, "", 2), Rec(0xF4, "x", 3)};
    EXPECT_EQ(RenderErrorLogText(records, 0), "");
    EXPECT_EQ(RenderErrorLogText(records, 1), "");
    EXPECT_EQ(RenderErrorLogText(records, 3),
              "\n 03/04 05:06:02, ERROR_BUFFER_OVERFLOW\n"
              "\n 03/04 05:06:03, ERROR_SCAN_STOPPED\n------- x\n");
}

TEST(ErrorLogFormat, ReportFile)
{
    const ERROR_RECORD records[] = {Rec(0xFF, "restart", 1), Rec(0xF1, "", 2)};
    EXPECT_EQ(RenderReportFile(records, 0, 0), "Vorla has no logs\n Percentage memory used 0");
    EXPECT_EQ(RenderReportFile(records, 2, 7),
              "\n 03/04 05:06:01, CAUSE_OF_RESTARTS\n------- restart\n"
              "\n 03/04 05:06:02, ERROR_BUFFER_OVERFLOW\n"
              "\n Percentage memory used 7");
}

}  // namespace
