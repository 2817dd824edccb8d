// ravix scan as a recorder: HDF5 files read back with the C library for
// each kind of scan, their attributes, rotation by time and by size with
// --keep, gaps of --reconnect, a kill in mid-run, a full disk, and no file
// for a board that never connected; a text file of the same run beside them
// carries the same times.
#include "CsvRows.h"
#include "Hdf5Read.h"
#include "ProcessFixture.h"
#include "SmallDisk.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <set>
#include <sys/mount.h>

namespace clitest {
namespace {

constexpr double VOLTS_PER_COUNT = 5.9604645e-7;   // the +-5 V range
double Volts(long lCount) { return static_cast<double>(lCount - 0x800000) * VOLTS_PER_COUNT; }

// Each segment's rows one period apart from its start, the scans
// counting on: time[r] = start + round((r - row) * period).
void ExpectBoardClock(const CH5& f, const std::string& g, const std::vector<CH5::SSegment>& vSegments)
{
    const std::vector<int64_t> vTime = f.Read<int64_t>(g + "/time", H5T_NATIVE_INT64);
    const std::vector<uint64_t> vScans = f.Scans(g);
    ASSERT_EQ(vTime.size(), vScans.size());
    ASSERT_FALSE(vSegments.empty());
    EXPECT_EQ(vSegments.front().ullRow, 0u);
    std::size_t k = 0;
    for (std::size_t r = 0; r < vTime.size(); ++r) {
        while (k + 1 < vSegments.size() && vSegments[k + 1].ullRow <= r) ++k;
        const CH5::SSegment& s = vSegments[k];
        ASSERT_EQ(vScans[r], s.ullScan + (r - s.ullRow)) << "row " << r;
        ASSERT_EQ(vTime[r], s.llStart + std::llround(static_cast<double>(r - s.ullRow) * s.fPeriod)) << "row " << r;
        if (r > 0) {
            ASSERT_GT(vTime[r], vTime[r - 1]) << "row " << r;
        }
    }
}

// The text file's time column is the recording's time, row by row, to its
// millisecond.
void ExpectSameTimes(const std::vector<int64_t>& vCsvMs, const std::vector<int64_t>& vTime)
{
    ASSERT_EQ(vCsvMs.size(), vTime.size());
    for (std::size_t r = 0; r < vTime.size(); ++r) ASSERT_EQ(vCsvMs[r], vTime[r] / 1000000) << "row " << r;
}

int64_t NowNanos()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

::testing::AssertionResult RunsFrom(const std::vector<uint64_t>& v, uint64_t ullFirst)
{
    for (std::size_t i = 0; i < v.size(); ++i)
        if (v[i] != ullFirst + i)
            return ::testing::AssertionFailure() << "scan " << v[i] << " at row " << i << " where " << ullFirst + i
                                                 << " was due";
    return ::testing::AssertionSuccess();
}

std::size_t Count(const std::string& s, const std::string& strWhat)
{
    std::size_t n = 0;
    for (std::size_t k = s.find(strWhat); k != std::string::npos; k = s.find(strWhat, k + 1)) ++n;
    return n;
}

using CliRecordingTest = CCliTest;

TEST_F(CliRecordingTest, EveryScanOnceAndInOrderWithItsSettingsForEachKind)
{
    const long A = 0x900000, B = 0x700000, C = 0x812345, D = 0x800400, S1 = 0x780000;
    auto Hex = [](long l) {
        char sz[16];
        std::snprintf(sz, sizeof sz, "0x%06lX", l);
        return std::string(sz);
    };
    const std::vector<int> v = StartSim({"--digin", "0x05", "--firmware", "03-15-2009", "--signal",
                                         "0=counts=" + Hex(A), "--signal", "1=counts=" + Hex(B), "--signal",
                                         "6=counts=" + Hex(C), "--signal", "7=counts=" + Hex(D), "--signal",
                                         "0.1=counts=" + Hex(S1)});
    ASSERT_EQ(v.size(), 1u);
    const struct {
        const char* pszName;
        std::vector<std::string> vArgs;
        std::size_t nScans;   // a single channel crosses chunks and flushes; the others settle 5 periods a point
        const char* pszKind;
        std::vector<std::string> vColumns;
        std::vector<double> vVolts;
        const char* pszForm;   // of the volts: counts, unless the driver's are no whole counts
    } cases[] = {
        {"single", {"--chan", "1"}, 2500, "single", {"ch1_V"}, {Volts(B)}, "counts"},
        {"averaged single", {"--chan", "1", "--avg", "4"}, 40, "single", {"ch1_V"}, {Volts(B)}, "volts"},
        {"multi",
         {"--multi", "4"},
         40,
         "multi",
         {"ch0_V", "ch1_V", "ch6_V", "ch7_V"},
         {Volts(A), Volts(B), Volts(C), Volts(D)},
         "counts"},
        {"calibrated multi",
         {"--multi", "2", "--cal"},
         40,
         "multi, calibrated",
         {"ch0_V", "ch7_V"},
         {Volts(A) - Volts(D), Volts(D)},
         "volts"},
        {"extended",
         {"--ext", "ad0:1,ad7", "--avg", "4"},
         40,
         "extended",
         {"ad0.1_V", "ad7_V"},
         {Volts(S1), Volts(D)},
         "counts"},
        {"calibration extended",
         {"--ext", "ad0:1", "--ext-cal"},
         40,
         "extended, calibration",
         {"ad0.1_V", "ad6_V", "ad7_V"},
         {Volts(S1 - D + 0x800000), Volts(C - D + 0x800000), Volts(D)},
         "counts"},
    };
    const std::string strGroup = Board(v[0]);
    for (const auto& c : cases) {
        const std::string strFile = Path(std::string(c.pszName) + ".h5");
        std::vector<std::string> vArgs{"scan", Board(v[0]), "--rate", "1000", "--scans", std::to_string(c.nScans), "-o", strFile};
        vArgs.insert(vArgs.end(), c.vArgs.begin(), c.vArgs.end());
        const int64_t llBefore = NowNanos();
        const SResult r = Run(vArgs);
        ASSERT_EQ(r.nStatus, 0) << c.pszName << ": " << r.strErr;
        EXPECT_NE(r.strErr.find(": " + std::to_string(c.nScans) + " scans"), std::string::npos) << r.strErr;
        EXPECT_NE(r.strErr.find(std::to_string(c.nScans) + " rows written to " + strFile), std::string::npos) << r.strErr;

        const CH5 f(strFile);
        ASSERT_TRUE(f.Open()) << c.pszName;
        EXPECT_EQ(f.Groups(), std::vector<std::string>{strGroup});
        EXPECT_TRUE(RunsFrom(f.Scans(strGroup), 1)) << c.pszName;
        EXPECT_EQ(f.Scans(strGroup).size(), c.nScans) << c.pszName;
        std::size_t nColumns = 0;
        const std::vector<double> vVolts = f.Volts(strGroup, &nColumns);
        ASSERT_EQ(nColumns, c.vColumns.size()) << c.pszName;
        ASSERT_EQ(vVolts.size(), c.nScans * nColumns);
        // The driver's volts bit for bit, whichever form the file holds.
        for (std::size_t k = 0; k < vVolts.size(); ++k)
            ASSERT_EQ(vVolts[k], c.vVolts[k % nColumns]) << c.pszName << " row " << k / nColumns;
        EXPECT_EQ(f.Text(strGroup + "/volts", "form"), c.pszForm) << c.pszName;
        EXPECT_EQ(f.HasAttr(strGroup + "/volts", "scale_factor"), std::string(c.pszForm) == "counts") << c.pszName;
        for (const uint8_t b : f.Read<uint8_t>(strGroup + "/digital", H5T_NATIVE_UINT8)) ASSERT_EQ(b, 5);
        for (const uint8_t b : f.Read<uint8_t>(strGroup + "/flags", H5T_NATIVE_UINT8)) ASSERT_EQ(b, 0);
        const std::vector<int64_t> vTime = f.Read<int64_t>(strGroup + "/time", H5T_NATIVE_INT64);
        ASSERT_EQ(vTime.size(), c.nScans);
        EXPECT_GE(vTime.front(), llBefore);
        EXPECT_LE(vTime.back(), NowNanos());
        EXPECT_TRUE(f.Gaps(strGroup).empty());
        // One segment at the board's scan rate; the last row of the first
        // delivery on that delivery's arrival.
        const std::vector<CH5::SSegment> vSegments = f.Segments(strGroup);
        ASSERT_EQ(vSegments.size(), 1u) << c.pszName;
        EXPECT_EQ(vSegments[0].ullScan, 1u);
        EXPECT_EQ(vSegments[0].fPeriod, 1e9 / f.Number(strGroup, "scan_rate"));
        ExpectBoardClock(f, strGroup, vSegments);
        const std::vector<CH5::SArrival> vArrivals = f.Arrivals(strGroup);
        ASSERT_FALSE(vArrivals.empty());
        EXPECT_EQ(vArrivals[0].ullRow, 0u);
        const std::size_t nFirstEnd = vArrivals.size() > 1 ? vArrivals[1].ullRow : c.nScans;
        EXPECT_EQ(vTime[nFirstEnd - 1], vArrivals[0].llTime) << c.pszName;
        for (std::size_t k = 1; k < vArrivals.size(); ++k) {
            ASSERT_GT(vArrivals[k].ullRow, vArrivals[k - 1].ullRow);
            ASSERT_GE(vArrivals[k].llTime, vArrivals[k - 1].llTime);
        }

        EXPECT_EQ(f.Texts(strGroup, "columns"), c.vColumns);
        EXPECT_EQ(f.Texts(strGroup + "/volts", "columns"), c.vColumns);
        EXPECT_EQ(f.Text(strGroup, "scan_kind"), c.pszKind);
        EXPECT_EQ(f.Text(strGroup, "firmware"), "03-15-2009");
        EXPECT_EQ(f.Text(strGroup, "address"), "127.0.0.1");
        EXPECT_EQ(f.Number(strGroup, "port"), v[0]);
        EXPECT_EQ(f.Text(strGroup, "input_range"), "+-5 V");
        EXPECT_EQ(f.Number(strGroup, "rate_asked"), 1000.0);
        EXPECT_NEAR(f.Number(strGroup, "rate"), 1000.0, 5.0);
        EXPECT_GT(f.Number(strGroup, "scan_rate"), 0.0);
        EXPECT_EQ(f.Text(strGroup, "mode"), "Timer");
        EXPECT_EQ(f.Text(strGroup, "trigger"), "none");
        EXPECT_EQ(f.Text(strGroup, "units"), "V");
        EXPECT_EQ(f.Text("/", "tool"), "ravix scan");
        EXPECT_LT(f.Text(strGroup, "start_time"), f.Text(strGroup, "end_time"));
        EXPECT_EQ(f.Number(strGroup, "scans"), static_cast<double>(c.nScans));
        EXPECT_EQ(f.Number(strGroup, "points"), static_cast<double>(c.nScans * c.vColumns.size()));
        EXPECT_EQ(f.Number(strGroup, "rows_written"), static_cast<double>(c.nScans));
        EXPECT_EQ(f.Number(strGroup, "reconnects"), 0.0);
        EXPECT_EQ(f.Number(strGroup, "checksum_errors"), 0.0);
    }
    const CH5 f(Path("extended.h5"));
    EXPECT_EQ(f.Number(strGroup, "averaging"), 4.0);
    EXPECT_EQ(f.Text(strGroup, "channels"), "ad0.1 ad7");
}

TEST_F(CliRecordingTest, RotationByTimeAndBySizeLosesNoRowAndKeepsTheNewest)
{
    const std::vector<int> v = StartSim({"--signal", "0=dc=0,sine=1,hz=3,noise=40"}, 2);
    ASSERT_EQ(v.size(), 2u);
    // HDF5, a new file every second, both boards in one file each time.
    SResult r = Run({"scan", Board(v[0]), Board(v[1]), "--rate", "1000", "--chan", "0", "--scans", "2500", "-o",
                     Path("both.h5"), "--rotate", "1s", "--summary", Path("both.json")});
    ASSERT_EQ(r.nStatus, 0) << r.strErr;
    const std::vector<std::string> vFiles = FilesIn(m_strDir, ".h5");
    ASSERT_GE(vFiles.size(), 3u);
    for (const int nPort : v) {
        std::vector<uint64_t> vAll;
        for (std::size_t i = 0; i < vFiles.size(); ++i) {
            char szName[32];
            std::snprintf(szName, sizeof szName, "both-%04zu.h5", i + 1);
            ASSERT_EQ(vFiles[i], szName);
            const CH5 f(Path(vFiles[i]));
            ASSERT_TRUE(f.Open()) << vFiles[i];
            EXPECT_EQ(f.Number("/", "sequence"), static_cast<double>(i + 1));
            const std::vector<uint64_t> vScans = f.Scans(Board(nPort));
            EXPECT_EQ(f.Number(Board(nPort), "rows_in_file"), static_cast<double>(vScans.size())) << vFiles[i];
            EXPECT_EQ(f.Texts(Board(nPort), "columns"), std::vector<std::string>{"ch0_V"}) << vFiles[i];
            vAll.insert(vAll.end(), vScans.begin(), vScans.end());
        }
        EXPECT_EQ(vAll.size(), 2500u) << nPort;
        EXPECT_TRUE(RunsFrom(vAll, 1)) << nPort;
    }
    const std::string strJson = ReadFile(Path("both.json"));
    EXPECT_NE(strJson.find("\"rows_written\": 2500, \"rows_not_written\": 0, \"files\": [\"" + Path("both-0001.h5")),
              std::string::npos)
        << strJson;
    // All that the summary on standard error says: the end, the duration, the board clock.
    EXPECT_NE(strJson.find("\"end\": \"the scans asked for came\""), std::string::npos) << strJson;
    for (const int nPort : v) {
        const std::string strHead = Board(nPort) + ": 2500 scans (2500 points) in ";
        const std::size_t nAt = r.strErr.find(strHead);
        ASSERT_NE(nAt, std::string::npos) << r.strErr;
        const std::size_t nFrom = nAt + strHead.size();
        const std::string strSeconds = r.strErr.substr(nFrom, r.strErr.find(" s;", nFrom) - nFrom);
        EXPECT_NE(strJson.find("\"duration_s\": " + strSeconds), std::string::npos) << strSeconds << " " << strJson;
        const std::size_t nClock = r.strErr.find("board clock ", nAt);
        ASSERT_NE(nClock, std::string::npos) << r.strErr;
        EXPECT_NE(strJson.find("\"board_start\": \"" + r.strErr.substr(nClock + 12, 19) + "\""), std::string::npos)
            << strJson;
    }
    EXPECT_EQ(strJson.find("\"board_stop\": null"), std::string::npos) << strJson;

    // CSV per board, a new file every 16 kB, only the newest three kept.
    r = Run({"scan", Board(v[0]), "--rate", "1000", "--chan", "0", "--scans", "2000", "-o", Path("{addr}-{seq}.csv"),
             "--rotate", "16KB", "--keep", "3"});
    ASSERT_EQ(r.nStatus, 0) << r.strErr;
    const std::vector<std::string> vCsv = FilesIn(m_strDir, ".csv");
    ASSERT_EQ(vCsv.size(), 3u);
    std::vector<uint64_t> vScans;
    for (const std::string& s : vCsv) {
        const std::string strText = ReadFile(Path(s));
        EXPECT_LE(strText.size(), 16000u + 200u) << s;
        const SCsv csv = ParseCsv(strText);
        EXPECT_TRUE(csv.bComplete) << s;
        EXPECT_EQ(csv.vHeader.at(1), "scan") << s;
        for (const auto& row : csv.vRows) vScans.push_back(std::stoull(row[1]));
    }
    ASSERT_FALSE(vScans.empty());
    EXPECT_EQ(vScans.back(), 2000u);
    EXPECT_TRUE(RunsFrom(vScans, vScans.front()));
    EXPECT_GT(vScans.front(), 1u) << "the oldest files were deleted";
    EXPECT_NE(r.strErr.find("2000 rows written to "), std::string::npos) << r.strErr;
}

TEST_F(CliRecordingTest, ReconnectGapsInTheTableAndTheBoardClockOverTheWholeRun)
{
    const std::vector<int> v = StartSim({"--fault", "close-after=300"});
    ASSERT_EQ(v.size(), 1u);
    const std::string strFile = Path("gaps.h5");
    const SResult r = Run({"scan", Board(v[0]), "--rate", "1000", "--chan", "0", "--scans", "700", "--reconnect", "-o",
                           strFile, "-o", Path("gaps.csv"), "--summary", Path("gaps.json")});
    ASSERT_EQ(r.nStatus, 0) << r.strErr;
    const CH5 f(strFile);
    ASSERT_TRUE(f.Open());
    const std::string g = Board(v[0]);
    EXPECT_TRUE(RunsFrom(f.Scans(g), 1));
    EXPECT_EQ(f.Scans(g).size(), 700u);
    const std::vector<CH5::SGap> vGaps = f.Gaps(g);
    ASSERT_EQ(vGaps.size(), 2u);
    const std::vector<int64_t> vTime = f.Read<int64_t>(g + "/time", H5T_NATIVE_INT64);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(vGaps[i].ullRow, 300u * (i + 1)) << "the first row after the gap";
        EXPECT_LT(vGaps[i].llLost, vGaps[i].llResumed);
        EXPECT_GE(vGaps[i].llLost, vTime[vGaps[i].ullRow - 1] - 100000000);
        EXPECT_LE(vGaps[i].llResumed, vTime[vGaps[i].ullRow]);
    }
    // Each resumption begins a segment of the time axis, after the link came back.
    const std::vector<CH5::SSegment> vSegments = f.Segments(g);
    ASSERT_EQ(vSegments.size(), 3u);
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(vSegments[i].ullRow, vGaps[i - 1].ullRow);
        EXPECT_EQ(vSegments[i].ullScan, vGaps[i - 1].ullRow + 1);
        EXPECT_GT(vSegments[i].llStart, vGaps[i - 1].llResumed);
    }
    ExpectBoardClock(f, g, vSegments);
    // The text file's rows take the same segments: each resumption's first
    // row after the link came back, not spread back into the gap.
    const std::vector<int64_t> vCsvMs = CsvTimes(ParseCsv(ReadFile(Path("gaps.csv"))), g);
    ExpectSameTimes(vCsvMs, vTime);
    for (const CH5::SGap& gap : vGaps) EXPECT_GE(vCsvMs.at(gap.ullRow), gap.llResumed / 1000000) << gap.ullRow;
    EXPECT_EQ(f.Number(g, "reconnects"), 2.0);
    EXPECT_GT(f.Number(g, "seconds_lost"), 0.0);
    EXPECT_GT(f.Number(g, "longest_gap_s"), 0.0);
    EXPECT_LE(f.Number(g, "longest_gap_s"), f.Number(g, "seconds_lost"));
    EXPECT_NE(ReadFile(Path("gaps.json")).find("\"reconnects\": 2,"), std::string::npos);
    // The board's clock covers its three segments, 700 scans of 1 ms.
    const std::size_t n = r.strErr.find("board clock ");
    ASSERT_NE(n, std::string::npos) << r.strErr;
    const std::size_t nOpen = r.strErr.find(" (", n);
    const double fSeconds = std::stod(r.strErr.substr(nOpen + 2));
    EXPECT_NEAR(fSeconds, 0.7, 0.25) << r.strErr;
    EXPECT_NE(r.strErr.find(" s of scanning in 3 segments)"), std::string::npos) << r.strErr;
}

