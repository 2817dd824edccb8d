// The scan log's text, byte for byte: its name, head, data lines and end
// lines for every kind of scan, from records filled by hand.
#include "model/ScanLog.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using demo::BoardSettings;

// The rule under a single channel head, a fixed text; the heads of the other scan kinds have
// theirs computed from the column widths.
const std::string RULE_35(35, '=');

// One scan's input to the log functions. Everything in o and in the volts starts at zero, so a
// test sets just what it needs: range code 0 gives six decimals and columns of 12. The extended
// tests also count on a default BoardSettings selecting no extended channel.
struct SRecords {
    SSCAN_OBJ o{};
    std::unique_ptr<SSCAN_VOLTS_BUFF> pV = std::make_unique<SSCAN_VOLTS_BUFF>();
    BoardSettings s;
};

// Splits at each CR LF. After the last one pos must equal the text's size, so a tail without its
// line end fails the test instead of being dropped. Empty text gives no lines and passes.
std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    for (size_t end; (end = text.find("\r\n", pos)) != std::string::npos; pos = end + 2)
        lines.push_back(text.substr(pos, end - pos));
    EXPECT_EQ(pos, text.size()) << "every line ends in CR LF";
    return lines;
}

// The dots of the address become dashes, and the numbers are month, day, year, hour, minute and
// second. All but the year are padded to two digits, as 1 becomes 01.
TEST(ScanLogName, AddressDateAndTime)
{
    EXPECT_EQ(demo::ScanLogFileName("10.0.0.5", 1, 29, 2008, 14, 5, 33), "10-0-0-5_01-29-2008_14-05-33.txt");
    EXPECT_EQ(demo::ScanLogFileName("192.168.100.250", 12, 3, 2026, 0, 0, 0),
              "192-168-100-250_12-03-2026_00-00-00.txt");
}

// Zero volts take 9, 10 or 11 characters for six, seven or eight decimals, which gives 12, 13 or
// 14 with the three added.
TEST(ScanLogHead, ColumnsAreAsWideAsTheVoltsPlusThree)
{
    EXPECT_EQ(demo::VoltsColumnWidth(0), 12);
    EXPECT_EQ(demo::VoltsColumnWidth(1), 12);
    EXPECT_EQ(demo::VoltsColumnWidth(2), 13);
    EXPECT_EQ(demo::VoltsColumnWidth(7), 13);
    EXPECT_EQ(demo::VoltsColumnWidth(3), 14);
    EXPECT_EQ(demo::VoltsColumnWidth(5), 14);
}

TEST(ScanLogHead, SingleChannel)
{
    SRecords r;
    r.o.bScanType = SINGLE_CHANNEL_SCAN;
    r.o.bSelChanOrNumOfChan = 3;
    r.o.fRate = 1000.0;
    EXPECT_EQ(demo::ScanLogHeadLines({"4", "3", "2"}, r.o, r.s),
              (std::vector<std::string>{"Running average :4", "Scan Rate :1000.000", "Single channel scan 3",
                                        "SCAN ####  AD3         Dig Inp", RULE_35}));
    // Seven decimals: columns of 13.
    r.o.bADRange = 2;
    // A rate below one has no digit before its point, so 0.5 is logged as .500.
    r.o.fRate = 0.5;
    EXPECT_EQ(demo::ScanLogHeadLines({"16", "3", "2"}, r.o, r.s)[3], "SCAN ####  AD3          Dig Inp");
    EXPECT_EQ(demo::ScanLogHeadLines({"16", "3", "2"}, r.o, r.s)[1], "Scan Rate :.500");
}

// Four positions stand for AD0, AD1, AD6 and AD7, not for channels 0 to 3. The rate here comes
// from fScanRate, where a single channel scan logs fRate.
TEST(ScanLogHead, MultiChannelNamesItsRows)
{
    SRecords r;
    r.o.bScanType = MULTI_CHANNEL_SCAN;
    r.o.bSelChanOrNumOfChan = 4;
    r.o.fScanRate = 50.0;
    EXPECT_EQ(demo::ScanLogHeadLines({"1", "0", "4"}, r.o, r.s),
              (std::vector<std::string>{"Running average :1", "Scan Rate :50.000", "Multi channel scan 4",
                                        "SCAN ####  AD0         AD1         AD6         AD7         Dig Inp",
                                        std::string(11 + 4 * 12 + 10 + 1, '=')}));
}

