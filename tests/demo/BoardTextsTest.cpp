// What the board commands and dialogs compute from the board's texts and the
// operator's boxes: self-test lines, the error-log text, the network
// configuration values.
#include "model/ErrorLogText.h"
#include "model/SelfTestReport.h"
#include "model/CfgVorlaText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace demo {
namespace {

TEST(SelfTestReport, WholeLinesUpToTheFirstZeroByte)
{
    EXPECT_EQ(TextLines("a\nb\n"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(TextLines("a\n\nlast part"), (std::vector<std::string>{"a", ""}));
    EXPECT_EQ(TextLines(std::string_view("a\nb\0c\n", 6)), (std::vector<std::string>{"a"}));
    EXPECT_TRUE(TextLines("").empty());
    EXPECT_TRUE(TextLines("no line feed").empty());
}

TEST(SelfTestReport, TheClockLineInTwelveHourForm)
{
    struct Case { const char *in, *out; };
    const Case cases[] = {
        {"RTC Reading: 01/29/2008 00:10:00", "RTC Reading: 01/29/2008 12:10:00 AM"},
        {"RTC Reading: 01/29/2008 14:05:33", "RTC Reading: 01/29/2008 2:05:33 PM"},
        {"RTC Reading: 12/31/2007 12:00:00", "RTC Reading: 12/31/2007 12:00:00 PM"},
        {"A/D converter test: PASSED", "A/D converter test: PASSED"},
        // A clock line a board cut short still gives a line, never a fault.
        {"RTC Reading: 01/2", "RTC Reading: 01/212 AM"},
        {"RTC Reading:", "RTC R12ding: AM"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SelfTestLogLine(c.in), c.out) << c.in;
}

TEST(SelfTestReport, CorruptLogMemoryOnlyOnAWholeLineInItsOwnCase)
{
    struct Case { std::string_view text; bool bCorrupt; };
    const Case cases[] = {
        {"Self test report 2\nCorrupted Log Memory\nSelf test complete\n", true},
        {"x\nLog: Corrupted Log Memory found\n", true},
        {"x\nCorrupted Log Memory", false},         // a last part without a line feed
        {"x\ncorrupted log memory\n", false},
        {std::string_view("x\n\0Corrupted Log Memory\n", 25), false},
        {"Log memory test: PASSED\n", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ReportsCorruptLogMemory(c.text), c.bCorrupt) << c.text;
}

// The driver's text export as the program sees it: the size question leaves
// the percentage alone, the text call fills it.
struct SLogAnswers {
    std::string text;
    uint8_t bPercent = 0;
    int nFirstResult = 0, nSecondResult = 0;
    std::optional<int32_t> lAnnouncedSize; // the length the size question answers; none: the text's
    std::vector<int32_t> vSizesAsked;

    ErrorLogQuery Query()
    {
        return [this](char *pBuffer, int32_t *plSize, uint8_t *pbPercent) {
            vSizesAsked.push_back(*plSize);
            if (*plSize == 0) {
                *plSize = lAnnouncedSize.value_or(static_cast<int32_t>(text.size()));
                return nFirstResult;
            }
            const size_t n = std::min(text.size(), static_cast<size_t>(*plSize) - 1);
            std::memcpy(pBuffer, text.data(), n);
            pBuffer[n] = '\0';
            *pbPercent = bPercent;
            return nSecondResult;
        };
    }
};

TEST(ErrorLogText, LengthThenTextThenTheMemoryLine)
{
    SLogAnswers answers;
    answers.text = "\n 01/29 10:00:00, DBG_INFO\n";
    answers.bPercent = 35;
    int32_t lLast = -1;
    EXPECT_EQ(FetchErrorLogText(answers.Query(), lLast), "\n 01/29 10:00:00, DBG_INFO\n\nError log memory used 35%");
    EXPECT_EQ(lLast, 0);
    EXPECT_EQ(answers.vSizesAsked, (std::vector<int32_t>{0, 28}));
}

TEST(ErrorLogText, AnEmptyLogWithMemoryInUseShowsOnlyTheMemoryLine)
{
    // A driver that answers the percentage to the size question already.
    int32_t lLast = -1;
    const ErrorLogQuery query = [](char *, int32_t *plSize, uint8_t *pbPercent) {
        *plSize = 0;
        *pbPercent = 35;
        return 0;
    };
    EXPECT_EQ(FetchErrorLogText(query, lLast), "\nError log memory used 35%");
}

TEST(ErrorLogText, FailuresLeaveTheTextEmpty)
{
    struct Case { int nFirst, nSecond; std::optional<int32_t> lAnnounced; int32_t lLast; size_t nCalls; };
    const Case cases[] = {
        {16, 0, std::nullopt, 16, 1},       // the size question failed
        {0, 7, std::nullopt, 7, 2},         // the text call failed
        {0, 0, 0, 0, 1},                    // an empty log
        {0, 0, -5, 0, 1},                   // a length that cannot be
        {0, 0, 2147483647, 0, 1},           // a length no log reaches
    };
    for (const Case &c : cases) {
        SLogAnswers answers;
        answers.text = "\n 01/29 10:00:00, DBG_INFO\n";
        answers.nFirstResult = c.nFirst;
        answers.nSecondResult = c.nSecond;
        answers.lAnnouncedSize = c.lAnnounced;
        int32_t lLast = -1;
        EXPECT_EQ(FetchErrorLogText(answers.Query(), lLast), "") << c.nFirst << " " << c.nSecond << " " << c.lAnnounced.value_or(-1);
        EXPECT_EQ(lLast, c.lLast);
        EXPECT_EQ(answers.vSizesAsked.size(), c.nCalls);
    }
}

TEST(CfgVorlaText, BoxesFromTheSelfTestLines)
{
    const CfgVorlaText t = ParseCfgVorlaText("Vorla\nMAC code 00:11:22:33:44:55\nIP addr. 192.168.1.5\n"
                                             "Net mask. 255.255.255.0\nGateway IP. 192.168.1.1\n"
                                             "DHCP timeout. 30\nA/D Full scale: 2.0 V\n");
    EXPECT_EQ(t.Mac, "00:11:22:33:44:55");
    EXPECT_EQ(t.Ip, "192.168.1.5");
    EXPECT_EQ(t.Mask, "255.255.255.0");
    EXPECT_EQ(t.Gateway, "192.168.1.1");
    EXPECT_EQ(t.DhcpTimeout, "30");
    EXPECT_EQ(t.FullScale, 2.0);

    // Missing lines, other letter cases and a last part without a line feed leave the boxes alone.
    const CfgVorlaText none = ParseCfgVorlaText("ip addr. 1.1.1.1\nMAC code\nA/D Full scale: 1.0");
    EXPECT_FALSE(none.Ip || none.Mac || none.Mask || none.Gateway || none.DhcpTimeout || none.FullScale);
    EXPECT_EQ(ParseCfgVorlaText("A/D Full scale: volts\n").FullScale, 0.0);
}

TEST(CfgVorlaText, TheInputRangeListAndItsCodes)
{
    struct Case { double fFullScale; const char *szEntry; uint8_t bCode; };
    const Case cases[] = {{0.045, "0.045", 5}, {0.1, "  0.1", 3}, {0.2, "  0.2", 4}, {1.0, "   1", 2},
                          {2.0, "   2", 7},    {5.0, "   5", 1},  {7.0, "   7", 6},  {3.3, "   5", 1},
                          {0.0, "   5", 1},    {-2.0, "   5", 1}};
    for (const Case &c : cases) {
        const int index = RangeEntryOfFullScale(c.fFullScale);
        EXPECT_STREQ(RANGE_ENTRIES[index], c.szEntry) << c.fFullScale;
        EXPECT_EQ(RangeCodeOfEntry(index), c.bCode) << c.fFullScale;
    }
    EXPECT_EQ(RangeEntryOfFullScale(ParseCfgVorlaText("A/D Full scale: 0.045\n").FullScale.value()), 0);
}

TEST(CfgVorlaText, AddressesAsTheSignedNumbersTheBoardIsSent)
{
    struct Case { const char *text; std::optional<int32_t> value; };
    const Case cases[] = {
        {"255.255.255.0", -256},
        {"255.255.255.255", -1},
        {"128.0.0.0", -2147483647 - 1},
        {"127.255.255.255", 2147483647},
        {"192.168.1.5", -1062731515},
        {"10.0.0.1", 167772161},
        {"0.0.0.0", 0},
        {" 10. 0.0.1 ", 167772161},
        // Not what the box's normalising gives, or not an address.
        {"xx.xx.xx.xx", std::nullopt},
        {"192.168.1", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"01.2.3.4", std::nullopt},
        {"300.1.1.1", std::nullopt},
        {"-1.0.0.0", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AddressValue(c.text), c.value) << c.text;
}

TEST(CfgVorlaText, DhcpTimeoutIsAWholeNumberFrom0To255)
{
    struct Case { const char *text; std::optional<uint8_t> value; };
    const Case cases[] = {{"0", 0},          {"30", 30},           {" 255 ", 255},        {"256", std::nullopt},
                          {"-1", std::nullopt}, {"2.5", std::nullopt}, {"abc", std::nullopt}, {"", std::nullopt},
                          {"1e2", std::nullopt}, {"0030", std::nullopt}};
    for (const Case &c : cases)
        EXPECT_EQ(DhcpTimeoutValue(c.text), c.value) << c.text;
}

} // namespace
} // namespace demo