TEST_F(CliRecordingTest, StoppedBySigtermTheLastRowsKeepTheBoardClock)
{
    const std::vector<int> v = StartSim({});
    ASSERT_EQ(v.size(), 1u);
    const std::string strFile = Path("stopped.h5"), g = Board(v[0]);
    std::unique_ptr<CChild> p = Start({"scan", Board(v[0]), "--rate", "1000", "--chan", "0", "--duration", "60", "-o",
                                       strFile, "-o", Path("stopped.csv")});
    ASSERT_TRUE(WaitFor(
        [&] {
            const CH5 f(strFile, true);
            return f.Open() && f.Scans(g).size() >= 1000;
        },
        20000))
        << p->Err();
    const int64_t llStop = NowNanos();
    p->Signal(SIGTERM);
    ASSERT_EQ(p->Wait(20000), 130) << p->Err();
    const CH5 f(strFile);
    ASSERT_TRUE(f.Open());
    // The rows the board still held at the stop came with its stop answer
    // late; by the board's clock they were taken before the stop.
    ExpectBoardClock(f, g, f.Segments(g));
    const std::vector<int64_t> vTime = f.Read<int64_t>(g + "/time", H5T_NATIVE_INT64);
    ASSERT_FALSE(vTime.empty());
    EXPECT_LT(vTime.back(), llStop + 300000000) << "the last row stamped after the stop";
    EXPECT_EQ(f.Number(g, "rows_in_file"), static_cast<double>(vTime.size()));
    // So are they in the text file, a period apart to the end.
    const std::vector<int64_t> vCsvMs = CsvTimes(ParseCsv(ReadFile(Path("stopped.csv"))), g);
    ExpectSameTimes(vCsvMs, vTime);
    const std::vector<CH5::SSegment> vSegments = f.Segments(g);
    ASSERT_EQ(vSegments.size(), 1u);
    const std::size_t nLast = vCsvMs.size() - 1;
    ASSERT_GT(nLast, 500u);
    EXPECT_NEAR(static_cast<double>(vCsvMs[nLast] - vCsvMs[nLast - 500]), 500 * vSegments[0].fPeriod / 1e6, 1.0);
}

