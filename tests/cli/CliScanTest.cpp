// ravix scan against simulated boards: the values of each kind of scan,
// several boards, exact counts, the delivery modes, stopping by signal, lost
// links and their resumption, triggers, status lines.
#include "CsvRows.h"
#include "ProcessFixture.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

namespace clitest {
namespace {

constexpr double VOLTS_PER_COUNT = 5.9604645e-7;   // the +-5 V range
double Volts(long lCount) { return static_cast<double>(lCount - 0x800000) * VOLTS_PER_COUNT; }

using CliScanTest = CCliTest;

TEST_F(CliScanTest, ValuesOfEachKindOfScan)
{
    const long A = 0x900000, B = 0x700000, C = 0x812345, D = 0x800400, X = 0xA00000;
    const long S0 = 0x880000, S1 = 0x780000, S2 = 0x8C0000, S15 = 0x7C0000;
    auto Hex = [](long l) {
        char sz[16];
        std::snprintf(sz, sizeof sz, "0x%06lX", l);
        return std::string(sz);
    };
    const std::vector<int> v = StartSim({"--digin", "0x05", "--signal", "0=counts=" + Hex(A), "--signal",
                                         "1=counts=" + Hex(B), "--signal", "2=counts=" + Hex(X), "--signal",
                                         "3=ramp=0x800000,step=1000", "--signal", "6=counts=" + Hex(C), "--signal",
                                         "7=counts=" + Hex(D), "--signal", "0.0=counts=" + Hex(S0), "--signal",
                                         "0.1=counts=" + Hex(S1), "--signal", "0.2=counts=" + Hex(S2), "--signal",
                                         "1.15=counts=" + Hex(S15)});
    ASSERT_EQ(v.size(), 1u);
    const struct {
        const char* pszName;
        std::vector<std::string> vArgs;
        std::vector<std::string> vColumns;
        std::vector<double> vVolts;   // empty: the ramp below
    } cases[] = {
        {"single channel", {"--chan", "2"}, {"ch2_V"}, {Volts(X)}},
        {"multi channel", {"--multi", "4"}, {"ch0_V", "ch1_V", "ch6_V", "ch7_V"}, {Volts(A), Volts(B), Volts(C), Volts(D)}},
        {"multi channel, calibrated",
         {"--multi", "3", "--cal"},
         {"ch0_V", "ch1_V", "ch7_V"},
         {Volts(A) - Volts(D), Volts(B) - Volts(D), Volts(D)}},
        {"extended",
         {"--ext", "ad0:0-2,ad1:15,ad7"},
         {"ad0.0_V", "ad0.1_V", "ad0.2_V", "ad1.15_V", "ad7_V"},
         {Volts(S0), Volts(S1), Volts(S2), Volts(S15), Volts(D)}},
        {"extended, calibrated",
         {"--ext", "ad0:1", "--ext-cal"},
         {"ad0.1_V", "ad6_V", "ad7_V"},
         {Volts(S1 - D + 0x800000), Volts(C - D + 0x800000), Volts(D)}},
        {"single channel ramp", {"--chan", "3"}, {"ch3_V"}, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> vArgs{"scan", Board(v[0]), "--rate", "1000", "--scans", "40"};
        vArgs.insert(vArgs.end(), c.vArgs.begin(), c.vArgs.end());
        const SResult r = Run(vArgs);
        ASSERT_EQ(r.nStatus, 0) << c.pszName << ": " << r.strErr;
        const SCsv csv = ParseCsv(r.strOut);
        EXPECT_TRUE(csv.bComplete) << c.pszName;
        std::vector<std::string> vHeader{"board", "scan", "time"};
        vHeader.insert(vHeader.end(), c.vColumns.begin(), c.vColumns.end());
        for (const char* psz : {"digin", "chksum_err", "overflow", "ad_fault"}) vHeader.push_back(psz);
        EXPECT_EQ(csv.vHeader, vHeader) << c.pszName;
        ASSERT_EQ(csv.vRows.size(), 40u) << c.pszName;
        EXPECT_TRUE(Consecutive(csv, Board(v[0])));
        for (std::size_t k = 0; k < csv.vRows.size(); ++k) {
            const std::vector<std::string>& row = csv.vRows[k];
            for (std::size_t i = 0; i < c.vColumns.size(); ++i) {
                const double fWant = c.vVolts.empty() ? static_cast<double>(k) * 1000.0 * VOLTS_PER_COUNT : c.vVolts[i];
                EXPECT_NEAR(std::stod(row[3 + i]), fWant, 1e-9) << c.pszName << " row " << k << " " << c.vColumns[i];
            }
            EXPECT_EQ(row[csv.Col("digin")], "5") << c.pszName;
            EXPECT_EQ(row[csv.Col("chksum_err")] + row[csv.Col("overflow")] + row[csv.Col("ad_fault")], "000");
        }
        EXPECT_NE(r.strErr.find(Board(v[0]) + ": 40 scans"), std::string::npos) << r.strErr;
    }
}

TEST_F(CliScanTest, ErrorFlagsStickFromTheirPointOn)
{
    // Point 300 carries a wrong check value, point 350 the overflow bit. A
    // row shows the flags as they stand after the delivery that brought it,
    // and a delivery holds at most 255 points.
    const std::vector<int> v = StartSim({"--fault", "bad-check=300+1", "--fault", "overflow=350+1"});
    ASSERT_EQ(v.size(), 1u);
    const SResult r = Run({"scan", Board(v[0]), "--rate", "1000", "--chan", "0", "--scans", "400"});
    ASSERT_EQ(r.nStatus, 0) << r.strErr;
    const SCsv csv = ParseCsv(r.strOut);
    ASSERT_EQ(csv.vRows.size(), 400u);
    std::string strPrev = "000";
    for (std::size_t k = 0; k < csv.vRows.size(); ++k) {
        const std::string strFlags =
            csv.vRows[k][csv.Col("chksum_err")] + csv.vRows[k][csv.Col("overflow")] + csv.vRows[k][csv.Col("ad_fault")];
        const std::size_t nRow = k + 1;
        if (nRow <= 300 - 255) {
            EXPECT_EQ(strFlags[0], '0') << "row " << nRow;
        }
        if (nRow <= 350 - 255) {
            EXPECT_EQ(strFlags[1], '0') << "row " << nRow;
        }
        if (nRow > 300) {
            EXPECT_EQ(strFlags[0], '1') << "row " << nRow;
        }
        if (nRow > 350) {
            EXPECT_EQ(strFlags[1], '1') << "row " << nRow;
        }
        EXPECT_EQ(strFlags[2], '0');
        for (int i = 0; i < 3; ++i) EXPECT_GE(strFlags[i], strPrev[i]) << "sticky, row " << nRow;
        strPrev = strFlags;
    }
    EXPECT_NE(r.strErr.find("flags checksum, overflow"), std::string::npos) << r.strErr;
}

TEST_F(CliScanTest, RunningAverageAndTabsWithAPointInAnyLocale)
{
    const std::vector<int> v = StartSim({"--signal", "3=ramp=0x800000,step=4000"});
    ASSERT_EQ(v.size(), 1u);
    // A comma-decimal locale in the environment changes nothing.
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    const SResult r =
        Run({"scan", Board(v[0]), "--rate", "1000", "--chan", "3", "--avg", "4", "--scans", "30", "--format", "tsv"});
    unsetenv("LC_ALL");
    ASSERT_EQ(r.nStatus, 0) << r.strErr;
    const SCsv csv = ParseCsv(r.strOut, '\t');
    ASSERT_TRUE(csv.bComplete);
    ASSERT_EQ(csv.vRows.size(), 30u);
    EXPECT_EQ(r.strOut.find(','), std::string::npos) << "neither comma separators nor comma decimals";
    // The average of the last four values, the ring starting as four
    // copies of the first.
    std::vector<double> vRing(4, 0.0);
    for (std::size_t k = 0; k < csv.vRows.size(); ++k) {
        vRing[k % 4] = static_cast<double>(k) * 4000.0 * VOLTS_PER_COUNT;
        const double fWant = (vRing[0] + vRing[1] + vRing[2] + vRing[3]) / 4.0;
        EXPECT_NEAR(std::stod(csv.vRows[k][3]), fWant, 1e-9) << "row " << k;
    }
}

TEST_F(CliScanTest, TwoBoardsInOneFileAndInOneFilePerBoard)
{
    const std::vector<int> vA = StartSim({"--signal", "0=counts=0x900000"});
    const std::vector<int> vB = StartSim({"--signal", "0=counts=0x700000"});
    ASSERT_EQ(vA.size(), 1u);
    ASSERT_EQ(vB.size(), 1u);
    const std::map<std::string, double> want{{Board(vA[0]), Volts(0x900000)}, {Board(vB[0]), Volts(0x700000)}};
    auto Check = [&](const SCsv& csv, const std::string& strBoard) {
        EXPECT_TRUE(csv.bComplete) << strBoard;
        const auto v = csv.Of(strBoard);
        EXPECT_EQ(v.size(), 300u) << strBoard;
        EXPECT_TRUE(Consecutive(csv, strBoard));
        for (const auto* p : v) EXPECT_NEAR(std::stod((*p)[3]), want.at(strBoard), 1e-9) << strBoard;
    };

    SResult r = Run({"scan", Board(vA[0]), Board(vB[0]), "--rate", "1000", "--chan", "0", "--scans", "300", "-o",
                     Path("both.csv")});
    ASSERT_EQ(r.nStatus, 0) << r.strErr;
    SCsv csv = ParseCsv(ReadFile(Path("both.csv")));
    EXPECT_EQ(csv.vRows.size(), 600u);
    for (const auto& [strBoard, f] : want) Check(csv, strBoard);

    r = Run({"scan", Board(vA[0]), Board(vB[0]), "--rate", "1000", "--chan", "0", "--scans", "300", "-o",
             Path("scan-{addr}.csv")});
    ASSERT_EQ(r.nStatus, 0) << r.strErr;
    for (const auto& [strBoard, f] : want) {
        csv = ParseCsv(ReadFile(Path("scan-" + strBoard + ".csv")));
        EXPECT_EQ(csv.vRows.size(), 300u) << strBoard;
        Check(csv, strBoard);
    }
}

TEST_F(CliScanTest, ScansGivesExactCounts)
{
    const std::vector<int> v = StartSim({});
    ASSERT_EQ(v.size(), 1u);
    const struct {
        std::vector<std::string> vArgs;
        std::size_t nScans;
    } cases[] = {
        {{"--chan", "0", "--scans", "1"}, 1},
        {{"--chan", "0", "--scans", "777"}, 777},
        {{"--multi", "2", "--scans", "33"}, 33},
        {{"--ext", "ad0:0-5", "--scans", "21"}, 21},
    };
    for (const auto& c : cases) {
        std::vector<std::string> vArgs{"scan", Board(v[0]), "--rate", "1000"};
        vArgs.insert(vArgs.end(), c.vArgs.begin(), c.vArgs.end());
        const SResult r = Run(vArgs);
        ASSERT_EQ(r.nStatus, 0) << r.strErr;
        const SCsv csv = ParseCsv(r.strOut);
        EXPECT_TRUE(csv.bComplete);
        EXPECT_EQ(csv.vRows.size(), c.nScans) << c.vArgs[0] << " " << c.vArgs[1];
        EXPECT_TRUE(Consecutive(csv, Board(v[0])));
    }
}

TEST_F(CliScanTest, EveryDeliveryModeGivesTheSameRows)
{
    const std::vector<int> v = StartSim({"--signal", "0=counts=0x812345"}, 2);
    ASSERT_EQ(v.size(), 2u);
    for (const char* pszMode : {"Timer", "Callback", "EventThread-Timer", "EvenThread-Callback"}) {
        const SResult r = Run({"scan", Board(v[0]), Board(v[1]), "--rate", "1000", "--chan", "0", "--scans", "300",
                               "--mode", pszMode});
        ASSERT_EQ(r.nStatus, 0) << pszMode << ": " << r.strErr;
        const SCsv csv = ParseCsv(r.strOut);
        EXPECT_TRUE(csv.bComplete) << pszMode;
        for (const int nPort : v) {
            EXPECT_EQ(csv.Of(Board(nPort)).size(), 300u) << pszMode;
            EXPECT_TRUE(Consecutive(csv, Board(nPort))) << pszMode;
        }
        for (const auto& row : csv.vRows) EXPECT_NEAR(std::stod(row[3]), Volts(0x812345), 1e-9) << pszMode;
    }
}

TEST_F(CliScanTest, StopSignalLeavesCompleteFilesAndStoppedBoards)
{
    for (const int nSig : {SIGINT, SIGTERM}) {
        const std::size_t nSim = m_vSims.size();
        const std::vector<int> v = StartSim({}, 2, true);
        ASSERT_EQ(v.size(), 2u);
        const std::string strPattern = Path(std::to_string(nSig) + "-{addr}.csv");
        auto File = [&](int nPort) { return Path(std::to_string(nSig) + "-" + Board(nPort) + ".csv"); };
        std::unique_ptr<CChild> p =
            Start({"scan", Board(v[0]), Board(v[1]), "--rate", "1000", "--chan", "0", "--duration", "600", "-o", strPattern});
        // Rows reach the files while the scan runs.
        ASSERT_TRUE(WaitFor([&] { return ParseCsv(ReadFile(File(v[0]))).vRows.size() >= 200 &&
                                         ParseCsv(ReadFile(File(v[1]))).vRows.size() >= 200; },
                            20000));
        p->Signal(nSig);
        EXPECT_EQ(p->Wait(30000), 130) << p->Err();
        const std::string strErr = p->Err();
        for (const int nPort : v) {
            const SCsv csv = ParseCsv(ReadFile(File(nPort)));
            EXPECT_TRUE(csv.bComplete) << nSig;
            EXPECT_TRUE(Consecutive(csv, Board(nPort)));
            // The summary counts what the file holds.
            EXPECT_NE(strErr.find(Board(nPort) + ": " + std::to_string(csv.vRows.size()) + " scans"), std::string::npos)
                << strErr;
            EXPECT_NE(strErr.find("board clock"), std::string::npos) << "the board's own times: " << strErr;
        }
        // Each board got the stop and ended its scan before the connection
        // closed (a scan ended by a lost connection reads otherwise). The
        // tool's probe before it connects is a connection of its own.
        CChild& sim = Sim(nSim);
        sim.Signal(SIGTERM);
        EXPECT_EQ(sim.Wait(10000), 0);
        for (const int nPort : v) {
            const std::string strTag = "[127.0.0.1:" + std::to_string(nPort) + "] ";
            std::vector<std::string> vEvents;
            for (const std::string& s : Lines(sim.Out())) {
                if (s.rfind(strTag, 0) != 0) continue;
                const std::string strEvent = s.substr(strTag.size());
                if (strEvent.rfind("scan 0x87 started", 0) == 0) vEvents.clear();
                if (strEvent.rfind("scan 0x87 started", 0) == 0 || strEvent == "rx 8A 03 8D" ||
                    strEvent.rfind("scan stopped", 0) == 0 || strEvent == "connection closed")
                    vEvents.push_back(strEvent.substr(0, 12));
            }
            EXPECT_EQ(vEvents, (std::vector<std::string>{"scan 0x87 st", "rx 8A 03 8D", "scan stopped", "connection c"}))
                << nSig;
        }
    }
}

TEST_F(CliScanTest, KilledDuringItsStopLeavesTheBoardToTheNextRun)
{
    const std::vector<int> v = StartSim({});
    ASSERT_EQ(v.size(), 1u);
    std::unique_ptr<CChild> p = Start({"scan", Board(v[0]), "--rate", "1000", "--chan", "0", "--duration", "600", "-o",
                                       Path("first.csv")});
    ASSERT_TRUE(WaitFor([&] { return ParseCsv(ReadFile(Path("first.csv"))).vRows.size() >= 100; }, 20000));
    p->Signal(SIGINT);
    // The stop command is out; the stop token is not yet taken.
    ASSERT_TRUE(WaitFor([&] { return p->Err().find("stopping every board") != std::string::npos; }, 10000));
    p->Signal(SIGKILL);
    EXPECT_EQ(p->Wait(10000), 128 + SIGKILL);
    // At once the next run finds the board free.
    SResult r = Run({"read", Board(v[0])});
    EXPECT_EQ(r.nStatus, 0) << r.strErr;
    r = Run({"scan", Board(v[0]), "--rate", "1000", "--chan", "0", "--scans", "10"});
    EXPECT_EQ(r.nStatus, 0) << r.strErr;
    EXPECT_EQ(ParseCsv(r.strOut).vRows.size(), 10u);
}

TEST_F(CliScanTest, LostLinkIsReportedWhileTheOtherBoardsGoOn)
{
    const std::vector<int> vGood = StartSim({});
    const std::vector<int> vLost = StartSim({"--fault", "close-after=300"});
    ASSERT_EQ(vGood.size(), 1u);
    ASSERT_EQ(vLost.size(), 1u);
    const SResult r = Run({"scan", Board(vGood[0]), Board(vLost[0]), "--rate", "1000", "--chan", "0", "--scans",
                           "1500", "-o", Path("{addr}.csv")});
    EXPECT_EQ(r.nStatus, 1);
    EXPECT_NE(r.strErr.find(Board(vLost[0]) + ": link lost during the scan after 300 scans"), std::string::npos)
        << r.strErr;
    EXPECT_NE(r.strErr.find("NOT_CONNECTED"), std::string::npos) << r.strErr;
    EXPECT_EQ(ParseCsv(ReadFile(Path(Board(vGood[0]) + ".csv"))).vRows.size(), 1500u);
    const SCsv csvLost = ParseCsv(ReadFile(Path(Board(vLost[0]) + ".csv")));
    EXPECT_TRUE(csvLost.bComplete);
    EXPECT_EQ(csvLost.vRows.size(), 300u) << "every point the board sent before it closed";
}

TEST_F(CliScanTest, ReconnectResumesTheLostBoardAndMarksTheGap)
{
    const std::vector<int> vGood = StartSim({});
    const std::vector<int> vLost = StartSim({"--fault", "close-after=300"});   // after every restart again
    ASSERT_EQ(vGood.size(), 1u);
    ASSERT_EQ(vLost.size(), 1u);
    const SResult r = Run({"scan", Board(vGood[0]), Board(vLost[0]), "--rate", "1000", "--chan", "0", "--scans",
                           "700", "--reconnect", "-o", Path("{addr}.csv")});
    EXPECT_EQ(r.nStatus, 0) << r.strErr;
    const SCsv csvLost = ParseCsv(ReadFile(Path(Board(vLost[0]) + ".csv")));
    ASSERT_EQ(csvLost.vRows.size(), 700u);
    EXPECT_EQ(csvLost.vHeader.back(), "gap");
    EXPECT_TRUE(Consecutive(csvLost, Board(vLost[0])));
    std::vector<std::string> vGapRows;
    for (const auto& row : csvLost.vRows)
        if (row.back() == "1") vGapRows.push_back(row[1]);
    EXPECT_EQ(vGapRows, (std::vector<std::string>{"301", "601"}));
    std::size_t nResumed = 0;
    for (const std::string& s : Lines(r.strErr))
        if (s.find(Board(vLost[0]) + ": link lost at ") != std::string::npos && s.find("scan resumed at") != std::string::npos &&
            s.find(" s lost)") != std::string::npos)
            ++nResumed;
    EXPECT_EQ(nResumed, 2u) << r.strErr;

    // The good board never waited: its rows came at the board's pace.
    const SCsv csvGood = ParseCsv(ReadFile(Path(Board(vGood[0]) + ".csv")));
    ASSERT_EQ(csvGood.vRows.size(), 700u);
    for (const auto& row : csvGood.vRows) EXPECT_EQ(row.back(), "0");
    EXPECT_NE(r.strErr.find(Board(vGood[0]) + ": 700 scans"), std::string::npos) << r.strErr;
    EXPECT_EQ(r.strErr.find(Board(vGood[0]) + ": link lost"), std::string::npos) << r.strErr;
    EXPECT_NE(r.strErr.find("resumed 2 times"), std::string::npos) << r.strErr;
}

TEST_F(CliScanTest, TriggerStartsTheRowsAtTheEdge)
{
    // Input 3 rises 0.3 s after the scan starts.
    const std::vector<int> v = StartSim({"--digin", "0x01", "--digin-at", "0.3=0x09"});
    ASSERT_EQ(v.size(), 1u);
    for (const char* pszMode : {"Timer", "EventThread-Timer"}) {
        SResult r = Run({"scan", Board(v[0]), "--rate", "1000", "--chan", "0", "--trigger", "3:rising", "--scans", "50",
                         "--mode", pszMode});
        ASSERT_EQ(r.nStatus, 0) << r.strErr;
        SCsv csv = ParseCsv(r.strOut);
        ASSERT_EQ(csv.vRows.size(), 50u) << pszMode;
        for (const auto& row : csv.vRows) EXPECT_EQ(row[csv.Col("digin")], "9") << pszMode;
        r = Run({"scan", Board(v[0]), "--rate", "1000", "--ext", "ad7", "--trigger", "3:rising", "--scans", "20",
                 "--mode", pszMode});
        ASSERT_EQ(r.nStatus, 0) << r.strErr;
        csv = ParseCsv(r.strOut);
        ASSERT_EQ(csv.vRows.size(), 20u) << pszMode;
        EXPECT_EQ(csv.vRows.front()[csv.Col("digin")], "9") << pszMode << " extended";
    }
    // Untriggered, the first rows come before the edge.
    const SResult r = Run({"scan", Board(v[0]), "--rate", "1000", "--chan", "0", "--scans", "50"});
    const SCsv csv = ParseCsv(r.strOut);
    ASSERT_EQ(csv.vRows.size(), 50u);
    EXPECT_EQ(csv.vRows.front()[csv.Col("digin")], "1");
}

TEST_F(CliScanTest, StatusLinesOnlyOnATerminal)
{
    const std::vector<int> v = StartSim({});
    ASSERT_EQ(v.size(), 1u);
    const std::vector<std::string> vArgs{"scan", Board(v[0]), "--rate", "1000", "--chan", "0", "--scans", "1500"};
    std::unique_ptr<CChild> p = Start(vArgs, true);
    ASSERT_EQ(p->Wait(60000), 0) << p->Err();
    const std::string strTerm = p->Err();
    EXPECT_NE(strTerm.find(Board(v[0]) + "  scanning"), std::string::npos) << strTerm;
    EXPECT_NE(strTerm.find(" of 1000."), std::string::npos) << "the scan rate: " << strTerm;
    EXPECT_NE(strTerm.find(" scans/s  flags: none"), std::string::npos) << strTerm;
    EXPECT_NE(strTerm.find("\x1b[1A\x1b[J"), std::string::npos) << "redrawn in place";
    EXPECT_EQ(ParseCsv(p->Out()).vRows.size(), 1500u);

    const SResult r = Run(vArgs);
    ASSERT_EQ(r.nStatus, 0);
    EXPECT_NE(r.strErr.find(Board(v[0]) + ": scanning channel 0 at 1000."), std::string::npos) << r.strErr;
    EXPECT_NE(r.strErr.find(" conversions/s: 1000."), std::string::npos) << r.strErr;
    EXPECT_EQ(r.strErr.find("scans/s"), std::string::npos) << r.strErr;
    EXPECT_EQ(r.strErr.find('\x1b'), std::string::npos) << r.strErr;
    EXPECT_NE(r.strErr.find(Board(v[0]) + ": 1500 scans"), std::string::npos) << r.strErr;
}

// Until its edge a triggered scan says what it waits for, on its start line
// and on its status line; --multi 4 at 1000 conversions/s is 50 rows a second.
TEST_F(CliScanTest, TriggeredScanSaysWhatItWaitsFor)
{
    const std::vector<int> v = StartSim({"--digin-at", "1.5=0x04"});
    ASSERT_EQ(v.size(), 1u);
    std::unique_ptr<CChild> p =
        Start({"scan", Board(v[0]), "--rate", "1000", "--multi", "4", "--trigger", "2:rising", "--scans", "20"}, true);
    ASSERT_EQ(p->Wait(60000), 0) << p->Err();
    const std::string strTerm = p->Err();
    EXPECT_NE(strTerm.find(" conversions/s: 50.0"), std::string::npos) << strTerm;
    EXPECT_NE(strTerm.find(" rows per second; waiting for input 2 rising"), std::string::npos) << strTerm;
    EXPECT_NE(strTerm.find(Board(v[0]) + "  waiting for input 2 rising"), std::string::npos) << strTerm;
    EXPECT_EQ(strTerm.find("  started "), std::string::npos) << strTerm;
    EXPECT_EQ(ParseCsv(p->Out()).vRows.size(), 20u);
}

TEST_F(CliScanTest, SixtyFourBoardsAtOnce)
{
    const std::vector<int> v = StartSim({"--signal", "0=counts=0x8ABCDE"}, 64);
    ASSERT_EQ(v.size(), 64u);
    std::vector<std::string> vArgs{"scan"};
    for (const int nPort : v) vArgs.push_back(Board(nPort));
    for (const char* psz : {"--rate", "1000", "--chan", "0", "--scans", "200", "-o"}) vArgs.push_back(psz);
    vArgs.push_back(Path("{addr}.csv"));
    const SResult r = Run(vArgs);
    ASSERT_EQ(r.nStatus, 0) << r.strErr;
    std::set<std::string> seen;
    for (const int nPort : v) {
        const SCsv csv = ParseCsv(ReadFile(Path(Board(nPort) + ".csv")));
        EXPECT_TRUE(csv.bComplete) << nPort;
        EXPECT_EQ(csv.Of(Board(nPort)).size(), 200u) << nPort;
        for (const auto& row : csv.vRows) EXPECT_NEAR(std::stod(row[3]), Volts(0x8ABCDE), 1e-9);
    }
}

}  // namespace
}  // namespace clitest