// The record's 3 decides the columns, while the number ending the third line is the last of the
// texts passed in, here 2. The two differ on purpose, to show which source each line uses.
TEST(ScanLogHead, ACalibrationScanOfThreePositionsLogsAD0AD1AD7)
{
    SRecords r;
    r.o.bScanType = MULTI_CHANNEL_CALIB_SCAN;
    r.o.bSelChanOrNumOfChan = 3;
    r.o.fScanRate = 66.666666;
    EXPECT_EQ(demo::ScanLogHeadLines({"4", "0", "2"}, r.o, r.s),
              (std::vector<std::string>{"Running average :4", "Scan Rate :66.667",
                                        "Multi channel scan with calibration applied2",
                                        "SCAN ####  AD0         AD1         AD7         Dig Inp",
                                        std::string(11 + 3 * 12 + 10 + 1, '=')}));
}

TEST(ScanLogHead, ExtendedNamesEverySubChannel)
{
    SRecords r;
    r.o.bScanType = EXTENDED_SCAN;
    r.o.fScanRate = 12.5;
    // Both ends of a range count: 9 to 10 gives two columns and 0 to 0 gives one.
    r.s.ExAD0Start = 9;
    r.s.ExAD0End = 10;
    r.s.ExAD1Start = 0;
    r.s.ExAD1End = 0;
    r.s.ExAD6 = 1;
    r.s.ExAD7 = 1;
    const std::vector<std::string> head = demo::ScanLogHeadLines({"4", "0", "2"}, r.o, r.s);
    EXPECT_EQ(head, (std::vector<std::string>{
                        "Running average :4", "Scan Rate :12.500", "Extended channel scan mode",
                        "SCAN ####  AD0_09      AD0_10      AD1_00      AD6         AD7         Dig Inp",
                        // 11, w for AD0, AD1 and AD7 columns, 12 for AD6, w, 1
                        std::string(11 + 4 * 12 + 12 + 12 + 1, '=')}));
    r.o.bScanType = EXTENDED_CALIB_SCAN;
    r.o.bADRange = 3; // eight decimals: columns of 14; the AD6 column still counts 12
    // A start of -1 drops the whole group, although the end values set above remain.
    r.s.ExAD0Start = -1;
    r.s.ExAD1Start = -1;
    const std::vector<std::string> cal = demo::ScanLogHeadLines({"4", "0", "2"}, r.o, r.s);
    EXPECT_EQ(cal[2], "Extended channel scan mode with calibration");
    EXPECT_EQ(cal[3], "SCAN ####  AD6           AD7           Dig Inp");
    EXPECT_EQ(cal[4], std::string(11 + 14 + 12 + 14 + 1, '='));
}

TEST(ScanLogLines, SingleChannelScan1234)
{
    SRecords r;
    r.o.bScanType = SINGLE_CHANNEL_SCAN;
    r.o.bNumOfDataChan = 2;
    // The first line's number is the completed scans less the points received, 1236 - 3 = 1233.
    r.o.ulScansCompleted = 1236;
    r.o.ulRecvDataPoints = 3;
    // bNumOfDataChan picks the row of volts, here row 2.
    r.pV->fVolts[2][0] = 1.234567;
    r.pV->fVolts[2][1] = -0.5;
    r.pV->fVolts[2][2] = 0.0;
    r.o.bDigIn[0] = 5;
    r.o.bDigIn[1] = 255;
    r.o.bDigIn[2] = 0;
    std::string text;
    demo::AppendScanLogLines(text, r.o, *r.pV, r.s);
    EXPECT_EQ(Lines(text), (std::vector<std::string>{"000001233   1.234567    5", "000001234  -0.500000    255",
                                                      "000001235   0.000000    0"}));
}

TEST(ScanLogLines, MultiChannelScansWithTheLastPointsDigitalInputs)
{
    SRecords r;
    r.o.bScanType = MULTI_CHANNEL_CALIB_SCAN;
    r.o.bSelChanOrNumOfChan = 3;
    r.o.ulScansCompleted = 20;
    // Six points at three positions each make two scans, so numbering starts at 20 - 2 = 18. Volts
    // are indexed by scan, digital inputs by point: the scans end at points 2 and 5, and those are
    // the inputs logged.
    r.o.ulRecvDataPoints = 6; // two scans
    for (int i = 0; i < 2; ++i) {
        r.pV->fVolts[0][i] = 0.5 + i;
        r.pV->fVolts[1][i] = -1.25;
        r.pV->fVolts[7][i] = 0.75;
        r.pV->fVolts[6][i] = 9.0; // not a position of this scan
    }
    for (int p = 0; p < 6; ++p)
        r.o.bDigIn[p] = static_cast<uint8_t>(p);
    std::string text;
    demo::AppendScanLogLines(text, r.o, *r.pV, r.s);
    EXPECT_EQ(Lines(text), (std::vector<std::string>{"000000018   0.500000   -1.250000    0.750000    2",
                                                      "000000019   1.500000   -1.250000    0.750000    5"}));

    // Seven decimals for the 1 V range; a plain scan of one position.
    r.o.bScanType = MULTI_CHANNEL_SCAN;
    r.o.bSelChanOrNumOfChan = 1;
    r.o.bADRange = 2;
    r.o.ulRecvDataPoints = 1;
    text.clear();
    demo::AppendScanLogLines(text, r.o, *r.pV, r.s);
    EXPECT_EQ(Lines(text), (std::vector<std::string>{"000000019   0.5000000    0"}));
}

