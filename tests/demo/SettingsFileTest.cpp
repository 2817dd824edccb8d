// "Ravix.cfg": its exact written form, its reading (keys anywhere in an
// item, blocks, conversions, clamps, the scan type from its lines, the
// program-wide lines, foreign lines), a bad value that costs only its own
// setting and is reported by its line, reading only regular files, and
// saving that never leaves a broken file.
#include "model/SettingsFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <locale>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

namespace demo {
namespace {

namespace fs = std::filesystem;

// ---- Helpers ----

std::string ReadBytes(const fs::path &path)
{
    // Binary mode keeps CR LF pairs as they are on disk. A file that can't be opened gives an
    // empty string rather than an error, so a missing fixture shows up later as a differing line
    // count in ExpectSameLines.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Replaces the whole content of the file with exactly these bytes. The stream is closed on return,
// so a load or save called next sees all of them.
void WriteBytes(const fs::path &path, const std::string &szBytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << szBytes;
}

std::string Fixture(const char *pszName) { return ReadBytes(fs::path(SETTINGS_TEST_DATA) / pszName); }

// The lines of a text whose every line ends in CR LF; a stray CR or LF
// fails the test.
std::vector<std::string> CrlfLines(const std::string &szText)
{
    // "a\r\nb\r\n" gives {"a", "b"}, and an empty text gives no lines. A tail without CR LF fails
    // the test and is left out of the result, so callers that index the lines check the count
    // first.
    std::vector<std::string> lines;
    std::size_t nStart = 0;
    while (nStart < szText.size()) {
        const std::size_t nEnd = szText.find("\r\n", nStart);
        EXPECT_NE(nEnd, std::string::npos) << "last line without CR LF";
        if (nEnd == std::string::npos) break;
        std::string szLine = szText.substr(nStart, nEnd - nStart);
        // The search above stops at the CR LF pair only, so a lone CR or LF stays inside the
        // piece: "a\nb\r\n" comes out as the single line "a\nb" and is caught here.
        EXPECT_EQ(szLine.find_first_of("\r\n"), std::string::npos) << "stray line end in: " << szLine;
        lines.push_back(std::move(szLine));
        nStart = nEnd + 2;
    }
    return lines;
}

// Compares line by line first, so that a difference is shown with its block and its 1-based row,
// the same row numbers the tables of bad values use. Index 3 * LINES_PER_BOARD_BLOCK + 13, for
// example, is shown as block 3, row 14.
void ExpectSameLines(const std::string &szActual, const std::string &szExpected)
{
    const std::vector<std::string> actual = CrlfLines(szActual);
    const std::vector<std::string> expected = CrlfLines(szExpected);
    // Guards the indexing below: with unequal counts the helper returns here. The assertion ends
    // this helper only, and the calling test goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_EQ(actual[i], expected[i]) << "line " << i + 1 << " (block " << i / LINES_PER_BOARD_BLOCK
                                          << ", row " << i % LINES_PER_BOARD_BLOCK + 1 << ")";
    // EXPECT_TRUE on the comparison, instead of EXPECT_EQ on the strings, keeps two whole settings
    // texts out of the failure output.
    EXPECT_TRUE(szActual == szExpected) << "the texts differ in their bytes";
}

// The inverse of CrlfLines for lines that hold no line end themselves. The last line gets its CR
// LF too, so joined pieces can be put one after another, and an empty list adds nothing.
std::string Join(const std::vector<std::string> &lines)
{
    std::string szText;
    for (const std::string &szLine : lines) szText += szLine + "\r\n";
    return szText;
}

// Reads into a fresh record, so a setting whose key is absent shows its start value. The list of
// bad lines that ReadSettingsText returns is dropped here; tests that need it call that function
// directly.
AppSettings Read(std::string_view text)
{
    AppSettings settings;
    ReadSettingsText(text, settings);
    return settings;
}

// A file of eight blocks: board 0 holds the lines given, boards 1..7 only
// their address; then the tail lines.
std::string EightBlocks(const std::vector<std::string> &board0, const std::vector<std::string> &tail = {})
{
    std::vector<std::string> lines = {"IP Address : 10.0.0.1"};
    lines.insert(lines.end(), board0.begin(), board0.end());
    for (int i = 2; i <= NUM_SLOTS; ++i) lines.push_back("IP Address : 10.0.0." + std::to_string(i));
    lines.insert(lines.end(), tail.begin(), tail.end());
    return Join(lines);
}

// The fields the file carries, compared one by one.
void ExpectSameCarried(const BoardSettings &a, const BoardSettings &b, const std::string &szWhere)
{
    // Puts the board's name on every failure below, since the same comparisons run for eight
    // boards. Numbers are compared for exact equality, without a tolerance: the file must bring
    // back the very same double. ACDCMode is written as 0 whatever it holds, so a record meant to
    // survive a round trip leaves that field alone.
    SCOPED_TRACE(szWhere);
    EXPECT_EQ(a.IPAddress, b.IPAddress);
    EXPECT_EQ(a.SubnetMask, b.SubnetMask);
    EXPECT_EQ(a.GatewayIP, b.GatewayIP);
    EXPECT_EQ(a.DHCPTimeout, b.DHCPTimeout);
    EXPECT_EQ(a.ScanAvg, b.ScanAvg);
    EXPECT_EQ(a.DigitalOut, b.DigitalOut);
    EXPECT_EQ(a.ScanType, b.ScanType);
    EXPECT_EQ(a.NumberChan, b.NumberChan);
    EXPECT_EQ(a.ACDCMode, b.ACDCMode);
    EXPECT_EQ(a.DispChan, b.DispChan);
    EXPECT_EQ(a.ZoomIndex, b.ZoomIndex);
    EXPECT_EQ(a.ScanRate, b.ScanRate);
    EXPECT_EQ(a.GraphTimeBase, b.GraphTimeBase);
    EXPECT_EQ(a.ExAD0Start, b.ExAD0Start);
    EXPECT_EQ(a.ExAD0End, b.ExAD0End);
    EXPECT_EQ(a.ExAD1Start, b.ExAD1Start);
    EXPECT_EQ(a.ExAD1End, b.ExAD1End);
    EXPECT_EQ(a.ExAD6, b.ExAD6);
    EXPECT_EQ(a.ExAD7, b.ExAD7);
    EXPECT_EQ(a.ExCalScan, b.ExCalScan);
    EXPECT_EQ(a.ExMuxInvert, b.ExMuxInvert);
    EXPECT_EQ(a.TrigInput, b.TrigInput);
    EXPECT_EQ(a.TrigEdge, b.TrigEdge);
    EXPECT_EQ(a.TrigScan, b.TrigScan);
    EXPECT_EQ(a.AD0ThermK, b.AD0ThermK);
    EXPECT_EQ(a.AD0ThermG, b.AD0ThermG);
    EXPECT_EQ(a.AD0ThermType, b.AD0ThermType);
    EXPECT_EQ(a.AD1ThermK, b.AD1ThermK);
    EXPECT_EQ(a.AD1ThermG, b.AD1ThermG);
    EXPECT_EQ(a.AD1ThermType, b.AD1ThermType);
    EXPECT_EQ(a.Faren, b.Faren);
    EXPECT_EQ(a.AD0ChanClr, b.AD0ChanClr);
    EXPECT_EQ(a.AD0ChanShow, b.AD0ChanShow);
    EXPECT_EQ(a.AD1ChanClr, b.AD1ChanClr);
    EXPECT_EQ(a.AD1ChanShow, b.AD1ChanShow);
    EXPECT_EQ(a.AD6ChanClr, b.AD6ChanClr);
    EXPECT_EQ(a.AD6ChanShow, b.AD6ChanShow);
    EXPECT_EQ(a.AD7ChanClr, b.AD7ChanClr);
    EXPECT_EQ(a.AD7ChanShow, b.AD7ChanShow);
}

// ScanObjScanType is not compared here: reading fills it from the scan type lines, and records
// built by hand don't set it. Tests that depend on it check it themselves.
void ExpectSameSettings(const AppSettings &a, const AppSettings &b)
{
    for (int i = 0; i < NUM_SLOTS; ++i) ExpectSameCarried(a.Boards[i], b.Boards[i], "board " + std::to_string(i));
    EXPECT_EQ(a.EventThreadPriority, b.EventThreadPriority);
    EXPECT_EQ(a.PollThreadPriority, b.PollThreadPriority);
    EXPECT_EQ(a.BkgGrphColor, b.BkgGrphColor);
    EXPECT_EQ(a.ExtraCfgLines, b.ExtraCfgLines);
}

// The record behind the fixture set_values.cfg.
AppSettings SetValues()
{
    // Must be kept in step with the fixture: one test writes this record and expects the fixture's
    // bytes, another reads the fixture and expects this record. Fields not set here stand in the
    // fixture with their start values.
    AppSettings s;
    BoardSettings &b = s.Boards[0];
    b.IPAddress = "192.168.1.50";
    b.SubnetMask = "255.255.0.0";
    b.GatewayIP = "192.168.1.1";
    b.DHCPTimeout = "30";
    b.ScanAvg = 16;
    b.DigitalOut = 165;
    b.ScanType = SCAN_EXTENDED;
    // For an extended scan this number is also what the "Cal.   scan" line carries, so it appears
    // twice in the block: there and on the EX_CAL_SCAN line.
    b.ExCalScan = 2;
    b.NumberChan = 5;
    b.DispChan = 3;
    b.ZoomIndex = 4;
    // The rate is written with two decimals, so the value has no more than two; a third one would
    // be rounded away and the record read back would differ.
    b.ScanRate = 12345.68;
    b.GraphTimeBase = 10;
    b.ExAD0Start = 2;
    b.ExAD0End = 9;
    b.ExAD1Start = 0;
    b.ExAD1End = 15;
    b.ExAD6 = 1;
    b.ExAD7 = 1;
    b.ExMuxInvert = 1;
    b.TrigInput = 7;
    b.TrigEdge = 255;
    b.TrigScan = 1;
    b.AD0ThermK[1] = 0.5;
    // This and the next factors cover both written forms: 1e-7 and 2.5e20 need an exponent, as
    // does 1e15 further down, while the 15 digits of 123456789012345 are still written plainly.
    b.AD0ThermK[2] = 1e-7;
    b.AD0ThermK[3] = 2.5e20;
    b.AD0ThermK[4] = 123456789012345.0;
    b.AD0ThermK[5] = 0.1 + 0.2; // needs 17 digits to come back the same
    b.AD0ThermK[6] = -3.25;
    b.AD0ThermK[7] = 1e15;
    b.AD0ThermG[0] = 40.5;
    b.AD0ThermType[1] = "K";
    b.AD0ThermType[2] = "T";
    b.AD1ThermK[15] = 0.001;
    b.AD1ThermG[15] = -0.00001;
    b.AD1ThermType[15] = "E";
    b.Faren = 1;
    b.AD0ChanClr[3] = COLOR_GREEN;
    b.AD0ChanShow[3] = 1;
    b.AD0ChanShow[0] = 1;
    b.AD1ChanClr[0] = COLOR_RED;
    b.AD1ChanShow[15] = 1;
    b.AD6ChanClr = 0;
    b.AD6ChanShow = 1;
    b.AD7ChanClr = COLOR_YELLOW;
    // Board 1 differs from its start values in three fields only, and boards 2 to 7 in none, so
    // the fixture also shows blocks that are mostly or wholly at their start values.
    BoardSettings &b1 = s.Boards[1];
    b1.IPAddress = "10.0.0.2";
    b1.ScanType = SCAN_MULTI_CAL;
    b1.ScanRate = 7.5;
    s.EventThreadPriority = 3;
    s.PollThreadPriority = 4;
    s.BkgGrphColor = 16777215;
    s.ExtraCfgLines = {"DEBUG = 1", "LOG: 10.0.0.1&10.0.0.2"};
    return s;
}

// Every board different in every carried field, for whole-file round trips.
AppSettings VariedValues()
{
    // SCAN_TYPE_UNSET is left out on purpose: it is written as three "0" lines and would read back
    // as SCAN_SINGLE, so the round trip would not be equal.
    static const uint8_t SCAN_TYPES[NUM_SLOTS] = {SCAN_SINGLE,    SCAN_EXTENDED, SCAN_MULTI, SCAN_MULTI_CAL,
                                                  SCAN_EXTENDED, SCAN_SINGLE,   SCAN_MULTI, SCAN_EXTENDED};
    AppSettings s;
    for (int i = 0; i < NUM_SLOTS; ++i) {
        BoardSettings &b = s.Boards[i];
        const std::string szI = std::to_string(i);
        b.IPAddress = "192.168.7." + std::to_string(10 + i);
        b.SubnetMask = "255.255." + szI + ".0";
        b.GatewayIP = "192.168.7." + szI;
        b.DHCPTimeout = std::to_string(5 * i);
        // Gives 1, 5, ... 29, which stays within the 1 to 32 that reading allows; a larger step
        // would be clamped and break the round trip. NumberChan below likewise stays within its 1
        // to 8.
        b.ScanAvg = static_cast<uint8_t>(1 + 4 * i);
        b.DigitalOut = static_cast<uint8_t>(0x11 * i + 7);
        b.ScanType = SCAN_TYPES[i];
        b.NumberChan = static_cast<uint8_t>(1 + i);
        b.DispChan = static_cast<uint8_t>(7 - i);
        b.ZoomIndex = static_cast<uint8_t>(i + 2);
        // Runs from 0.25 to 7000.25. Two decimals hold each value exactly, and none is zero, since
        // a rate of 0 is refused on reading.
        b.ScanRate = 0.25 + 1000.0 * i;
        b.GraphTimeBase = static_cast<int16_t>(-3 + 5 * i);
        b.ExAD0Start = i - 1;
        b.ExAD0End = i + 3;
        b.ExAD1Start = 15 - i;
        b.ExAD1End = 15;
        b.ExAD6 = static_cast<uint8_t>(i & 1);
        b.ExAD7 = static_cast<uint8_t>((i >> 1) & 1);
        // Set for every board, whatever its scan type. Board 0 is a single-channel scan with 1
        // here: its "Cal.   scan" line says 0, and the number comes back through the EX_CAL_SCAN
        // line instead.
        b.ExCalScan = static_cast<uint8_t>(i + 1);
        b.ExMuxInvert = static_cast<uint8_t>((i >> 2) & 1);
        b.TrigInput = static_cast<uint8_t>(i);
        b.TrigEdge = i % 2 ? 255 : 0;
        b.TrigScan = static_cast<uint8_t>(i % 2);
        for (int n = 0; n < NUM_SUB_CHANS; ++n) {
            // Fractions such as 1/3 have no short decimal form, so they show whether the written
            // text has enough digits to give back the same double. The factors below add very
            // small negative and very large values.
            b.AD0ThermK[n] = 1.0 / (3 + n + i);
            b.AD0ThermG[n] = -1e-9 * (n + 1) * (i + 1);
            // Indexing with n + i shifts the letters by one for each board, so a value stored
            // under the wrong sub-channel or the wrong board is noticed.
            b.AD0ThermType[n] = std::string(1, "JKTERSBN"[(n + i) % 8]);
            b.AD1ThermK[n] = 6.02e23 * (n + 1) + i;
            b.AD1ThermG[n] = 100.125 * n - i;
            b.AD1ThermType[n] = std::string(1, "NBSRETKJ"[(n + i) % 8]);
            // The factor n + 16 * i is different for each sub-channel of each board, from 0 to
            // 127, so no two of these 128 colours are equal. The largest is 65793 * 127 = 8355711,
            // below the 16777215 that the AD1 colours count down from.
            b.AD0ChanClr[n] = 65793 * (n + 16 * i);
            b.AD0ChanShow[n] = static_cast<uint8_t>((n + i) % 2);
            b.AD1ChanClr[n] = 16777215 - 65793 * (n + i);
            b.AD1ChanShow[n] = static_cast<uint8_t>((n + i) % 3 == 0);
        }
        b.Faren = static_cast<uint8_t>(i % 2);
        b.AD6ChanClr = COLOR_GREEN + i;
        b.AD6ChanShow = static_cast<uint8_t>(i % 2);
        b.AD7ChanClr = COLOR_YELLOW - i;
        b.AD7ChanShow = static_cast<uint8_t>(1 - i % 2);
    }
    s.EventThreadPriority = 3;
    s.PollThreadPriority = 4;
    s.BkgGrphColor = COLOR_YELLOW;
    // These three lines follow the three program-wide ones in the written text, so tests that
    // count its lines must add ExtraCfgLines.size().
    s.ExtraCfgLines = {"DEBUG = 1", "LOG: 10.0.0.1&10.0.0.2", "READ LOG: 10.0.0.3"};
    return s;
}

// ---- Writing ----

TEST(SettingsWriteTest, StartValuesGiveTheExactFile)
{
    // A record without an edit pins down every key, its spacing, the order of the lines and the
    // start values at once. Changing any of these needs a new fixture.
    ExpectSameLines(WriteSettingsText(AppSettings{}), Fixture("start_values.cfg"));
}

TEST(SettingsWriteTest, SetValuesGiveTheExactFile)
{
    ExpectSameLines(WriteSettingsText(SetValues()), Fixture("set_values.cfg"));
}

TEST(SettingsWriteTest, FieldsWrittenAsFixedTexts)
{
    // Each value set here is one whose written form is not simply the number or text held. The
    // expected lines are then picked out by their zero-based index in board 0's block.
    AppSettings s;
    BoardSettings &b = s.Boards[0];
    b.ACDCMode = 3;      // always written as 0
    b.TrigScan = 2;      // "1" only when it is 1
    b.AD0ChanShow[5] = 7; // any non-zero flag is "1"
    b.AD7ChanShow = 200;
    b.IPAddress = "10.0.0.9\r\nFAREN:1"; // a line end in a value must not make a line
    const std::vector<std::string> lines = CrlfLines(WriteSettingsText(s));
    // Eight blocks and the three program-wide lines, with no foreign ones. The line end put into
    // the address would raise this count if it were written as it is. It is an assertion because
    // the indexing below relies on it.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(NUM_SLOTS * LINES_PER_BOARD_BLOCK + 3));
    // The CR and the LF each become one blank, hence the two blanks before FAREN. The rest of the
    // address is kept.
    EXPECT_EQ(lines[0], "IP Address : 10.0.0.9  FAREN:1");
    EXPECT_EQ(lines[10], "AC/DC  mode: 0");
    EXPECT_EQ(lines[25], "TRIG_SCAN: 0");
    // From index 123 on, each sub-channel has a colour line followed by its show line, so
    // sub-channel 5 has its colour at 133 and its show flag at 134.
    EXPECT_EQ(lines[123 + 2 * 5 + 1], "AD0_CHAN_5_SHOW: 1");
    EXPECT_EQ(lines[190], "AD7_CHAN_SHOW: 1");
}

TEST(SettingsWriteTest, ScanTypeAsItsThreeLinesAndBack)
{
    // The file has no line for the scan type itself. It is spread over three lines and put
    // together again on reading, and bReadBack holds what comes out. It equals bType except for
    // the unset type.
    struct SCase {
        uint8_t bType;
        uint8_t bCal;
        const char *pszMulti, *pszExt, *pszCal;
        uint8_t bReadBack;
    };
    // For an extended scan the calibration line holds the value of ExCalScan, 4 or 0 here. For the
    // other types it is a plain flag, 1 only with SCAN_MULTI_CAL, though ExCalScan is 4 in those
    // rows too.
    const SCase cases[] = {
        {SCAN_SINGLE, 4, "Multi  chan: 0", "Ext Scan: 0", "Cal.   scan: 0", SCAN_SINGLE},
        {SCAN_MULTI, 4, "Multi  chan: 1", "Ext Scan: 0", "Cal.   scan: 0", SCAN_MULTI},
        {SCAN_MULTI_CAL, 4, "Multi  chan: 1", "Ext Scan: 0", "Cal.   scan: 1", SCAN_MULTI_CAL},
        {SCAN_EXTENDED, 4, "Multi  chan: 0", "Ext Scan: 1", "Cal.   scan: 4", SCAN_EXTENDED},
        {SCAN_EXTENDED, 0, "Multi  chan: 0", "Ext Scan: 1", "Cal.   scan: 0", SCAN_EXTENDED},
        {SCAN_TYPE_UNSET, 4, "Multi  chan: 0", "Ext Scan: 0", "Cal.   scan: 0", SCAN_SINGLE},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.bType));
        AppSettings s;
        // Board 3 rather than board 0, so that a mistake in the offset of a block would show as
        // well.
        s.Boards[3].ScanType = c.bType;
        s.Boards[3].ExCalScan = c.bCal;
        const std::string szText = WriteSettingsText(s);
        const std::vector<std::string> lines = CrlfLines(szText);
        const std::size_t nBlock = 3 * LINES_PER_BOARD_BLOCK;
        // Zero-based positions in the block: these are rows 7, 8 and 9 in the count used by the
        // table of bad values.
        EXPECT_EQ(lines[nBlock + 6], c.pszMulti);
        EXPECT_EQ(lines[nBlock + 7], c.pszExt);
        EXPECT_EQ(lines[nBlock + 8], c.pszCal);
        const AppSettings back = Read(szText);
        EXPECT_EQ(back.Boards[3].ScanType, c.bReadBack);
        EXPECT_EQ(back.ScanObjScanType[3], c.bReadBack);
        // Comes back as 4 even where the calibration line says 0, because the EX_CAL_SCAN line
        // later in the same block stores it independently of the scan type.
        EXPECT_EQ(back.Boards[3].ExCalScan, c.bCal);
    }
}

// ---- Round trips ----

TEST(SettingsRoundTripTest, FixtureReadsIntoItsRecordAndIsWrittenBackTheSame)
{
    // Goes from file to record and back to file, so a mistake that reading and writing share can't
    // cancel out: the record is checked against hand-set values and the text against the fixture.
    const std::string szFixture = Fixture("set_values.cfg");
    const AppSettings read = Read(szFixture);
    AppSettings expected = SetValues();
    for (int i = 2; i < NUM_SLOTS; ++i) expected.Boards[i].ScanType = SCAN_SINGLE; // rebuilt from "0" lines
    ExpectSameSettings(read, expected);
    // Reading stores each board's scan type here as well as in the board's own record. Boards 2 to
    // 7, whose three lines are all "0", count as single-channel scans in both places.
    EXPECT_EQ(read.ScanObjScanType, (std::array<int, NUM_SLOTS>{SCAN_EXTENDED, SCAN_MULTI_CAL, SCAN_SINGLE,
                                                                SCAN_SINGLE, SCAN_SINGLE, SCAN_SINGLE,
                                                                SCAN_SINGLE, SCAN_SINGLE}));
    ExpectSameLines(WriteSettingsText(read), szFixture);
}

TEST(SettingsRoundTripTest, EveryFieldOfEveryBoardComesBack)
{
    const AppSettings s = VariedValues();
    const std::string szText = WriteSettingsText(s);
    const AppSettings back = Read(szText);
    ExpectSameSettings(back, s);
    for (int i = 0; i < NUM_SLOTS; ++i) EXPECT_EQ(back.ScanObjScanType[i], s.Boards[i].ScanType) << i;
    // Writing what was read gives the same bytes, so loading and saving again and again does not
    // make the file drift.
    EXPECT_EQ(WriteSettingsText(back), szText);
}

TEST(SettingsRoundTripTest, StartValuesComeBackWithTheScanTypeRebuilt)
{
    const AppSettings back = Read(WriteSettingsText(AppSettings{}));
    AppSettings expected;
    for (BoardSettings &b : expected.Boards) b.ScanType = SCAN_SINGLE; // 0xA0 is written as no scan type
    ExpectSameSettings(back, expected);
}

// ---- Reading ----

struct SReadCase {
    const char *pszName;
    std::string szText;
    // A callable, so that one table can hold both the shared function ExpectAllStartValues and a
    // lambda for each special case.
    std::function<void(const AppSettings &)> check;
};

// For texts without any block: neither the boards nor the program-wide values nor the foreign
// lines may change, and no scan type may be rebuilt.
void ExpectAllStartValues(const AppSettings &s)
{
    const AppSettings start;
    ExpectSameSettings(s, start);
    EXPECT_EQ(s.ScanObjScanType, start.ScanObjScanType);
}

// Counts from 1: the prefix "foreign " with a count of 2 gives "foreign 1" and "foreign 2". A
// count of 0 gives no lines.
std::vector<std::string> NumberedLines(const char *pszPrefix, int nCount)
{
    std::vector<std::string> lines;
    for (int i = 1; i <= nCount; ++i) lines.push_back(pszPrefix + std::to_string(i));
    return lines;
}

TEST(SettingsReadTest, EdgeCases)
{
    const std::string szFull = WriteSettingsText(AppSettings{});
    // Steps over the CR LF that is found, so that text put in at this position becomes a line of
    // its own and does not split an existing one.
    const std::size_t nInside = szFull.find("\r\n", 5000) + 2; // a line start within block 0
    // Holds zero bytes, so it can't go through the constructor that takes a C string, which would
    // stop at the very first byte. The case that uses it passes the length and leaves out the
    // closing zero of the literal.
    static const char RAW_BYTES[] = "\0\xff\x80IP Address : \xe9\0x\r\nScan Avg   : \xff\r\n";
    const SReadCase cases[] = {
        {"empty file", "", ExpectAllStartValues},
        {"only the driver's debug line", "DEBUG = 1\r\n", ExpectAllStartValues},
        {"only an error-log request", "LOG: 10.0.0.1&10.0.0.2\r\n", ExpectAllStartValues},
        {"foreign lines after a full file", szFull + "DEBUG = 1\r\nLOG: 10.0.0.1&10.0.0.2\r\n",
         [](const AppSettings &s) {
             // Foreign lines are kept in the order of the file and without their line ends, ready
             // to be written out again.
             EXPECT_EQ(s.ExtraCfgLines, (std::vector<std::string>{"DEBUG = 1", "LOG: 10.0.0.1&10.0.0.2"}));
         }},
        {"foreign lines anywhere, trimmed, blank ones skipped",
         "  DEBUG = 1  \r\n\r\n   \r\n" + szFull.substr(0, nInside) + "\tfirst foreign\t\r\n" + szFull.substr(nInside),
         [](const AppSettings &s) {
             // A foreign line is kept even ahead of the first address line, as long as the whole
             // text has its eight blocks.
             EXPECT_EQ(s.ExtraCfgLines, (std::vector<std::string>{"DEBUG = 1", "first foreign"}));
         }},
        {"25 foreign lines keep the first 20", szFull + Join(NumberedLines("foreign ", 25)),
         [](const AppSettings &s) { EXPECT_EQ(s.ExtraCfgLines, NumberedLines("foreign ", 20)); }},
        {"retired keys are neither read nor kept",
         EightBlocks({"Polled mode: 1", "ORG_MODE_DISP: 3"}, {"polled MODE: 0", "x org_mode_disp"}),
         [](const AppSettings &s) { EXPECT_TRUE(s.ExtraCfgLines.empty()); }},
        {"a comma ends an item", EightBlocks({"Scan Avg   : 8, FAREN:1,foreign, TRIG_INPUT: 5"}),
         [](const AppSettings &s) {
             // The one line is split into four items, each handled as if it stood alone: three
             // hold known keys, and the third, "foreign", is kept by itself and not with its
             // neighbours.
             EXPECT_EQ(s.Boards[0].ScanAvg, 8);
             EXPECT_EQ(s.Boards[0].Faren, 1);
             EXPECT_EQ(s.Boards[0].TrigInput, 5);
             EXPECT_EQ(s.ExtraCfgLines, (std::vector<std::string>{"foreign"}));
         }},
        {"keys in lower case and anywhere in the item",
         "ip address :  10.1.2.3 \r\nscan avg   : 8\r\nnote: Digital out: 44\r\n" + EightBlocks({}),
         [](const AppSettings &s) {
             EXPECT_EQ(s.Boards[0].IPAddress, "10.1.2.3");
             EXPECT_EQ(s.Boards[0].ScanAvg, 8);
             EXPECT_EQ(s.Boards[0].DigitalOut, 44);
             EXPECT_EQ(s.Boards[1].IPAddress, "10.0.0.1");
             EXPECT_EQ(s.Boards[7].IPAddress, "10.0.0.7");
         }},
        {"the first item holding a key wins, texts trimmed",
         EightBlocks({"Subnet mask: \t255.0.0.0  ", "Subnet mask: 255.255.0.0", "DHCP tmout :", "FAREN:1",
                      "FAREN:0"}),
         [](const AppSettings &s) {
             // The search for a key ends at the first item that holds it. The second mask and the
             // second FAREN line change nothing; they don't overwrite the earlier values.
             EXPECT_EQ(s.Boards[0].SubnetMask, "255.0.0.0");
             EXPECT_EQ(s.Boards[0].DHCPTimeout, "");
             EXPECT_EQ(s.Boards[0].Faren, 1);
         }},
        {"Scan Avg 0 reads as 1", EightBlocks({"Scan Avg   : 0"}),
         [](const AppSettings &s) { EXPECT_EQ(s.Boards[0].ScanAvg, 1); }},
        {"Scan Avg 64 reads as 32", EightBlocks({"Scan Avg   : 64"}),
         [](const AppSettings &s) { EXPECT_EQ(s.Boards[0].ScanAvg, 32); }},
        {"Scan Avg without a number keeps its start value, and reading goes on",
         EightBlocks({"Scan Avg   : many", "FAREN:1"}),
         [](const AppSettings &s) {
             // 4 is the start value. A value without any number is not taken as 0, which would
             // have been clamped to 1.
             EXPECT_EQ(s.Boards[0].ScanAvg, 4);
             EXPECT_EQ(s.Boards[0].Faren, 1);
         }},
        {"Number chan 9 reads as 8", EightBlocks({"Number chan: 9"}),
         [](const AppSettings &s) { EXPECT_EQ(s.Boards[0].NumberChan, 8); }},
        {"Number chan 0 reads as 1", EightBlocks({"Number chan: 0"}),
         [](const AppSettings &s) { EXPECT_EQ(s.Boards[0].NumberChan, 1); }},
        {"multi-channel and calibration give 0x89", EightBlocks({"Multi  chan: 1", "Cal.   scan: 1"}),
         [](const AppSettings &s) {
             EXPECT_EQ(s.Boards[0].ScanType, SCAN_MULTI_CAL);
             EXPECT_EQ(s.ScanObjScanType[0], SCAN_MULTI_CAL);
             // Here calibration is part of the scan type alone. The number of the calibration line
             // goes into ExCalScan only for an extended scan, as the next case shows.
             EXPECT_EQ(s.Boards[0].ExCalScan, 0);
         }},
        {"extended with calibration 2 gives 0xA2 and ExCalScan 2",
         EightBlocks({"Ext Scan: 1", "Cal.   scan: 2"}),
         [](const AppSettings &s) {
             EXPECT_EQ(s.Boards[0].ScanType, SCAN_EXTENDED);
             EXPECT_EQ(s.ScanObjScanType[0], SCAN_EXTENDED);
             EXPECT_EQ(s.Boards[0].ExCalScan, 2);
         }},
        {"EX_CAL_SCAN, later in the block, stores ExCalScan again",
         EightBlocks({"Ext Scan: 1", "Cal.   scan: 2", "EX_CAL_SCAN: 5"}),
         [](const AppSettings &s) { EXPECT_EQ(s.Boards[0].ExCalScan, 5); }},
        {"extended wins over multi-channel", EightBlocks({"Multi  chan: 1", "Ext Scan: 1"}),
         [](const AppSettings &s) { EXPECT_EQ(s.Boards[0].ScanType, SCAN_EXTENDED); }},
        {"none of the three lines gives 0x87, for every block", EightBlocks({}),
         [](const AppSettings &s) {
             // The scan type is rebuilt for each block that is present, even when it has none of
             // the three lines; a missing line counts like a "0" line.
             for (int i = 0; i < NUM_SLOTS; ++i) {
                 EXPECT_EQ(s.Boards[i].ScanType, SCAN_SINGLE) << i;
                 EXPECT_EQ(s.ScanObjScanType[i], SCAN_SINGLE) << i;
             }
         }},
        {"Multi chan other than 1 is a single-channel scan", EightBlocks({"Multi  chan: 2"}),
         [](const AppSettings &s) { EXPECT_EQ(s.Boards[0].ScanType, SCAN_SINGLE); }},
        {"priorities 7 and 3.9 read as 5 and 3",
         EightBlocks({}, {"NETWORK_EVENT_THREAD_PRIORITY :7", "NETWORK_POLL_THREAD_PRIORITY :3.9"}),
         [](const AppSettings &s) {
             // Above the range gives 5, the highest priority. Fractions are cut off here, not
             // rounded: 3.9 becomes 3, whereas the whole-number board fields round to the nearest.
             EXPECT_EQ(s.EventThreadPriority, 5);
             EXPECT_EQ(s.PollThreadPriority, 3);
         }},
        {"a negative priority reads as 5", EightBlocks({}, {"NETWORK_POLL_THREAD_PRIORITY :-1"}),
         [](const AppSettings &s) { EXPECT_EQ(s.PollThreadPriority, 5); }},
        {"missing program-wide keys give 5, 0 and red", EightBlocks({}),
         [](const AppSettings &s) {
             // These are the values for a text with all eight blocks. With fewer blocks the
             // program-wide lines are not looked at, and the event priority keeps its start value
             // 0 instead of becoming 5.
             EXPECT_EQ(s.EventThreadPriority, 5);
             EXPECT_EQ(s.PollThreadPriority, 0);
             EXPECT_EQ(s.BkgGrphColor, COLOR_RED);
         }},
        {"program-wide lines are looked up in the eighth block only",
         Join({"IP Address : a", "NETWORK_POLL_THREAD_PRIORITY :2"}) + EightBlocks({}) + "GRAPH_BKG_COLOR:65535\r\n",
         [](const AppSettings &s) {
             // The address "a" takes the first block, so the text has nine. The priority line
             // stands in the first and the colour line in the ninth, both outside the eighth, and
             // neither has an effect.
             EXPECT_EQ(s.PollThreadPriority, 0);
             EXPECT_EQ(s.BkgGrphColor, COLOR_RED); // after the ninth block start
         }},
        {"the background colour", EightBlocks({}, {"graph_bkg_color: 65535 "}),
         [](const AppSettings &s) { EXPECT_EQ(s.BkgGrphColor, COLOR_YELLOW); }},
        {"FAREN is not taken from the next block",
         Join({"IP Address : 10.0.0.1", "Scan Avg   : 8", "IP Address : 10.0.0.2", "FAREN:1"}) +
             Join(NumberedLines("IP Address : 10.0.1.", 6)),
         [](const AppSettings &s) {
             // The lookup for a board ends at the next address line. Without that limit, board 0
             // would take the FAREN line of board 1.
             EXPECT_EQ(s.Boards[0].Faren, 0);
             EXPECT_EQ(s.Boards[0].ScanAvg, 8);
             EXPECT_EQ(s.Boards[1].Faren, 1);
         }},
        {"a block-start line belongs to neither block",
         Join({"IP Address : 10.0.0.1", "FAREN:1 IP Address : 10.0.0.2 ", "Scan Avg   : 8"}) +
             Join(NumberedLines("IP Address : 10.0.1.", 6)),
         [](const AppSettings &s) {
             // The address key may stand anywhere in the line and still starts the block. The text
             // behind it becomes the address of board 1, while the FAREN:1 in front of it is lost
             // to both boards.
             EXPECT_EQ(s.Boards[0].Faren, 0);
             EXPECT_EQ(s.Boards[1].IPAddress, "10.0.0.2");
             EXPECT_EQ(s.Boards[1].Faren, 0);
             EXPECT_EQ(s.Boards[1].ScanAvg, 8);
         }},
        {"Scan Rate 0600.00 reads as 600", EightBlocks({"Scan Rate  : 0600.00"}),
         [](const AppSettings &s) { EXPECT_EQ(s.Boards[0].ScanRate, 600.0); }},
        {"numbers: leading part, blanks skipped, rounded halves to even",
         EightBlocks({"Digital out: 1 2 3 volts", "EX_AD0_START: -2.5", "EX_AD0_END: 3.5", "GraphTimeBase  :  -7.6",
                      "TRIG_EDGE: 2.55e2", "AD0_THERM_4_K: 1.5e-3 x"}),
         [](const AppSettings &s) {
             // Blanks between digits are skipped, so "1 2 3 volts" is 123. The whole-number fields
             // round with halves going to the even neighbour: -2.5 gives -2 and 3.5 gives 4, while
             // -7.6 gives -8.
             EXPECT_EQ(s.Boards[0].DigitalOut, 123);
             EXPECT_EQ(s.Boards[0].ExAD0Start, -2);
             EXPECT_EQ(s.Boards[0].ExAD0End, 4);
             EXPECT_EQ(s.Boards[0].GraphTimeBase, -8);
             EXPECT_EQ(s.Boards[0].TrigEdge, 255);
             EXPECT_EQ(s.Boards[0].AD0ThermK[4], 1.5e-3);
         }},
        {"AD0_CHAN_3 colour 65280 is green", EightBlocks({"AD0_CHAN_3_CLR:65280"}),
         [](const AppSettings &s) {
             EXPECT_EQ(s.Boards[0].AD0ChanClr[3], COLOR_GREEN);
             EXPECT_EQ(s.Boards[0].AD0ChanClr[2], COLOR_BLUE);
             EXPECT_EQ(s.Boards[0].AD0ChanClr[13], COLOR_BLUE); // "_13_" is not "_3_"
         }},
        {"sub-channel 1 is not taken from sub-channel 11", EightBlocks({"AD1_THERM_11_K:7", "AD1_CHAN_11_SHOW: 1"}),
         [](const AppSettings &s) {
             // The lookup includes the underscores on both sides of the number, so "_1_" does not
             // match within "_11_". Sub-channel 1 keeps its start values, a factor of 1 and a
             // hidden channel.
             EXPECT_EQ(s.Boards[0].AD1ThermK[1], 1.0);
             EXPECT_EQ(s.Boards[0].AD1ThermK[11], 7.0);
             EXPECT_EQ(s.Boards[0].AD1ChanShow[1], 0);
             EXPECT_EQ(s.Boards[0].AD1ChanShow[11], 1);
         }},
        {"flags and TRIG_SCAN are set by 1 only",
         EightBlocks({"AD6_CHAN_SHOW: 2", "AD7_CHAN_SHOW: 1.0", "TRIG_SCAN: 1 or so", "AD0_CHAN_0_SHOW: 1"}),
         [](const AppSettings &s) {
             // The number is compared with 1 after conversion, not as text: "1.0" and "1 or so"
             // both set their flag, and 2 leaves it at 0. Writing differs, since it turns any
             // non-zero show flag into "1".
             EXPECT_EQ(s.Boards[0].AD6ChanShow, 0);
             EXPECT_EQ(s.Boards[0].AD7ChanShow, 1);
             EXPECT_EQ(s.Boards[0].TrigScan, 1);
             EXPECT_EQ(s.Boards[0].AD0ChanShow[0], 1);
         }},
        {"fewer than eight blocks: no program-wide lines, no foreign lines",
         Join({"IP Address : 10.0.0.1", "Scan Avg   : 8", "IP Address : 10.0.0.2", "DEBUG = 1",
               "NETWORK_EVENT_THREAD_PRIORITY :3", "GRAPH_BKG_COLOR:0"}),
         [](const AppSettings &s) {
             // Boards whose blocks are present are read as usual even though the text is
             // incomplete. Blocks that are missing leave their boards untouched, with the scan
             // type unset and -1 in ScanObjScanType.
             EXPECT_EQ(s.Boards[0].ScanAvg, 8);
             EXPECT_EQ(s.Boards[1].IPAddress, "10.0.0.2");
             EXPECT_EQ(s.ScanObjScanType[1], SCAN_SINGLE);
             EXPECT_EQ(s.Boards[2].IPAddress, "");
             EXPECT_EQ(s.Boards[2].ScanType, SCAN_TYPE_UNSET);
             EXPECT_EQ(s.ScanObjScanType[2], -1);
             EXPECT_EQ(s.EventThreadPriority, 0);
             EXPECT_EQ(s.BkgGrphColor, COLOR_RED);
             EXPECT_TRUE(s.ExtraCfgLines.empty());
         }},
        {"bare LF, bare CR and CR LF all end lines",
         std::string("IP Address : 10.0.0.1\nScan Avg   : 8\rFAREN:1\r\n") + EightBlocks({}),
         [](const AppSettings &s) {
             // All three settings come from separate lines, so each kind of line end must have
             // been recognised; otherwise the address would have run on into the next key.
             EXPECT_EQ(s.Boards[0].IPAddress, "10.0.0.1");
             EXPECT_EQ(s.Boards[0].ScanAvg, 8);
             EXPECT_EQ(s.Boards[0].Faren, 1);
         }},
        {"bytes that are no text do no harm",
         std::string(RAW_BYTES, sizeof RAW_BYTES - 1) + EightBlocks({}),
         [](const AppSettings &s) {
             // The length is given because the address holds a zero byte in its middle: three
             // bytes, 0xE9, 0 and the letter x. They are stored as they are, not cut off at the
             // zero.
             EXPECT_EQ(s.Boards[0].IPAddress, std::string("\xe9\0x", 3));
             EXPECT_EQ(s.Boards[0].ScanAvg, 4);
         }},
    };
    for (const SReadCase &c : cases) {
        // Names the case on failure, because the checks sit in lambdas whose line numbers alone
        // would not show which text was read.
        SCOPED_TRACE(c.pszName);
        c.check(Read(c.szText));
    }
}

TEST(SettingsReadTest, FieldsWithoutTheirKeyKeepWhatTheyHeld)
{
    // Reading lays the text over the record it is given and does not reset it first. A caller that
    // wants start values for missing keys has to pass a fresh record.
    AppSettings s = VariedValues();
    const AppSettings before = s;
    ReadSettingsText(EightBlocks({}), s);
    for (int i = 0; i < NUM_SLOTS; ++i) {
        // What the board held before, except for the two things every block sets: its address, and
        // the scan type rebuilt from its three lines. These are absent here, so it becomes
        // SCAN_SINGLE whatever it was.
        BoardSettings expected = before.Boards[i];
        expected.IPAddress = "10.0.0." + std::to_string(i + 1);
        expected.ScanType = SCAN_SINGLE;
        ExpectSameCarried(s.Boards[i], expected, "board " + std::to_string(i));
    }
    // Foreign lines are added to those held, up to the limit.
    s.ExtraCfgLines = NumberedLines("held ", 19);
    ReadSettingsText(EightBlocks({}, {"new 1", "new 2"}), s);
    // The limit of 20 counts the lines already held: 19 and "new 1" fill it, and "new 2" is
    // dropped.
    std::vector<std::string> expected = NumberedLines("held ", 19);
    expected.push_back("new 1");
    EXPECT_EQ(s.ExtraCfgLines, expected);
}

// A value that does not convert or lies outside what its field allows
// costs that one setting: it keeps its start value (or takes its clamp),
// its line is reported, and every other line, the foreign ones included,
// comes back as it was.
TEST(SettingsReadTest, BadValueCostsOnlyItsOwnSetting)
{
    // One damaged line in an otherwise full file. The block and the row say which line of the good
    // text is replaced, and the last field says how that line looks once the record read from it
    // is written again.
    struct SBadCase {
        int nBlock; // 0..7, or 8 for the program-wide lines
        int nRow;   // 1-based line within the block
        std::string szLine;
        const char *pszWritten; // the line written back; nullptr: the given line
    };
    // As a number this lies far beyond the range of a double, so it is refused in the same way as
    // 1e999.
    const std::string szManyDigits(5000, '7');
    // Fields have different rules. Scan Avg clamps 0 to 1 and 300 to 32, but -4 gives the start
    // value 4, while a negative priority is clamped to 5. A leading number is not enough
    // everywhere: "Disp   chan: 2x" is refused, though "Digital out" accepts "1 2 3 volts". The
    // calibration row uses board 1, an extended scan with ExCalScan 2: its EX_CAL_SCAN line still
    // stores the 2, so the damaged line is written back as it was given.
    const SBadCase cases[] = {
        {0, 5, "Scan Avg   : -4", "Scan Avg   : 4"},
        {0, 5, "Scan Avg   : 300", "Scan Avg   : 32"},
        {0, 5, "Scan Avg   : 64", "Scan Avg   : 32"},
        {3, 5, "Scan Avg   : 0", "Scan Avg   : 1"},
        {2, 6, "Digital out: 300", "Digital out: 0"},
        {2, 6, "Digital out: -1", "Digital out: 0"},
        {2, 6, "Digital out: ", "Digital out: 0"},
        {2, 7, "Multi  chan: 1e999", "Multi  chan: 0"}, // as if missing: a single-channel scan
        {1, 9, "Cal.   scan: 300", nullptr},          // EX_CAL_SCAN stores the calibration again
        {0, 10, "Number chan: -2", "Number chan: 2"},
        {3, 11, "AC/DC  mode:", nullptr},
        {3, 12, "Disp   chan: 2x", "Disp   chan: 0"},
        {3, 13, "Volts/Div  : 256", "Volts/Div  : 0"},
        {4, 14, "Scan Rate  : 1e400", "Scan Rate  : 0100.00"},
        {4, 14, "Scan Rate  : NaN", "Scan Rate  : 0100.00"},
        {4, 14, "Scan Rate  : inf", "Scan Rate  : 0100.00"},
        {4, 14, "Scan Rate  : -100", "Scan Rate  : 0100.00"},
        {4, 14, "Scan Rate  : 0", "Scan Rate  : 0100.00"},
        {4, 14, "Scan Rate  : " + szManyDigits, "Scan Rate  : 0100.00"},
        {5, 15, "GraphTimeBase  :40000", "GraphTimeBase  :1"},
        {6, 16, "EX_AD0_START: 1000000000000", "EX_AD0_START: -1"},
        {6, 17, "EX_AD0_END: " + szManyDigits, "EX_AD0_END: 0"},
        {0, 22, "EX_CAL_SCAN: 1000", "EX_CAL_SCAN: 0"},
        {5, 26, "TRIG_SCAN: NaN", "TRIG_SCAN: 0"},
        {7, 27, "AD0_THERM_0_K:1e400", "AD0_THERM_0_K:1"},
        {7, 28, "AD0_THERM_0_G:-inf", "AD0_THERM_0_G:1"},
        {6, 124, "AD0_CHAN_0_CLR:3000000000", "AD0_CHAN_0_CLR:16711680"},
        {7, 191, "AD7_CHAN_SHOW: yes", "AD7_CHAN_SHOW: 0"},
        {8, 1, "NETWORK_EVENT_THREAD_PRIORITY :9e999", "NETWORK_EVENT_THREAD_PRIORITY :5"},
        {8, 2, "NETWORK_POLL_THREAD_PRIORITY :-3", "NETWORK_POLL_THREAD_PRIORITY :5"},
        {8, 2, "NETWORK_POLL_THREAD_PRIORITY :slow", "NETWORK_POLL_THREAD_PRIORITY :0"},
        {8, 3, "GRAPH_BKG_COLOR:red", "GRAPH_BKG_COLOR:255"},
    };
    const AppSettings s = VariedValues();
    const std::vector<std::string> given = CrlfLines(WriteSettingsText(s));
    // The three program-wide lines and the foreign ones follow the blocks. If this count is wrong,
    // the block and row numbers in the table point at other lines.
    ASSERT_EQ(given.size(), static_cast<std::size_t>(NUM_SLOTS * LINES_PER_BOARD_BLOCK + 3) + s.ExtraCfgLines.size());
    for (const SBadCase &c : cases) {
        // Cut to 60 characters because some of the lines hold 5000 digits.
        SCOPED_TRACE(c.szLine.substr(0, 60));
        // Turns block and 1-based row into a zero-based index: block 4, row 14 gives 4 *
        // LINES_PER_BOARD_BLOCK + 13. Block 8 reaches the program-wide lines behind the last
        // board. The reported line number counts from 1, hence the + 1 below.
        const std::size_t nBad = static_cast<std::size_t>(c.nBlock * LINES_PER_BOARD_BLOCK + c.nRow - 1);
        std::vector<std::string> lines = given;
        lines[nBad] = c.szLine;
        // A fresh record for each case: the value a refused setting falls back to is then the
        // start value and not something left over from the case before.
        AppSettings read;
        EXPECT_EQ(ReadSettingsText(Join(lines), read), std::vector<int>{static_cast<int>(nBad) + 1});

        // The whole text is compared, not just the damaged line, so a bad value that disturbed a
        // neighbouring setting or lost a foreign line would be found too.
        std::vector<std::string> expected = given;
        if (c.pszWritten) expected[nBad] = c.pszWritten;
        ExpectSameLines(WriteSettingsText(read), Join(expected));
        // Both copies of the scan type must agree after a bad value as well, including the case
        // where an unusable "Multi  chan" line turns board 2 into a single-channel scan.
        for (int i = 0; i < NUM_SLOTS; ++i) EXPECT_EQ(read.ScanObjScanType[i], read.Boards[i].ScanType) << i;
    }
}

TEST(SettingsReadTest, EveryBadLineIsReportedOnceInFileOrder)
{
    std::vector<std::string> lines = CrlfLines(WriteSettingsText(VariedValues()));
    lines[3 * LINES_PER_BOARD_BLOCK + 13] = "Scan Rate  : NaN";
    lines[4] = "Scan Avg   : -4, Digital out: 999"; // two values, one line
    // The first program-wide line, directly after the eight blocks. It is reported even though a
    // negative priority has a usable clamp: a clamped value counts as bad too.
    lines[8 * LINES_PER_BOARD_BLOCK] = "NETWORK_EVENT_THREAD_PRIORITY :-3";
    AppSettings read;
    EXPECT_EQ(ReadSettingsText(Join(lines), read),
              (std::vector<int>{5, 3 * LINES_PER_BOARD_BLOCK + 14, 8 * LINES_PER_BOARD_BLOCK + 1}));
    // Lines end with CR LF, a bare LF or a bare CR alike.
    EXPECT_EQ(ReadSettingsText(EightBlocks({}) + "x\ry\n" + "IP Address : 10.0.0.9\rScan Avg   : -1\r\n", read),
              std::vector<int>{});
    EXPECT_EQ(ReadSettingsText(Join({"IP Address : a"}) + "x\ry\nScan Avg   : -1\r\n", read), std::vector<int>{4});
    // In the file's order, not the order in which the keys are looked up.
    EXPECT_EQ(ReadSettingsText(Join({"IP Address : a", "FAREN:x", "Scan Avg   : -1"}), read), (std::vector<int>{2, 3}));
    // Whatever the program writes itself must read back without a complaint, or each start would
    // report lines the user never touched.
    EXPECT_EQ(ReadSettingsText(WriteSettingsText(VariedValues()), read), std::vector<int>{});
}

TEST(SettingsReadTest, TheMessageNamesTheFileAndTheLines)
{
    const std::string szTail = ": the value is no number or lies outside what the setting allows, so the setting keeps "
                               "its start value (or its nearest allowed value)";
    SettingsLoad load;
    // The state decides first which message is built. The list of bad lines matters only for a
    // file that was read, and an empty list gives no message at all.
    load.State = ConfigFileState::Read;
    EXPECT_EQ(SettingsLoadMessage("/d/Ravix.cfg", load), "");
    load.BadLines = {14};
    EXPECT_EQ(SettingsLoadMessage("/d/Ravix.cfg", load), "Could not use line 14 of /d/Ravix.cfg" + szTail);
    // The last number is joined with "and", the others with commas. A single line, as in the check
    // before, uses the singular "line".
    load.BadLines = {5, 14, 1537};
    EXPECT_EQ(SettingsLoadMessage("/d/Ravix.cfg", load), "Could not use lines 5, 14 and 1537 of /d/Ravix.cfg" + szTail);
    load.BadLines.clear();
    // At most 20 numbers are listed, and the rest are counted: 25 bad lines give the first 20 and
    // "5 more".
    for (int i = 1; i <= 25; ++i) load.BadLines.push_back(i);
    EXPECT_EQ(SettingsLoadMessage("/d/Ravix.cfg", load),
              "Could not use lines 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20 and 5 more "
              "of /d/Ravix.cfg" + szTail);
    // The 25 bad lines are still in the list, but the message for an irregular file does not
    // mention them.
    load.State = ConfigFileState::NotRegular;
    EXPECT_EQ(SettingsLoadMessage("/d/Ravix.cfg", load),
              "Could not read /d/Ravix.cfg: it is not a regular file; the program goes on as if it were absent");
    EXPECT_EQ(SettingsLoadMessage("/d/Ravix.cfg", SettingsLoad{}), ""); // no file: a first run
}

// ---- Number forms ----

TEST(SettingsNumberTest, LeadingNumber)
{
    // The lenient form: it reads as far as the text makes a number and ignores the rest. An empty
    // optional means that the number is too large for a double; a text without digits gives 0.
    struct SCase {
        const char *pszText;
        std::optional<double> f;
    };
    // Blanks are skipped even inside the number, so " - 3 . 9 x" is -3.9. D works as an exponent
    // letter like E, an exponent without digits is ignored, and a second decimal point ends the
    // number. Values too small for a double become 0, and a zero stays zero whatever its exponent.
    const SCase cases[] = {
        {"0600.00", 600.0},
        {"  12abc", 12.0},
        {"abc", 0.0},
        {"", 0.0},
        {"-", 0.0},
        {".", 0.0},
        {"1 2 3", 123.0},
        {" - 3 . 9 x", -3.9},
        {"+.5", 0.5},
        {"5.", 5.0},
        {"1e3", 1000.0},
        {"1 E -2", 0.01},
        {"2d2", 200.0},
        {"1e", 1.0},
        {"1e+", 1.0},
        {"1.5.5", 1.5},
        {"0x10", 0.0},
        {"1e308", 1e308},
        {"1.7976931348623157e308", DBL_MAX},
        {"4.9406564584124654e-324", 4.9406564584124654e-324},
        {"1e-999", 0.0},
        {"0e99999999999999999999", 0.0},
        {"1e999", std::nullopt},
        {"1e99999999999999999999", std::nullopt},
        {"-1.8e308", std::nullopt},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.pszText);
        EXPECT_EQ(ParseLeadingNumber(c.pszText), c.f);
    }
    // Very long digit strings: rounded right, not refused.
    const std::string szLong = "1" + std::string(400, '0');
    // A 1 with 400 zeros is 1e400, refused for its size and not for its length.
    EXPECT_EQ(ParseLeadingNumber(szLong), std::nullopt);
    // The 1 stands at decimal place 100001, and with the exponent of 100005 the value is 10 to the
    // power 4. Digits and exponent must be taken together: looking at either one alone would give
    // zero or an overflow.
    EXPECT_EQ(ParseLeadingNumber("0." + std::string(100000, '0') + "1e100005"), 1e4);
    // The extra digit lies about 5000 places behind the first, far below the precision of a
    // double, so the nearest double is still that of 0.1. The 300 nines below round up to 1 for
    // the same reason.
    EXPECT_EQ(ParseLeadingNumber("0.1" + std::string(5000, '0') + "1"), 0.1);
    EXPECT_EQ(ParseLeadingNumber("0." + std::string(300, '9')), 1.0);
}