TEST_F(CliRecordingTest, KilledMidRunTheFileHoldsEveryRowUpToASecondBefore)
{
    const std::vector<int> v = StartSim({});
    ASSERT_EQ(v.size(), 1u);
    const std::string strFile = Path("killed.h5"), g = Board(v[0]);
    std::unique_ptr<CChild> p = Start({"scan", Board(v[0]), "--rate", "1000", "--chan", "0", "--duration", "60", "-o",
                                       strFile});
    // A reader follows the file while it is written.
    std::size_t nLive = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            const CH5 f(strFile, true);
            nLive = f.Open() ? f.Scans(g).size() : 0;
            return nLive >= 1500;
        },
        20000))
        << p->Err();
    const int64_t llKill = NowNanos();
    p->Signal(SIGKILL);
    ASSERT_EQ(p->Wait(5000), 128 + SIGKILL);
    const CH5 f(strFile, true);
    ASSERT_TRUE(f.Open());
    const std::vector<uint64_t> vScans = f.Scans(g);
    EXPECT_GE(vScans.size(), nLive);
    EXPECT_TRUE(RunsFrom(vScans, 1));
    const std::vector<int64_t> vTime = f.Read<int64_t>(g + "/time", H5T_NATIVE_INT64);
    ASSERT_EQ(vTime.size(), vScans.size());
    EXPECT_GE(vTime.back(), llKill - 1000000000) << "at most a second lost";
    EXPECT_EQ(f.Texts(g, "columns"), std::vector<std::string>{"ch0_V"});
}