TEST(ScanLogLines, ExtendedScansNumberFromOneAndRunThroughTheValues)
{
    SRecords r;
    r.o.bScanType = EXTENDED_SCAN;
    r.s.ExAD0Start = 0;
    r.s.ExAD0End = 1;
    r.s.ExAD7 = 1;
    // Values lie scan after scan, three to a scan here: AD0_00, AD0_01, AD7. The digital inputs
    // run in step with them, and the third of each scan is logged. The first number is 41 - 2 + 1
    // = 40.
    r.s.ExScanValues = {0.5, 1.0, -2.0, 0.25, 0.125, 3.0};
    r.s.ExScanDigIn = {1, 2, 3, 4, 5, 6};
    r.s.ExScanCount = 2;
    r.s.ExScansTotal = 41;
    std::string text;
    demo::AppendScanLogLines(text, r.o, *r.pV, r.s);
    EXPECT_EQ(Lines(text), (std::vector<std::string>{"000000040   0.500000    1.000000   -2.000000    3",
                                                      "000000041   0.250000    0.125000    3.000000    6"}));
}

TEST(ScanLogLines, CountsBeyondTheRecordsReadNothingBeyondThem)
{
    SRecords r;
    r.o.bScanType = SINGLE_CHANNEL_SCAN;
    r.o.bNumOfDataChan = 200; // no such row
    // The lines stop at MAX_DATA_POINTS, but numbering still uses the full count: 100000 - 100000
    // gives 0 for the first line.
    r.o.ulRecvDataPoints = 100000;
    r.o.ulScansCompleted = 100000;
    std::string text;
    demo::AppendScanLogLines(text, r.o, *r.pV, r.s);
    const std::vector<std::string> lines = Lines(text);
    ASSERT_EQ(lines.size(), static_cast<size_t>(MAX_DATA_POINTS));
    EXPECT_EQ(lines[0], "000000000   0.000000    0");

    r.o.bScanType = MULTI_CHANNEL_SCAN;
    r.o.bSelChanOrNumOfChan = 0; // no positions: every point is a scan of nothing
    text.clear();
    demo::AppendScanLogLines(text, r.o, *r.pV, r.s);
    EXPECT_EQ(Lines(text).size(), static_cast<size_t>(MAX_DATA_POINTS));

    r.o.bScanType = EXTENDED_SCAN;
    r.s.ExAD6 = 1;
    // With AD6 alone each scan takes one value, so the lines end after the two values held.
    // Numbering again uses the claimed count, 1000 - 1000 + 1 = 1.
    r.s.ExScanCount = 1000; // more scans than values held
    r.s.ExScanValues = {1.0, 2.0};
    r.s.ExScanDigIn = {7, 8};
    r.s.ExScansTotal = 1000;
    text.clear();
    demo::AppendScanLogLines(text, r.o, *r.pV, r.s);
    EXPECT_EQ(Lines(text), (std::vector<std::string>{"000000001   1.000000    7", "000000002   2.000000    8"}));
}

TEST(ScanLogEnd, TimesAndDurationPaddedInTheCallbackStop)
{
    EXPECT_EQ(demo::ScanLogEndLines("01/29/2008 2:05:33 PM", "01/29/2008 2:06:03 PM", 30.0125, false),
              (std::vector<std::string>{"Scan Started At :01/29/2008 2:05:33 PM", "Scan Stopped At :01/29/2008 2:06:03 PM",
                                        "Scan Duration :30.013 secs"}));
    // With the last argument true each time is padded to 50 characters, the label not counted. The
    // start time has 21, so 29 blanks follow, and an empty stop time becomes 50 blanks. The
    // duration is not padded, and unlike a rate it keeps a zero before its point.
    const std::vector<std::string> padded = demo::ScanLogEndLines("01/29/2008 2:05:33 PM", "", 0.0, true);
    EXPECT_EQ(padded[0], "Scan Started At :01/29/2008 2:05:33 PM" + std::string(50 - 21, ' '));
    EXPECT_EQ(padded[1], "Scan Stopped At :" + std::string(50, ' '));
    EXPECT_EQ(padded[2], "Scan Duration :0.000 secs");
    EXPECT_EQ(demo::ScanLogEndLines("", "", 12345.6789, false)[2], "Scan Duration :12345.679 secs");
}

} // namespace