TEST(SettingsNumberTest, StrictNumber)
{
    // The strict form: apart from blanks at both ends, the whole text must be one number. "1 2",
    // "2x" and "1e" are refused here, while ParseLeadingNumber reads them as 12, 2 and 1.
    struct SCase {
        const char *pszText;
        std::optional<double> f;
    };
    const SCase cases[] = {
        {"12", 12.0},     {"  -7 ", -7.0},  {"+3", 3.0},           {"1.5", 1.5},        {".5", 0.5},
        {"5.", 5.0},      {"1e3", 1000.0},  {"16711680", 16711680}, {"", std::nullopt}, {" ", std::nullopt},
        {"-", std::nullopt}, {".", std::nullopt}, {"1 2", std::nullopt}, {"2x", std::nullopt}, {"1e", std::nullopt},
        {"red", std::nullopt}, {"1e999", std::nullopt}, {"0x10", std::nullopt},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.pszText);
        EXPECT_EQ(ParseStrictNumber(c.pszText), c.f);
    }
}

TEST(SettingsNumberTest, RoundToWhole)
{
    // Halves go to the even neighbour: 0.5 gives 0, 1.5 gives 2 and 2.5 gives 2. The last value is
    // 2 to the power 52, plus 1, where doubles are already whole; adding 0.5 and cutting would
    // move it to the next even number.
    const std::pair<double, double> cases[] = {{0.4, 0.0},   {0.5, 0.0},   {0.6, 1.0},     {1.5, 2.0},
                                               {2.5, 2.0},   {-0.5, 0.0},  {-1.5, -2.0},   {-2.6, -3.0},
                                               {1e300, 1e300}, {255.49, 255.0}, {4503599627370497.0, 4503599627370497.0}};
    for (const auto &[f, fWhole] : cases) EXPECT_EQ(RoundToWhole(f), fWhole) << f;
}