TEST_F(CliRecordingTest, BoardThatFailsAtConnectLeavesNoFile)
{
    const std::vector<int> v = StartSim({});
    ASSERT_EQ(v.size(), 1u);
    // A port nothing listens on: the probe is refused at once.
    const int nClosed = v[0] == 1 ? 2 : 1;
    for (const char* pszExt : {".csv", ".h5"}) {
        const SResult r = Run({"scan", Board(v[0]), Board(nClosed), "--rate", "1000", "--chan", "0", "--scans", "100",
                               "-o", Path(std::string("{addr}") + pszExt)});
        EXPECT_EQ(r.nStatus, 1) << r.strErr;
        EXPECT_NE(r.strErr.find("connection refused"), std::string::npos) << r.strErr;
        EXPECT_EQ(FilesIn(m_strDir, Board(nClosed) + pszExt).size(), 0u) << pszExt;
        EXPECT_EQ(FilesIn(m_strDir, Board(v[0]) + pszExt).size(), 1u) << pszExt;
    }
    EXPECT_EQ(ParseCsv(ReadFile(Path(Board(v[0]) + ".csv"))).vRows.size(), 100u);
}

class CliFullDiskTest : public CSmallDiskTest {
protected:
    CliFullDiskTest() : CSmallDiskTest("64k") {}
};

