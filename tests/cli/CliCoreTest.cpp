// The tool's pure pieces: argument values, scan layouts, row text, times,
// the self-test report, reconnection pauses, status lines, file rotation,
// the JSON summary.
#include "Args.h"
#include "CountPacking.h"
#include "Formats.h"
#include "NumberArgs.h"
#include "OutputFiles.h"
#include "Rotation.h"
#include "RunSummary.h"
#include "ScanLayout.h"
#include "ScanMath.h"
#include "SelfTestFacts.h"
#include "StatusLines.h"
#include "TimeAxis.h"
#include "facts/RangeCodes.h"
#include "scan/Count2Volt.h"
#include "sinks/text/RowText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>

namespace cli {
namespace {

// The process's time zone for a while.
class CTimeZone {
public:
    // TZ belongs to the whole process, so an instance affects all code that formats local time
    // until it is destroyed. Nested instances must end in reverse order to restore the right
    // value.
    explicit CTimeZone(const char* pszTz)
    {
        const char* psz = std::getenv("TZ");
        m_bHad = psz != nullptr;
        // The text is copied because the pointer from getenv may no longer be valid after setenv.
        if (psz) m_strOld = psz;
        setenv("TZ", pszTz, 1);
        // The C library takes over a changed TZ for certain only after tzset, hence the call here
        // and again after restoring.
        tzset();
    }
    ~CTimeZone()
    {
        if (m_bHad)
            setenv("TZ", m_strOld.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    // Tells a TZ that was unset from one that was set but empty; the two are restored differently.
    bool m_bHad = false;
    std::string m_strOld;
};

TEST(ArgsTest, BoardAddresses)
{
    const struct {
        const char* pszText;
        bool bOk;
        const char* pszHost;
        uint16_t usPort;
        const char* pszLabel;
    } cases[] = {
        {"192.168.1.10", true, "192.168.1.10", 23, "192.168.1.10"},
        {"192.168.1.10:2300", true, "192.168.1.10", 2300, "192.168.1.10:2300"},
        {"board7.lab", true, "board7.lab", 23, "board7.lab"},
        {"127.0.0.1:23", true, "127.0.0.1", 23, "127.0.0.1"},
        {"", false, "", 0, ""},
        {":2300", false, "", 0, ""},
        {"10.0.0.1:0", false, "", 0, ""},
        {"10.0.0.1:65536", false, "", 0, ""},
        {"10.0.0.1:http", false, "", 0, ""},
        {"two words", false, "", 0, ""},
    };
    for (const auto& c : cases) {
        SBoardAddr a;
        std::string strError;
        EXPECT_EQ(ParseBoardAddr(c.pszText, 23, a, strError), c.bOk) << c.pszText;
        if (!c.bOk) {
            EXPECT_FALSE(strError.empty()) << c.pszText;
            continue;
        }
        EXPECT_EQ(a.strHost, c.pszHost);
        EXPECT_EQ(a.usPort, c.usPort);
        EXPECT_EQ(a.Label(), c.pszLabel);
    }
    SBoardAddr a;
    std::string strError;
    ASSERT_TRUE(ParseBoardAddr("10.0.0.1", 4000, a, strError));
    EXPECT_EQ(a.usPort, 4000) << "--port is the default";
    // The label leaves out port 23, not whatever default was passed in: with a default of 4000 the
    // port is shown although the text did not name it.
    EXPECT_EQ(a.Label(), "10.0.0.1:4000");
    EXPECT_FALSE(ParseBoardAddr(std::string(100, 'a'), 23, a, strError)) << "the driver keeps shorter addresses";
}

TEST(ArgsTest, Triggers)
{
    STrigger t;
    std::string strError;
    ASSERT_TRUE(ParseTrigger("3:rising", t, strError));
    EXPECT_EQ(t.bInput, 3);
    EXPECT_TRUE(t.bRising);
    ASSERT_TRUE(ParseTrigger("0:F", t, strError));
    EXPECT_FALSE(t.bRising);
    // Inputs end at 7, the edge is required, and both a missing and a negative input number are
    // refused. The edge may be shortened to one letter in either case, as in 0:F above.
    for (const char* psz : {"8:rising", "3", "3:up", ":rising", "-1:f"}) {
        EXPECT_FALSE(ParseTrigger(psz, t, strError)) << psz;
        EXPECT_NE(strError.find("--trigger"), std::string::npos) << strError;
    }
}

TEST(ArgsTest, ExtendedDescriptions)
{
    SExtSpec s;
    std::string strError;
    // A single sub-channel becomes a range with equal ends, so AD1:5 gives 5 to 5. Names are read
    // without regard to case, and AD7 is a plain yes or no because it takes no sub-channels.
    ASSERT_TRUE(ParseExtSpec("ad0:0-3,AD1:5,ad7", s, strError)) << strError;
    EXPECT_EQ(s.nAd0Start, 0);
    EXPECT_EQ(s.nAd0End, 3);
    EXPECT_EQ(s.nAd1Start, 5);
    EXPECT_EQ(s.nAd1End, 5);
    EXPECT_FALSE(s.bAd6);
    EXPECT_TRUE(s.bAd7);
    // pszSays is a fragment the message must contain, so the wording around it can change. A range
    // is refused both when reversed, as in 3-1, and when it passes sub-channel 15.
    const struct {
        const char* pszText;
        const char* pszSays;
    } bad[] = {
        {"ad2:0-3", "not an input"}, {"ad0", "needs its sub-channels"}, {"ad0:3-1", "range"},
        {"ad0:0-16", "range"},       {"ad6:1", "direct input"},         {"ad0:1,ad0:2", "twice"},
        {"", "not an input"},
    };
    for (const auto& c : bad) {
        EXPECT_FALSE(ParseExtSpec(c.pszText, s, strError)) << c.pszText;
        EXPECT_NE(strError.find(c.pszSays), std::string::npos) << c.pszText << ": " << strError;
    }
}

TEST(ArgsTest, ModesAndAddresses)
{
    EMode e;
    std::string strError;
    // Two spellings lead to EventThreadCallback, with and without the t in Event. ModeName gives
    // back the one without it, so text written by ModeName can be parsed again.
    const struct {
        const char* pszText;
        EMode eMode;
    } modes[] = {{"Timer", EMode::Timer},
                 {"callback", EMode::Callback},
                 {"EventThread-Timer", EMode::EventThreadTimer},
                 {"EvenThread-Callback", EMode::EventThreadCallback},
                 {"EventThread-Callback", EMode::EventThreadCallback}};
    for (const auto& m : modes) {
        ASSERT_TRUE(ParseMode(m.pszText, e, strError)) << m.pszText;
        EXPECT_EQ(e, m.eMode) << m.pszText;
    }
    EXPECT_FALSE(ParseMode("Poll", e, strError));
    EXPECT_STREQ(ModeName(EMode::EventThreadCallback), "EvenThread-Callback");

    uint32_t ul = 0;
    ASSERT_TRUE(ParseDottedIpv4("192.168.1.10", ul));
    // The first number lands in the highest byte: 192 is C0, 168 is A8, 1 is 01 and 10 is 0A. This
    // is the value in host arithmetic, independent of how the bytes lie in memory.
    EXPECT_EQ(ul, 0xC0A8010Au);
    EXPECT_EQ(DottedIpv4(ul), "192.168.1.10");
    for (const char* psz : {"192.168.1", "1.2.3.4.5", "256.1.1.1", "a.b.c.d", "1..2.3", "1.2.3.-4"})
        EXPECT_FALSE(ParseDottedIpv4(psz, ul)) << psz;
}

TEST(NumberArgsTest, NumbersAreFiniteWholeWhereCountedAndInRange)
{
    // A null pszSays marks a text that is taken; otherwise the whole message is compared. Text
    // that is no number, or not a whole or finite one, is quoted after a semicolon with the
    // reason, while a number outside the limits ends in "not" and the text. 1e400 is too large for
    // a double, yet it gets the out-of-range wording, unlike a typed -inf. The twenty nines exceed
    // 64 bits and must be refused, not wrapped.
    const struct {
        const SNumberRule& rule;
        const char* pszText;
        double fValue;        // when taken
        const char* pszSays;  // when refused: the whole message
    } cases[] = {
        {DURATION_RULE, "60", 60, nullptr},
        {DURATION_RULE, "0.25", 0.25, nullptr},
        {DURATION_RULE, "nan", 0,
         "--duration must be a number of seconds above 0 and at most 1000000000; 'nan' is not a number"},
        {DURATION_RULE, "-inf", 0,
         "--duration must be a number of seconds above 0 and at most 1000000000; '-inf' is not a finite number"},
        {DURATION_RULE, "0", 0, "--duration must be a number of seconds above 0 and at most 1000000000, not '0'"},
        {DURATION_RULE, "-1", 0, "--duration must be a number of seconds above 0 and at most 1000000000, not '-1'"},
        {DURATION_RULE, "1e400", 0,
         "--duration must be a number of seconds above 0 and at most 1000000000, not '1e400'"},
        {DURATION_RULE, "1e300", 0,
         "--duration must be a number of seconds above 0 and at most 1000000000, not '1e300'"},
        {SCANS_RULE, "5000", 5000, nullptr},
        {SCANS_RULE, "1e6", 1e6, nullptr},
        {SCANS_RULE, "99999999999999999999", 0,
         "--scans must be a whole number of scans from 1 to 1000000000000, not '99999999999999999999'"},
        {SCANS_RULE, "1.5", 0, "--scans must be a whole number of scans from 1 to 1000000000000; '1.5' is not a whole number"},
        {SCANS_RULE, "0", 0, "--scans must be a whole number of scans from 1 to 1000000000000, not '0'"},
        {RATE_RULE, "1000", 1000, nullptr},
        {RATE_RULE, "10", 10, nullptr},
        {RATE_RULE, "nan", 0, "--rate must be a number of conversions per second from 10 to 1000; 'nan' is not a number"},
        {RATE_RULE, "9.99", 0, "--rate must be a number of conversions per second from 10 to 1000, not '9.99'"},
        {RATE_RULE, "100Hz", 0,
         "--rate must be a number of conversions per second from 10 to 1000; '100Hz' is not a number"},
        {READ_INTERVAL_RULE, "0", 0, nullptr},
        {READ_INTERVAL_RULE, "abc", 0, "--interval must be a number of seconds from 0 to 86400; 'abc' is not a number"},
        {READ_INTERVAL_RULE, "", 0, "--interval must be a number of seconds from 0 to 86400; '' is not a number"},
        {DIGOUT_RULE, "0x0F", 15, nullptr},
        {DIGOUT_RULE, "255", 255, nullptr},
        {DIGOUT_RULE, "0x100", 0, "--digout must be a byte from 0 to 255 (e.g. 0x0F), not '0x100'"},
        {DIGOUT_RULE, "0xZZ", 0, "--digout must be a byte from 0 to 255 (e.g. 0x0F); '0xZZ' is not a number"},
        {CHANNEL_RULE, "010", 0, "--chan must be a channel from 0 to 7, not '010'"},
        {CHANNEL_RULE, "7", 7, nullptr},
        {PORT_RULE, "0", 0, "--port must be a TCP port from 1 to 65535, not '0'"},
        {PORT_RULE, "65535", 65535, nullptr},
        {READ_COUNT_RULE, "1e9", 1e9, nullptr},
        {AVG_RULE, "256", 0, "--avg must be a whole number of values from 0 to 255, not '256'"},
        {MULTI_RULE, "4", 4, nullptr},
        {DHCP_RULE, "-1", 0, "--dhcp must be a DHCP timeout in whole seconds from 0 to 255, not '-1'"},
    };
    for (const auto& c : cases) {
        // Starts at a value that no case expects, so a call that reports success without storing a
        // number fails the comparison below.
        double f = -12345.0;
        std::string strError;
        const bool bOk = ReadNumber(c.pszText, c.rule, f, strError);
        EXPECT_EQ(bOk, c.pszSays == nullptr) << c.rule.pszOption << " " << c.pszText << ": " << strError;
        if (bOk)
            EXPECT_EQ(f, c.fValue) << c.rule.pszOption << " " << c.pszText;
        else
            EXPECT_EQ(strError, c.pszSays);
    }
    // The 300 digits would make the message longer than 300 characters if they were quoted in
    // full, so the bound of 120 proves the cut.
    const std::string strLong(300, '9');
    double f = 0.0;
    std::string strError;
    EXPECT_FALSE(ReadNumber(strLong, SCANS_RULE, f, strError));
    EXPECT_LT(strError.size(), 120u) << "a long text is cut in the message";

    // What CLI11 converts after the check: plain decimals that read back exactly.
    EXPECT_EQ(NumberText(15, DIGOUT_RULE), "15");
    // Default stream formatting would give 1e+12 here, which an integer conversion cannot read
    // whole; all digits have to be written out.
    EXPECT_EQ(NumberText(1e12, SCANS_RULE), "1000000000000");
    // 0.1 has no exact binary form, so equality holds only if enough digits are written to lead
    // back to the same double.
    EXPECT_EQ(std::stod(NumberText(0.1, DURATION_RULE)), 0.1);
}

TEST(ScanLayoutTest, RowsAndColumnsOfEachKind)
{
    // The same layout object is filled again and again, so MakeScanLayout must replace rows and
    // columns left from the call before. The request is likewise changed step by step, and each
    // block builds on the fields set above it.
    SScanLayout l;
    std::string strError;
    SScanRequest r;
    r.eKind = EScanKind::Single;
    r.bChan = 5;
    ASSERT_TRUE(MakeScanLayout(r, l, strError));
    EXPECT_EQ(l.bScanType, SINGLE_CHANNEL_SCAN);
    EXPECT_EQ(l.vRows, std::vector<uint8_t>{5});
    EXPECT_EQ(l.vColumns, std::vector<std::string>{"ch5_V"});

    r.eKind = EScanKind::Multi;
    r.bPositions = 4;
    ASSERT_TRUE(MakeScanLayout(r, l, strError));
    EXPECT_EQ(l.bScanType, MULTI_CHANNEL_SCAN);
    // The rows are not simply the first channels: four positions read channels 0, 1, 6 and 7. With
    // calibration and three positions, further down, channel 6 drops out and 7 stays last.
    EXPECT_EQ(l.vRows, (std::vector<uint8_t>{0, 1, 6, 7}));
    EXPECT_EQ(l.bPointsPerScan, 4);

    r.bCal = true;
    r.bPositions = 3;
    ASSERT_TRUE(MakeScanLayout(r, l, strError));
    EXPECT_EQ(l.bScanType, MULTI_CHANNEL_CALIB_SCAN);
    EXPECT_EQ(l.vRows, (std::vector<uint8_t>{0, 1, 7})) << "the last position is the offset channel";
    EXPECT_EQ(l.vColumns, (std::vector<std::string>{"ch0_V", "ch1_V", "ch7_V"}));
    r.bPositions = 1;
    EXPECT_FALSE(MakeScanLayout(r, l, strError)) << "a calibrated scan needs a position besides the offset";
    r.bCal = false;
    r.bPositions = 5;
    EXPECT_FALSE(MakeScanLayout(r, l, strError)) << "a fifth position has no row";

    // A fresh request clears the calibration flag, channel and position count of the blocks above,
    // so that the extended scan depends on ext alone.
    r = SScanRequest{};
    r.eKind = EScanKind::Extended;
    r.ext.nAd0Start = 14;
    r.ext.nAd0End = 15;
    r.ext.nAd1Start = 3;
    r.ext.nAd1End = 3;
    r.ext.bAd7 = true;
    ASSERT_TRUE(MakeScanLayout(r, l, strError));
    EXPECT_EQ(l.bScanType, EXTENDED_SCAN);
    // In a table byte the high four bits are the input and the low four the sub-channel: AD0.14 is
    // 0x0E, AD1.3 is 0x13, and AD7, which has no sub-channel, is 0x70.
    EXPECT_EQ(l.vTable, (std::vector<uint8_t>{0x0E, 0x0F, 0x13, 0x70}));
    EXPECT_EQ(l.vColumns, (std::vector<std::string>{"ad0.14_V", "ad0.15_V", "ad1.3_V", "ad7_V"}));
    // AD6 was not asked for, but calibration adds it as 0x60 ahead of AD7, so the table grows from
    // four entries to five.
    r.bCal = true;
    ASSERT_TRUE(MakeScanLayout(r, l, strError));
    EXPECT_EQ(l.bScanType, EXTENDED_CALIB_SCAN);
    EXPECT_EQ(l.vTable, (std::vector<uint8_t>{0x0E, 0x0F, 0x13, 0x60, 0x70})) << "calibration takes AD6 and AD7";
    // An extended request as constructed names no input, and a scan without columns is refused.
    r = SScanRequest{};
    r.eKind = EScanKind::Extended;
    EXPECT_FALSE(MakeScanLayout(r, l, strError));
}

TEST(FormatsTest, NumbersKeepTheirPointWhateverTheLocale)
{
    const char* pszOld = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because later setlocale calls may overwrite the string that the returned
    // pointer refers to.
    const std::string strOld = pszOld ? pszOld : "C";
    // A comma-decimal locale when the machine has one; the point must stay.
    const bool bComma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    EXPECT_EQ(FormatVolts(1.25), "1.250000000");
    EXPECT_EQ(FormatVolts(-4.9999999), "-4.999999900");
    // Nine decimals are kept and the rest is rounded: 0.00000059604645 becomes 0.000000596.
    EXPECT_EQ(FormatVolts(5.9604645e-7), "0.000000596");
    EXPECT_EQ(FormatVolts(-1e-12), "0.000000000") << "no negative zero";
    EXPECT_EQ(FormatFixed(100.00789486, 8), "100.00789486");
    // The locale is process-wide, so it has to be put back for later tests. The checks above are
    // EXPECTs, which do not leave the function, so a failed one still reaches this line.
    std::setlocale(LC_NUMERIC, strOld.c_str());
    if (!bComma) GTEST_LOG_(INFO) << "no comma-decimal locale installed; checked in the C locale only";
}

TEST(FormatsTest, IsoTimesWithMillisecondsAndOffset)
{
    const WallTime t{std::chrono::milliseconds(1766325785123LL)};   // 2025-12-21 14:03:05.123 UTC
    {
        // The inner block ends the zone's lifetime, so TZ is restored before the next zone is set.
        const CTimeZone tz("UTC");
        EXPECT_EQ(IsoLocalTime(t), "2025-12-21T14:03:05.123+00:00");
    }
    {
        // POSIX zone strings count hours west of Greenwich as positive, so EST5 prints as -05:00
        // and IST-5:30 below as +05:30.
        const CTimeZone tz("EST5");
        EXPECT_EQ(IsoLocalTime(t), "2025-12-21T09:03:05.123-05:00");
    }
    const CTimeZone tz("IST-5:30");
    // Adding 7 ms turns .123 into .130, which shows that the trailing zero is kept; 14:03 UTC plus
    // 5:30 is 19:33.
    EXPECT_EQ(IsoLocalTime(t + std::chrono::milliseconds(7)), "2025-12-21T19:33:05.130+05:30");
}

TEST(FormatsTest, RowsAndHeader)
{
    const std::vector<std::string> vCols{"ch0_V", "ch1_V"};
    // The last argument adds the gap column. It has to agree with bGapColumn of the rows, or
    // header and rows differ in their number of fields.
    EXPECT_EQ(FormatHeader(EFormat::Csv, vCols, false), "board,scan,time,ch0_V,ch1_V,digin,chksum_err,overflow,ad_fault\n");
    EXPECT_EQ(FormatHeader(EFormat::Tsv, vCols, true),
              "board\tscan\ttime\tch0_V\tch1_V\tdigin\tchksum_err\toverflow\tad_fault\tgap\n");
    const CTimeZone tz("UTC");
    const std::string strBoard = "10.0.0.1:2300";
    const double aVolts[] = {1.5, -0.000000596};
    SRow row;
    // The row holds pointers to the board name and the volts, so both must stay alive until it has
    // been written.
    row.pBoard = &strBoard;
    row.ullScan = 42;
    row.tWhen = WallTime{std::chrono::milliseconds(1766325785123LL)};
    row.pVolts = aVolts;
    row.nVolts = 2;
    row.bDigIn = 9;
    row.bOverflow = true;
    std::string s;
    AppendRow(EFormat::Csv, row, s);
    // After the volts come the digital input, here 9, and then the checksum, overflow and A/D
    // fault flags as 0 or 1.
    EXPECT_EQ(s, "10.0.0.1:2300,42,2025-12-21T14:03:05.123+00:00,1.500000000,-0.000000596,9,0,1,0\n");
    row.bGapColumn = true;
    row.bGap = true;
    // AppendRow adds to the end of the string, so without the clear the CSV row would still stand
    // in front.
    s.clear();
    AppendRow(EFormat::Tsv, row, s);
    EXPECT_EQ(s, "10.0.0.1:2300\t42\t2025-12-21T14:03:05.123+00:00\t1.500000000\t-0.000000596\t9\t0\t1\t0\t1\n");
}

TEST(FormatsTest, CodeNamesJsonAndFileNames)
{
    EXPECT_EQ(ErrorText(23), "NOT_CONNECTED (23)");
    EXPECT_EQ(ErrorName(0), "OK");
    EXPECT_EQ(ErrorName(11), "NO_ECHO_COMMAND") << "the driver's table holds a blank";
    EXPECT_EQ(ErrorName(25), "IO_ERROR");
    // Codes beyond either end of the table must not index it; they are spelled out as a number
    // instead.
    EXPECT_EQ(ErrorName(99), "status 99");
    EXPECT_EQ(ErrorName(-1), "status -1");

    EXPECT_EQ(JsonString("a\"b\\c\n\x01\xE9"), "\"a\\\"b\\\\c\\n\\u0001\\u00e9\"");

    EXPECT_TRUE(NamesBoard("scan-{addr}.csv"));
    EXPECT_FALSE(NamesBoard("scan.csv"));
    // The label goes in as it is, colon included, and the next check shows that repeated
    // placeholders are all replaced.
    EXPECT_EQ(ExpandOutputName("scan-{addr}.csv", "10.0.0.1:2300"), "scan-10.0.0.1:2300.csv");
    EXPECT_EQ(ExpandOutputName("{addr}/{addr}.tsv", "b"), "b/b.tsv");
}

TEST(SelfTestFactsTest, LinesOfTheReport)
{
    // The lines vary on purpose: labels end in a colon, a dot or nothing, the firmware line has
    // trailing blanks and the mask line ends in CR LF. The expected values below are free of all
    // that.
    const std::string strText =
        "Vorla 24-bit data acquisition board\n"
        "Firmware Version   11-14-2005  \n"
        "RTC Reading: 12/21/2026 14:03:05\n"
        "MAC code 02:56:4F:52:00:01\n"
        "IP addr. 192.168.1.10\n"
        "Net mask. 255.255.255.0\r\n"
        "Gateway IP. 192.168.1.1\n"
        "DHCP timeout. 30\n"
        "A/D Full scale: 2.0\n"
        "Corrupted Log Memory\n";
    const SSelfTestFacts f = ParseSelfTest(strText);
    EXPECT_EQ(f.strFirmware, "11-14-2005");
    // The value contains colons itself, so it must be cut after the label and not at the last
    // colon of the line.
    EXPECT_EQ(f.strRtc, "12/21/2026 14:03:05");
    EXPECT_EQ(f.strMac, "02:56:4F:52:00:01");
    EXPECT_EQ(f.strIp, "192.168.1.10");
    EXPECT_EQ(f.strMask, "255.255.255.0");
    EXPECT_EQ(f.strGateway, "192.168.1.1");
    EXPECT_EQ(f.optDhcpTimeout, 30);
    // Checked with ASSERT because the next line dereferences the optional.
    ASSERT_TRUE(f.optFullScale);
    EXPECT_DOUBLE_EQ(*f.optFullScale, 2.0);
    EXPECT_TRUE(f.bLogCorrupted);

    // A label whose value is missing or no number leaves its optional empty instead of giving 0,
    // and text without a final newline is still read to its end.
    const SSelfTestFacts g = ParseSelfTest("DHCP timeout. soon\nA/D Full scale: \nno newline at the end");
    EXPECT_TRUE(g.strFirmware.empty());
    EXPECT_FALSE(g.optDhcpTimeout);
    EXPECT_FALSE(g.optFullScale);
    EXPECT_FALSE(g.bLogCorrupted);
}

TEST(SelfTestFactsTest, InputRangeOfTheReport)
{
    // Code 1, +-5 V, is also the fallback: a scale that matches no range, such as 3.3, and a
    // report without the line both lead to it.
    const struct {
        const char* pszReport;
        uint8_t bCode;
        const char* pszText;
    } cases[] = {{"A/D Full scale: 0.045\n", 5, "+-0.045 V"}, {"A/D Full scale: 0.1\n", 3, "+-0.1 V"},
                 {"A/D Full scale: 2.0\n", 7, "+-2 V"},       {"A/D Full scale: 7.0\n", 6, "+-7 V"},
                 {"A/D Full scale: 5.0\n", 1, "+-5 V"},       {"A/D Full scale: 3.3\n", 1, "+-5 V"},
                 {"no range line\n", 1, "+-5 V"}};
    for (const auto& c : cases) {
        const uint8_t bCode = RangeCodeOf(ParseSelfTest(c.pszReport));
        EXPECT_EQ(bCode, c.bCode) << c.pszReport;
        EXPECT_EQ(FullScaleText(bCode), c.pszText) << c.pszReport;
    }
    EXPECT_EQ(FullScaleText(0), "+-5 V");
    // A code past the last range must fall back to the text of +-5 V and not read beyond a table.
    EXPECT_EQ(FullScaleText(200), "+-5 V");
}

TEST(CountPackingTest, EveryCountOfEveryRangeGivesBackTheDriversVolts)
{
    std::vector<int32_t> v(1);
    for (uint8_t bCode = 0; bCode <= 7; ++bCode) {
        const double fStep = facts::VoltsPerCount(bCode);
        // Every fifth count is tried. 5 divides 0xFFFFFF (16777215 is 5 times 3355443), so the
        // loop tests both ends of the range, 0 and full scale. That makes over three million
        // counts per range code.
        for (int32_t lCount = 0; lCount <= 0xFFFFFF; lCount += 5) {
            const double fVolts = Count2Volt(lCount, bCode);
            // ASSERT ends the test at the first mismatch; with this many rounds, a broken
            // conversion would otherwise flood the log.
            ASSERT_TRUE(PackCounts(&fVolts, 1, fStep, v.data())) << int(bCode) << " " << lCount;
            // Packed counts are relative to mid-scale and therefore signed, while the driver's raw
            // counts start at 0.
            ASSERT_EQ(v[0], lCount - MID_SCALE_COUNT);
        }
    }
}

TEST(CountPackingTest, ValuesThatAreNoWholeCountsRefuseTheRow)
{
    const double f = facts::VoltsPerCount(6);
    const double fNan = std::nan("");
    // Packing is meant to be reversible, so a value that is not an exact count must be refused and
    // not rounded. The average case gives 3.5 counts, and that one value refuses the row although
    // the 0.0 beside it would pack. Minus zero equals zero, but an integer cannot keep its sign. A
    // step of 0 would mean dividing by zero.
    const struct {
        const char* pszWhat;
        std::vector<double> vVolts;
        double fStep;
        bool bPacks;
    } cases[] = {
        {"counts", {0.0, 3 * f, -8388608 * f, 8388607 * f}, f, true},
        {"an average of two counts", {0.0, (3 * f + 4 * f) / 2}, f, false},
        {"a fraction of a count", {1234567 * f - 0.3 * f}, f, false},
        {"volts of another range", {1000 * facts::VoltsPerCount(2)}, f, false},
        {"minus zero", {-0.0}, f, false},
        {"not a number", {fNan}, f, false},
        {"beyond any count", {1e12 * f}, f, false},
        {"no step", {0.0}, 0.0, false},
    };
    for (const auto& c : cases) {
        // One slot per value: PackCounts gets a bare pointer, so the caller must provide the room.
        std::vector<int32_t> v(c.vVolts.size());
        EXPECT_EQ(PackCounts(c.vVolts.data(), c.vVolts.size(), c.fStep, v.data()), c.bPacks) << c.pszWhat;
    }
}

TEST(TimeAxisTest, RowsOnePeriodApartFromTheFirstDeliverysArrival)
{
    EXPECT_EQ(PeriodNanos(1000.0), 1e6);
    // A period of 0 stands for an unknown rate; zero, negative and NaN rates all lead to it.
    EXPECT_EQ(PeriodNanos(0.0), 0.0);
    EXPECT_EQ(PeriodNanos(std::nan("")), 0.0);
    EXPECT_EQ(PeriodNanos(-5.0), 0.0);
    // The period stays a fraction, and rounding happens after multiplying by the row index. Three
    // rows at 333333.33 ns make 1000000 ns, where a period cut to whole nanoseconds would give
    // 999999 and drift further with each row.
    EXPECT_EQ(RowTimeOf(100, 3, 1e9 / 3000.0), 100 + 1000000);
    EXPECT_EQ(RowTimeOf(100, 0, 1e6), 100);
    // The start is the arrival less one period for each row after the first: ten rows of 1 ms
    // arriving at 10 ms start at 10 - 9 = 1 ms. If bAfter is set, llAfter is a lower bound, so a
    // bound of 4 ms moves that start to 4 ms. With no rows the start is the arrival itself and not
    // one period later.
    const struct {
        int64_t llArrival;
        uint64_t ullRows;
        double fPeriod;
        bool bAfter;
        int64_t llAfter, llStart;
    } cases[] = {
        {10'000'000, 10, 1e6, false, 0, 1'000'000},            // the tenth row on the arrival
        {10'000'000, 1, 1e6, false, 0, 10'000'000},             // one row: on the arrival
        {10'000'000, 0, 1e6, false, 0, 10'000'000},
        {10'000'000, 10, 1e6, true, 500'000, 1'000'000},        // after the segment before
        {10'000'000, 10, 1e6, true, 4'000'000, 4'000'000},      // a clock set back: not before it
        {10'000'000, 4, 1e9 / 3000.0, false, 0, 9'000'000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SegmentStart(c.llArrival, c.ullRows, c.fPeriod, c.bAfter, c.llAfter), c.llStart) << c.llArrival << " " << c.ullRows;
}

TEST(TimeAxisTest, RowsPlacedAsTheyComeTakeTheirSegmentsTime)
{
    // Rows as the run hands them over: each with its delivery's arrival.
    // bBreak: the link was lost before it; fRate: the rate of a start from it.
    const struct {
        // Times are in nanoseconds. The first three rows share the 10 ms arrival at 1 ms apart, so
        // their segment starts at 8 ms. Row 6 starts anew at 2 ms apart; its arrival would put it
        // at 9.5 ms, but row 5 lies at 12 ms, so it goes to 14 ms. An fRate of 0 leaves the rate
        // as it was, so the 2 ms still hold from row 20 on.
        uint64_t ullScan;
        int64_t llArrival;
        bool bBreak;
        double fRate;
        bool bBegins;   // it begins a segment
        bool bKnown;    // its time is known as it is placed
        int64_t llTime;
    } rows[] = {
        {1, 10'000'000, false, 1000.0, true, false, 8'000'000},   // the first delivery: its last row on its arrival
        {2, 10'000'000, false, 0.0, false, false, 9'000'000},
        {3, 10'000'000, false, 0.0, false, false, 10'000'000},
        {4, 25'000'000, false, 0.0, false, true, 11'000'000},      // a late delivery moves no row
        {5, 25'000'000, false, 0.0, false, true, 12'000'000},
        {6, 11'500'000, true, 500.0, true, false, 14'000'000},     // resumed, the host's clock set back: after row 5
        {7, 11'500'000, false, 0.0, false, false, 16'000'000},
        {20, 40'000'000, false, 0.0, true, false, 40'000'000},     // a scan number that does not follow: a new start
        {21, 41'000'000, false, 0.0, false, true, 42'000'000},
        {30, 50'000'000, false, 0.0, true, false, 48'000'000},
        {31, 50'000'000, false, 0.0, false, false, 50'000'000},
        // A new start within the delivery: the segment before it is
        // settled as this row is placed, and this one waits after row 31.
        {40, 50'000'000, false, 0.0, true, false, 52'000'000},
        {41, 53'000'000, false, 0.0, false, true, 54'000'000},
    };
    // One axis sees all the rows in turn, because the expected times depend on what earlier rows
    // left behind.
    CTimeAxis axis;
    // Holds the expected times of rows whose segment start is still open. The start depends on how
    // many rows the first delivery brings, which is known only once that delivery is over.
    std::vector<std::pair<uint64_t, int64_t>> vWaiting;   // placed, their time not yet known
    int64_t llWaitingArrival = 0;
    // A row of another delivery, or another call, ends the waiting rows' delivery.
    const auto Over = [&] {
        EXPECT_TRUE(axis.Waiting());
        // Settles the start from the rows placed so far. TimeOf is asked for the waiting rows only
        // after this call, and a second call has nothing left to settle and returns false.
        EXPECT_TRUE(axis.DeliveryOver());
        EXPECT_FALSE(axis.Waiting());
        EXPECT_EQ(axis.Start(), vWaiting.front().second) << "the start is the first row's time";
        for (const auto& [ullScan, llTime] : vWaiting) EXPECT_EQ(axis.TimeOf(ullScan), llTime) << "scan " << ullScan;
        vWaiting.clear();
        EXPECT_FALSE(axis.DeliveryOver()) << "settled once";
    };
    for (const auto& r : rows) {
        // This must come before Break, SetRate and Place: the waiting rows belong to the delivery
        // before and have to be settled with its rate and row count, not with those of the new
        // row.
        if (!vWaiting.empty() && r.llArrival != llWaitingArrival) Over();
        if (r.bBreak) axis.Break();
        // Set before Place, so that the row which begins a segment is already timed with the new
        // rate.
        if (r.fRate > 0.0) axis.SetRate(r.fRate);
        const bool bKnown = axis.Place(r.ullScan, r.llArrival);
        EXPECT_EQ(bKnown, r.bKnown) << "scan " << r.ullScan;
        EXPECT_EQ(axis.Began(), r.bBegins) << "scan " << r.ullScan;
        // Reached at row 40: it has the same arrival as rows 30 and 31, so the check at the top of
        // the loop did not settle them, and Place had to do it. Start still tells the 48 ms of row
        // 30 at this point, though row 40 has already begun the next segment.
        if (axis.Settled()) {
            // Only a segment that waited is settled, and the start told is its own.
            ASSERT_FALSE(vWaiting.empty()) << "scan " << r.ullScan;
            EXPECT_EQ(axis.Start(), vWaiting.front().second) << "scan " << r.ullScan;
            vWaiting.clear();
        }
        if (bKnown) {
            EXPECT_EQ(axis.TimeOf(r.ullScan), r.llTime) << "scan " << r.ullScan;
        } else {
            vWaiting.emplace_back(r.ullScan, r.llTime);
            llWaitingArrival = r.llArrival;
        }
    }
    // The last row has a known time, so nothing may be left waiting; leftover entries would be
    // expectations that were never compared.
    EXPECT_TRUE(vWaiting.empty());
}

TEST(ScanMathTest, RowTimesSpreadBackButNeverBackwards)
{
    using std::chrono::milliseconds;
    // Ten scans at 1000 per second, delivered at 1000 ms: 991 .. 1000 ms.
    std::vector<Micros> v = RowTimes(Micros(1000000), 10, 1000.0, Micros(0));
    ASSERT_EQ(v.size(), 10u);
    // Ten rows have nine gaps of 1 ms between them, so the first lies at 1000 - 9 = 991 ms and the
    // last on the delivery.
    EXPECT_EQ(v.front(), Micros(991000));
    EXPECT_EQ(v.back(), Micros(1000000));
    // The previous delivery's last row was at 995 ms: nothing goes before it.
    v = RowTimes(Micros(1000000), 10, 1000.0, Micros(995000));
    EXPECT_EQ(v.front(), Micros(995000));
    // Equal times are allowed: the floor of 995 ms leaves less than nine periods for ten rows, so
    // the order must hold but not a strict increase.
    for (std::size_t i = 1; i < v.size(); ++i) EXPECT_LE(v[i - 1], v[i]);
    EXPECT_EQ(v.back(), Micros(1000000));
    // An unknown rate puts every row at the delivery.
    v = RowTimes(Micros(5), 3, 0.0, Micros(0));
    EXPECT_EQ(v, (std::vector<Micros>{Micros(5), Micros(5), Micros(5)}));
    // A delivery without rows gives an empty list; the count of gaps, rows less one, must not wrap
    // around at zero.
    EXPECT_TRUE(RowTimes(Micros(5), 0, 10.0, Micros(0)).empty());
}

TEST(ScanMathTest, ReconnectPausesAndSilence)
{
    using std::chrono::milliseconds;
    std::vector<long> v;
    milliseconds ms{0};
    // Each pause is worked out from the one before, beginning with 0 for the first attempt. It
    // doubles from 1 s, and 16 s would become 32 s but is held at 30 s.
    for (int i = 0; i < 8; ++i) v.push_back((ms = NextReconnectPause(ms)).count());
    EXPECT_EQ(v, (std::vector<long>{1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000}));
    EXPECT_EQ(SilenceLimit(1000.0), milliseconds(5000));
    // At 0.5 scans per second a period is 2 s, and ten of them make 20 s. At 1000 per second ten
    // periods are just 10 ms, so the floor of 5 s applies, as it does for an unknown rate.
    EXPECT_EQ(SilenceLimit(0.5), milliseconds(20000)) << "ten slow scan periods";
    EXPECT_EQ(SilenceLimit(0.0), milliseconds(5000));
}

TEST(ScanMathTest, LogMemoryLeavesTheFirstRecordOut)
{
    // A record counts as its text length plus 10 bytes. The first one is skipped despite its 200
    // characters, which leaves 5 + 10 and 0 + 10, or 25 bytes; 0.25 percent is cut to 0.
    std::vector<ERROR_RECORD> v(3);
    v[0].bTextLen = 200;
    v[1].bTextLen = 5;
    v[2].bTextLen = 0;
    EXPECT_EQ(LogMemoryPercent(v.data(), 3), 0) << "25 bytes of 10000";
    std::vector<ERROR_RECORD> w(41);
    for (ERROR_RECORD& r : w) r.bTextLen = 255;
    // 40 times 265 is 10600 bytes of 10000, so the result can pass 100 and callers must not take
    // that as its upper limit.
    EXPECT_EQ(LogMemoryPercent(w.data(), 41), 106) << "40 records of 265 bytes";
    EXPECT_EQ(LogMemoryPercent(w.data(), 0), 0);
}

TEST(StatusLinesTest, OneLinePerBoard)
{
    SBoardStatus s;
    s.strBoard = "10.0.0.1";
    s.strState = "scanning";
    s.ullScans = 1234;
    s.fScansPerSecond = 99.95;
    s.fScanRate = 100.0;
    s.bOverflow = true;
    // 14 is the width of the board column. The 8 characters of the address are padded to 14 and
    // two more blanks follow, which makes the eight blanks expected below.
    const std::string str = RenderStatusLine(s, 14);
    EXPECT_EQ(str.rfind("10.0.0.1        scanning", 0), 0u) << str;
    EXPECT_NE(str.find(" 1234 scans"), std::string::npos) << str;
    EXPECT_NE(str.find("100.0 of 100.0 scans/s"), std::string::npos) << "measured of the board's scan rate: " << str;
    EXPECT_NE(str.find("flags: overflow"), std::string::npos) << str;
    // A slow scan's rate keeps its digits; before the start only the measured one.
    s.fScansPerSecond = 0.0667;
    s.fScanRate = 0.0666;
    EXPECT_NE(RenderStatusLine(s, 14).find("0.067 of 0.067 scans/s"), std::string::npos) << RenderStatusLine(s, 14);
    // A scan rate of 0 means it is not known yet, so the "of" part is left out instead of showing
    // a rate of 0.
    s.fScanRate = 0.0;
    EXPECT_EQ(RenderStatusLine(s, 14).find(" of "), std::string::npos) << RenderStatusLine(s, 14);
    EXPECT_EQ(TriggerWaitText(2, true), "waiting for input 2 rising");
    EXPECT_EQ(TriggerWaitText(7, false), "waiting for input 7 falling");
    EXPECT_EQ(StartLine("ad0 ad1 ad6 ad7", 400.032, 20.0016, ""),
              "scanning ad0 ad1 ad6 ad7 at 400.032 conversions/s: 20.002 rows per second");
    EXPECT_EQ(FlagsText(true, false, true), "checksum, A/D fault");
    EXPECT_EQ(FlagsText(false, false, false), "none");
}

TEST(RotationTest, TimesSizesAndNames)
{
    // A rotation goes either by time or by size, and the unused column is 0, matching value_or(0)
    // on the optional that stays empty. KB, MB and TB are powers of 1000, KiB, GiB and TiB powers
    // of 1024: 64KB is 64000 bytes, 4KiB is 4096.
    const struct {
        const char* psz;
        double fSeconds;   // 0: a size
        uint64_t ullBytes;
    } good[] = {{"90s", 90, 0},         {"30m", 1800, 0},       {"1h", 3600, 0},       {"2d", 172800, 0},
                {"1.5h", 5400, 0},      {"512MB", 0, 512000000}, {"64KB", 0, 64000},    {"1GiB", 0, 1073741824},
                {"4KiB", 0, 4096},      {"1000TB", 0, 1000000000000000}, {"2TiB", 0, 2199023255552}};
    for (const auto& g : good) {
        SRotation r;
        std::string strError;
        ASSERT_TRUE(ParseRotation(g.psz, r, strError)) << g.psz << ": " << strError;
        EXPECT_EQ(r.optSeconds.value_or(0), g.fSeconds) << g.psz;
        EXPECT_EQ(r.optBytes.value_or(0), g.ullBytes) << g.psz;
    }
    // A unit is required, exponents and combined units such as 1h30m are refused, and 100B lies
    // under the smallest size.
    for (const char* psz : {"", "h", "10", "10x", "-1h", "0s", "nanh", "1e3s", "0.5s", "100B", "1h30m"}) {
        SRotation r;
        std::string strError;
        EXPECT_FALSE(ParseRotation(psz, r, strError)) << psz;
        EXPECT_NE(strError.find("--rotate"), std::string::npos) << psz;
        // A refused text must leave the result without any limit, so that a caller who looks at it
        // does not rotate by a half-read value.
        EXPECT_FALSE(r.Rotates()) << psz;
    }
    // The limits a refusal names are taken as written.
    for (const auto& [pszBeyond, pszLimit] : {std::pair{"1001TB", "1000TB"}, {"4095B", "4KiB"}}) {
        SRotation r;
        std::string strError;
        EXPECT_FALSE(ParseRotation(pszBeyond, r, strError)) << pszBeyond;
        EXPECT_NE(strError.find(std::string("between 4KiB and 1000TB, not ") + pszBeyond), std::string::npos)
            << strError;
        EXPECT_TRUE(ParseRotation(pszLimit, r, strError)) << pszLimit << ": " << strError;
    }
    EXPECT_EQ(WithSequence("run.h5"), "run-{seq}.h5");
    EXPECT_EQ(WithSequence("out/scan-{addr}.csv"), "out/scan-{addr}-{seq}.csv");
    // The dot is in the directory name, so the file has no extension and the number goes at the
    // end of the whole name.
    EXPECT_EQ(WithSequence("a.b/run"), "a.b/run-{seq}");
    EXPECT_EQ(WithSequence("x-{seq}.h5"), "x-{seq}.h5");
    EXPECT_EQ(ExpandSequence("x-{seq}-{seq}.h5", 7), "x-0007-0007.h5");
    // Four digits are the least, not the most: a longer number is written in full, so names stay
    // distinct after 9999.
    EXPECT_EQ(ExpandSequence("x-{seq}.h5", 12345), "x-12345.h5");

    std::deque<std::string> v{"1", "2", "3", "4"};
    // 0 means no limit, so all files are kept and the list stays as it is.
    EXPECT_EQ(FilesBeyondKeep(v, 0), std::vector<std::string>{});
    // The names are taken from the front, where the oldest stand if new ones are added at the
    // back, and they leave the deque as they are returned. The next check therefore sees just the
    // last two.
    EXPECT_EQ(FilesBeyondKeep(v, 2), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(v, (std::deque<std::string>{"3", "4"}));

    EXPECT_EQ(FormatForName("a.h5"), EFormat::Hdf5);
    EXPECT_EQ(FormatForName("a.hdf5"), EFormat::Hdf5);
    EXPECT_EQ(FormatForName("a.tsv"), EFormat::Tsv);
    // The last extension decides, and a name without a known one counts as CSV.
    EXPECT_EQ(FormatForName("a.h5.csv"), EFormat::Csv);
    EXPECT_EQ(FormatForName(""), EFormat::Csv);
}

TEST(RotationTest, SequenceNumbersOnAfterTheHighestOfTheSameName)
{
    // The next number is one above the highest found, whatever the order of the names and the gaps
    // between them: 1, 42 and 7 lead to 43. The rest of the pattern must match literally, so the
    // files of port 24 do not count for port 23. A pattern without {seq} starts at 1.
    const struct {
        std::vector<std::string> vNames;
        const char* pszPattern;
        unsigned nNext;
    } cases[] = {
        {{}, "run-{seq}.h5", 1},
        {{"run-0001.h5", "run-0042.h5", "run-0007.h5"}, "run-{seq}.h5", 43},
        {{"run-12345.h5"}, "run-{seq}.h5", 12346},
        // Other names, other extensions, fewer than four digits, letters: not of the set.
        {{"run-0009.csv", "xrun-0050.h5", "run-050.h5", "run-00a1.h5", "run-.h5", "run-0003.h5.bak"}, "run-{seq}.h5", 1},
        {{"127.0.0.1:23-0004.csv", "127.0.0.1:24-0010.csv"}, "127.0.0.1:23-{seq}.csv", 5},
        {{"0002-day.csv"}, "{seq}-day.csv", 3},
        {{"run-0005.h5"}, "run.h5", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(NextSequence(c.vNames, c.pszPattern), c.nNext) << c.pszPattern;
}

TEST(RunSummaryTest, CountersAndFilesPerBoard)
{
    SBoardSummary a;
    a.strBoard = "10.0.0.1";
    a.strState = "done";
    a.strEnd = "its duration passed";
    a.optDurationSec = 5.0004;
    a.strBoardStart = "01/04/2027 01:08:17";
    a.strBoardStop = "01/04/2027 01:08:22";
    a.fBoardSeconds = 4.25;
    a.nSegments = 3;
    a.nSegmentsTimed = 2;
    a.counters.ullPoints = 400;
    a.counters.ullScans = 100;
    a.counters.ullRowsWritten = 90;
    a.counters.ullReconnects = 2;
    a.counters.fSecondsLost = 1.25;
    // With bFiles set, the row counts are given as numbers, and rows_not_written is scans less
    // rows written, 100 - 90 = 10. Board b leaves it unset and gets null for both, which keeps "no
    // files asked for" apart from "nothing written".
    a.bFiles = true;
    // The quotes in the name are there to be escaped in the JSON.
    a.vFiles = {"r-\"1\".csv"};
    SBoardSummary b;
    b.strBoard = "10.0.0.2";
    b.strState = "failed";
    b.strEnd = "connection refused";
    b.strBoardTimesNote = "no board times";
    a.vNoCounters = {{"r-2.h5", "cannot write r-2.h5: No space left on device (flushing)"}};
    // The text is compared whole, so key order, line breaks and the three decimals of the seconds
    // are fixed here: 5.0004 comes out as 5.000. Values that board b never set become null, while
    // its counters and segment numbers stay 0.
    EXPECT_EQ(SummaryJson("20270104T010203Z-0a1b2c3d", {a, b}, 1),
              "{\"exit_status\": 1, \"run_id\": \"20270104T010203Z-0a1b2c3d\", \"boards\": [\n"
              "  {\"board\": \"10.0.0.1\", \"state\": \"done\", \"end\": \"its duration passed\", \"points\": 400, "
              "\"scans\": 100, "
              "\"checksum_errors\": 0, \"overflows\": 0, \"ad_faults\": 0, \"reconnects\": 2, \"seconds_lost\": 1.250, "
              "\"longest_gap_s\": 0.000, \"rows_written\": 90, \"rows_not_written\": 10, \"files\": [\"r-\\\"1\\\".csv\"], "
              "\"files_without_counters\": [{\"file\": \"r-2.h5\", "
              "\"why\": \"cannot write r-2.h5: No space left on device (flushing)\"}], "
              "\"duration_s\": 5.000, \"board_start\": \"01/04/2027 01:08:17\", \"board_stop\": \"01/04/2027 01:08:22\", "
              "\"board_seconds\": 4.250, \"segments\": 3, \"segments_timed\": 2, \"board_times_note\": null},\n"
              "  {\"board\": \"10.0.0.2\", \"state\": \"failed\", \"end\": \"connection refused\", \"points\": 0, "
              "\"scans\": 0, \"checksum_errors\": 0, \"overflows\": 0, \"ad_faults\": 0, \"reconnects\": 0, "
              "\"seconds_lost\": 0.000, \"longest_gap_s\": 0.000, \"rows_written\": null, \"rows_not_written\": null, "
              "\"files\": [], \"files_without_counters\": [], \"duration_s\": null, \"board_start\": null, \"board_stop\": null, \"board_seconds\": null, "
              "\"segments\": 0, \"segments_timed\": 0, \"board_times_note\": \"no board times\"}\n]}\n");
}

}  // namespace
}  // namespace cli