TEST(SettingsNumberTest, RateForm)
{
    // At least four digits before the point, filled with zeros, and two after it. Halves are
    // rounded away from zero by the decimal value: 2.675 gives 2.68 although the stored double
    // lies slightly below it. A value that rounds to zero loses its minus sign, as -0.001 shows.
    const std::pair<double, const char *> cases[] = {
        {100.0, "0100.00"},   {12345.678, "12345.68"}, {0.0, "0000.00"},   {7.5, "0007.50"},
        {3.125, "0003.13"},   {2.675, "0002.68"},      {0.004, "0000.00"}, {0.005, "0000.01"},
        {9999.999, "10000.00"}, {-5.0, "-0005.00"},    {-0.001, "0000.00"}, {1234567.891, "1234567.89"},
    };
    for (const auto &[f, pszText] : cases) EXPECT_EQ(FormatRate(f), pszText) << f;
    // Four digits are a minimum, not a limit: large rates are written out in full, without an
    // exponent.
    EXPECT_EQ(FormatRate(1e20), "100000000000000000000.00");
    // The largest rates keep every digit, or they would not read back.
    for (const double f : {DBL_MAX, -DBL_MAX, 1e15, 123456789012345678.0}) {
        // Both readers must accept the long form, which has 309 digits before the point for
        // DBL_MAX. Equality holds because the values in this list have no decimals that rounding
        // to two places could change.
        EXPECT_EQ(ParseStrictNumber(FormatRate(f)), f) << f;
        EXPECT_EQ(ParseLeadingNumber(FormatRate(f)), f) << f;
    }
}