TEST_F(CliFullDiskTest, SaysWhichFileStopsEveryBoardAndKeepsWholeRows)
{
    // Noise that compresses little fills the disk in a second or two.
    const std::vector<int> v = StartSim({"--signal", "0=dc=0,noise=3000000"}, 2);
    ASSERT_EQ(v.size(), 2u);
    for (const char* pszExt : {".csv", ".h5"}) {
        for (const int nPort : v) unlink((m_strDisk + "/" + Board(nPort) + ".csv").c_str());
        const SResult r = Run({"scan", Board(v[0]), Board(v[1]), "--rate", "1000", "--chan", "0", "--duration", "30",
                               "-o", m_strDisk + "/{addr}" + pszExt});
        EXPECT_EQ(r.nStatus, 1) << r.strErr;
        EXPECT_LT(r.fSeconds, 20.0);
        EXPECT_EQ(Count(r.strErr, "cannot write "), 1u) << r.strErr;
        EXPECT_NE(r.strErr.find("No space left on device"), std::string::npos) << r.strErr;
        EXPECT_NE(r.strErr.find("cannot write " + m_strDisk + "/127.0.0.1:"), std::string::npos) << r.strErr;
        for (const int nPort : v) {
            const std::string strFile = m_strDisk + "/" + Board(nPort) + pszExt;
            // Each board stopped, and its summary (its last line) counts what its file holds.
            const std::size_t nSummary = r.strErr.rfind(Board(nPort) + ": ");
            ASSERT_NE(nSummary, std::string::npos) << r.strErr;
            const std::string strLine = r.strErr.substr(nSummary, r.strErr.find('\n', nSummary) - nSummary);
            const uint64_t ullScans = std::stoull(strLine.substr(Board(nPort).size() + 2));
            const std::size_t nWritten = strLine.find(" rows written");
            ASSERT_NE(nWritten, std::string::npos) << strLine;
            const uint64_t ullWritten = std::stoull(strLine.substr(strLine.rfind("; ", nWritten) + 2));
            std::vector<uint64_t> vScans;
            if (std::string(pszExt) == ".csv") {
                const std::string strText = ReadFile(strFile);
                const SCsv csv = ParseCsv(strText);
                // Empty where the disk was full before its first write.
                EXPECT_TRUE(strText.empty() || csv.bComplete) << "a torn row at the end of " << strFile;
                for (const auto& row : csv.vRows) vScans.push_back(std::stoull(row[1]));
            } else {
                const CH5 f(strFile, true);
                ASSERT_TRUE(f.Open()) << strFile;
                vScans = f.Scans(Board(nPort));
            }
            EXPECT_TRUE(RunsFrom(vScans, 1)) << strFile;
            EXPECT_EQ(vScans.size(), ullWritten) << strLine;
            if (ullScans > ullWritten) {
                EXPECT_NE(strLine.find(", " + std::to_string(ullScans - ullWritten) + " received but not written"),
                          std::string::npos)
                    << strLine;
            }
        }
    }
}

}  // namespace
}  // namespace clitest