TEST(SettingsNumberTest, ShortestDoubleReadsBackTheSame)
{
    // The fewest digits that still give back the same double. The form changes with the size:
    // 0.00001 and 123456789012345 are written plainly, while 1e-7 and 1e15 get an exponent with a
    // sign and at least two digits.
    const std::pair<double, const char *> forms[] = {
        {1.0, "1"},         {0.5, "0.5"},      {-3.25, "-3.25"},          {1e-7, "1e-07"},
        {2.5e20, "2.5e+20"}, {1e15, "1e+15"},  {123456789012345.0, "123456789012345"},
        {0.00001, "0.00001"}, {100000.0, "100000"}, {0.0, "0"},
    };
    for (const auto &[f, pszText] : forms) EXPECT_EQ(FormatShortestDouble(f), pszText) << f;

    // The ends of the range, with the smallest normal and the smallest denormal double, and values
    // near the points where the written form changes, such as 9.999999999999999e14 just below
    // 1e15.
    std::vector<double> values = {0.1 + 0.2, 1.0 / 3.0, DBL_MAX, DBL_MIN, 4.9406564584124654e-324, -1e-300,
                                  6.02214076e23, 1e-5, 9.999999999999999e14};
    // Doubles spread over the whole range, from a fixed sequence.
    uint64_t ullState = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 2000; ++i) {
        // Unsigned arithmetic wraps round at 64 bits, which is well defined, so each run tests the
        // same values and a failure can be repeated.
        ullState = ullState * 6364136223846793005ull + 1442695040888963407ull;
        double f;
        // Takes the 64 bits as they are for a double, so the exponents are spread over the whole
        // range and not just over values near 1. Copying the bytes avoids reading an integer
        // through a pointer of another type.
        std::memcpy(&f, &ullState, sizeof f);
        // Some bit patterns are infinities or NaN. These have no number form to test, and a NaN
        // would not even equal itself.
        if (std::isfinite(f)) values.push_back(f);
    }
    for (const double f : values) {
        const std::string szText = FormatShortestDouble(f);
        EXPECT_EQ(ParseStrictNumber(szText), f) << szText;
        EXPECT_EQ(ParseLeadingNumber(szText), f) << szText;
    }
}

// A locale with a decimal comma, as many operators have, changes nothing.
TEST(SettingsNumberTest, LocaleDoesNotChangeTheForms)
{
    // Groups of three with a dot and a decimal comma: a stream using this locale would write
    // 1234.5 as 1.234,5, which the reader of the file could not take back.
    struct CCommaPunct : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };
    // The locale object takes over the facet and deletes it, so there is no delete here. The call
    // returns the locale that was in force before, which is needed to restore it below.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CCommaPunct));
    const std::string szRate = FormatRate(1234.5);
    const std::string szFactor = FormatShortestDouble(0.25);
    const std::optional<double> f = ParseLeadingNumber("0100.50");
    // Restored before the checks, so that their messages and the tests that follow run with the
    // usual locale.
    std::locale::global(previous);
    EXPECT_EQ(szRate, "1234.50");
    EXPECT_EQ(szFactor, "0.25");
    EXPECT_EQ(f, 100.5);
}

// ---- Files ----

class SettingsFileTest : public ::testing::Test {
protected:
    // Each test gets a new, empty folder of its own, so tests can run side by side and a listing
    // of the folder shows only what the test itself has put there.
    void SetUp() override
    {
        std::string szTemplate = (fs::temp_directory_path() / "settings-test-XXXXXX").string();
        // mkdtemp replaces the six X in the string itself, so it needs the writable buffer, and
        // the name is taken from there afterwards. If it fails, the assertion keeps the test body
        // from running.
        ASSERT_NE(::mkdtemp(szTemplate.data()), nullptr);
        m_folder = szTemplate;
    }
    void TearDown() override
    {
        // The variant with an error code does not throw, so a failed clean-up does not fail the
        // test.
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }
    // Sorted because the order of a directory listing is not specified. The tests use it to show
    // that saving leaves no temporary file beside the settings.
    std::vector<std::string> FolderNames() const
    {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(m_folder)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path m_folder;
};

// Only a regular file is read: a folder or a FIFO in its place (which a
// blocking open would wait on for ever) reads as no file, and says so.
TEST_F(SettingsFileTest, MissingOrIrregularFileReadsNothing)
{
    // Starts from varied values, not start values, so that a load which reset the record before
    // finding nothing to read would be noticed.
    AppSettings s = VariedValues();
    EXPECT_EQ(LoadSettingsFile((m_folder / "Ravix.cfg").string(), s).State, ConfigFileState::Absent);
    ExpectSameSettings(s, VariedValues());
    EXPECT_EQ(LoadSettingsFile(m_folder.string(), s).State, ConfigFileState::NotRegular);
    ExpectSameSettings(s, VariedValues());
    const fs::path fifo = m_folder / "fifo.cfg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(LoadSettingsFile(fifo.string(), s).State, ConfigFileState::NotRegular);
    ExpectSameSettings(s, VariedValues());
    // Saving puts a regular file in the FIFO's place.
    EXPECT_EQ(SaveSettingsFile(fifo.string(), s), "");
    // Had the FIFO still been there, the state would be NotRegular again, as it was before saving.
    EXPECT_EQ(LoadSettingsFile(fifo.string(), s).State, ConfigFileState::Read);
}

TEST_F(SettingsFileTest, SavedFileLoadsBack)
{
    const std::string szPath = (m_folder / "Ravix.cfg").string();
    const AppSettings s = VariedValues();
    // An empty string means success; after a failure the same return value holds the message for
    // the user.
    EXPECT_EQ(SaveSettingsFile(szPath, s), "");
    EXPECT_EQ(ReadBytes(szPath), WriteSettingsText(s));
    // Whatever saving creates on its way must be gone when it returns, leaving just the file asked
    // for.
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"Ravix.cfg"});
    AppSettings back;
    EXPECT_EQ(LoadSettingsFile(szPath, back).State, ConfigFileState::Read);
    ExpectSameSettings(back, s);
}

TEST_F(SettingsFileTest, SaveReplacesTheOldFileAndKeepsItsPermissions)
{
    const fs::path path = m_folder / "Ravix.cfg";
    WriteBytes(path, "DEBUG = 1\r\n");
    // Set explicitly, so that the mode checked at the end is known and does not depend on the
    // umask of whoever runs the test.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    AppSettings s;
    ASSERT_EQ(LoadSettingsFile(path.string(), s).State, ConfigFileState::Read);
    EXPECT_TRUE(s.ExtraCfgLines.empty()); // no block: the debug line is not collected
    EXPECT_EQ(SaveSettingsFile(path.string(), s), "");
    EXPECT_EQ(ReadBytes(path), Fixture("start_values.cfg"));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask keeps the permission bits and drops the bits that hold the file type.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"Ravix.cfg"});
}

TEST_F(SettingsFileTest, SaveThroughALinkReplacesTheFileItNames)
{
    fs::create_directory(m_folder / "real");
    const fs::path target = m_folder / "real" / "Ravix.cfg";
    const fs::path link = m_folder / "Ravix.cfg";
    WriteBytes(target, "old");
    // The settings path is now a link into another folder. Putting a new file at the path itself
    // would replace the link and leave the old text in the real file; the two checks below tell
    // these cases apart.
    fs::create_symlink(target, link);
    EXPECT_EQ(SaveSettingsFile(link.string(), AppSettings{}), "");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadBytes(target), Fixture("start_values.cfg"));
}

TEST_F(SettingsFileTest, UnwritablePlaceIsReportedWithPathAndReason)
{
    // A plain file used as if it were a folder, which gives a different system error from a folder
    // that does not exist.
    WriteBytes(m_folder / "plain", "x");
    const std::pair<fs::path, const char *> cases[] = {
        {m_folder / "no such folder" / "Ravix.cfg", "No such file or directory"},
        {m_folder / "plain" / "Ravix.cfg", "Not a directory"},
    };
    for (const auto &[path, pszReason] : cases) {
        EXPECT_EQ(SaveSettingsFile(path.string(), AppSettings{}),
                  "Could not save the settings to " + path.string() + ": " + pszReason);
    }
    // The failed attempts created neither the missing folder nor a file beside "plain".
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"plain"});
}

// A write that fails half-way (here a file-size limit; a full disk alike)
// leaves the old file as it was and no half-written file beside it.
TEST_F(SettingsFileTest, FailedWriteLeavesTheOldFileWhole)
{
    const fs::path path = m_folder / "Ravix.cfg";
    // Cut to 2000 bytes, so that it differs from anything the program writes in full and can be
    // recognised afterwards as the untouched old file.
    const std::string szOld = WriteSettingsText(SetValues()).substr(0, 2000);
    WriteBytes(path, szOld);

    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Lowers just the soft limit; the hard limit stays, so the process may raise the soft one
    // again afterwards.
    rlimit limited = previous;
    limited.rlim_cur = 4096;
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that the save can report. It has to be in place before the limit is
    // lowered.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const std::string szMessage = SaveSettingsFile(path.string(), VariedValues());
    ::setrlimit(RLIMIT_FSIZE, &previous);
    // The limit and the handler are both put back before the checks, because the limit holds for
    // the whole process and would affect other files written later.
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(szMessage, "Could not save the settings to " + path.string() + ": File too large");
    EXPECT_EQ(ReadBytes(path), szOld);
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"Ravix.cfg"});
}

TEST_F(SettingsFileTest, OversizedFileIsReadUpToTheLimitAtALineEnd)
{
    const fs::path path = m_folder / "Ravix.cfg";
    const AppSettings s = VariedValues();
    const std::vector<std::string> lines = CrlfLines(WriteSettingsText(s));
    // Seven blocks, filler, then the eighth block's first line across the
    // limit: cut there, the file has seven blocks, not an eighth with a
    // shortened address.
    std::string szText = Join(std::vector<std::string>(lines.begin(), lines.begin() + 7 * LINES_PER_BOARD_BLOCK));
    // Remembers where the filler starts, so that whole filler lines can be cut out again for the
    // second half of the test.
    const std::size_t nFiller = szText.size();
    // The eighth address line starts 10 bytes before the limit, so the limit falls within that
    // line. The reader has to drop the partial line and end at the line end in front of it.
    const std::size_t nBlockStart = SETTINGS_FILE_READ_LIMIT - 10;
    while (szText.size() + 1000 < nBlockStart) szText += std::string(998, 'j') + "\r\n";
    // A shorter last filler line brings the size exactly to the planned start, which the next line
    // asserts; the 2 taken off is its CR LF.
    szText += std::string(nBlockStart - szText.size() - 2, 'j') + "\r\n";
    ASSERT_EQ(szText.size(), nBlockStart);
    szText += "IP Address : 10.9.9.9\r\n" + Join(std::vector<std::string>(lines.begin() + 7 * LINES_PER_BOARD_BLOCK + 1, lines.end()));
    WriteBytes(path, szText);

    AppSettings back;
    ASSERT_EQ(LoadSettingsFile(path.string(), back).State, ConfigFileState::Read);
    // The seven blocks in front of the limit are read in full; the filler that belongs to the
    // seventh does not disturb its settings.
    for (int i = 0; i < 7; ++i) ExpectSameCarried(back.Boards[i], s.Boards[i], "board " + std::to_string(i));
    EXPECT_EQ(back.Boards[7].IPAddress, "");
    EXPECT_EQ(back.ScanObjScanType[7], -1);
    // The filler lines are foreign lines, yet none is kept: with the eighth block cut off, the
    // text counts as one with too few blocks.
    EXPECT_TRUE(back.ExtraCfgLines.empty());

    // Under the limit the same eighth block is read.
    szText.erase(nFiller, 100 * 1000); // a hundred whole filler lines
    // The part cut out is 100 lines of 1000 bytes each, so the remaining lines stay whole and the
    // text is otherwise the same. That leaves the read limit as the one reason for the different
    // result.
    WriteBytes(path, szText);
    AppSettings whole;
    ASSERT_EQ(LoadSettingsFile(path.string(), whole).State, ConfigFileState::Read);
    EXPECT_EQ(whole.Boards[7].IPAddress, "10.9.9.9");
}

} // namespace
} // namespace demo
