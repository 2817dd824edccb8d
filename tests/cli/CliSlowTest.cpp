// ravix against boards that wait out the tool's own limits: a link that goes
// quiet without ending (a pulled cable) and a board that never takes a
// connection.
#include "CsvRows.h"
#include "Hdf5Read.h"
#include "ProcessFixture.h"

namespace clitest {
namespace {

using CliSlowTest = CCliTest;

TEST_F(CliSlowTest, QuietLinkCountsAsLostAndIsResumed)
{
    const std::vector<int> v = StartSim({});
    ASSERT_EQ(v.size(), 1u);
    std::unique_ptr<CChild> p = Start({"scan", Board(v[0]), "--rate", "100", "--chan", "0", "--scans", "400",
                                       "--reconnect", "-o", Path("quiet.csv")});
    ASSERT_TRUE(WaitFor([&] { return ParseCsv(ReadFile(Path("quiet.csv"))).vRows.size() >= 100; }, 20000));
    // The board stops dead, its connection still standing: no data, no end.
    Sim().Signal(SIGSTOP);
    const bool bLost = WaitFor([&] { return p->Err().find("link lost at") != std::string::npos; }, 20000);
    Sim().Signal(SIGCONT);
    ASSERT_TRUE(bLost) << p->Err();
    EXPECT_NE(p->Err().find("no data for "), std::string::npos) << p->Err();
    EXPECT_EQ(p->Wait(60000), 0) << p->Err();
    const SCsv csv = ParseCsv(ReadFile(Path("quiet.csv")));
    ASSERT_EQ(csv.vRows.size(), 400u);
    EXPECT_TRUE(Consecutive(csv, Board(v[0])));
    std::size_t nGaps = 0;
    for (const auto& row : csv.vRows) nGaps += row.back() == "1";
    EXPECT_EQ(nGaps, 1u);
    EXPECT_NE(p->Err().find("scan resumed at"), std::string::npos) << p->Err();
}

TEST_F(CliSlowTest, BoardThatTakesNoConnectionFailsAfterTheProbeTime)
{
    const std::vector<int> vDead = StartSim({"--unreachable"});
    const std::vector<int> vGood = StartSim({});
    ASSERT_EQ(vDead.size(), 1u);
    ASSERT_EQ(vGood.size(), 1u);
    // The recording numbers on after an earlier run's file; the good board
    // ends long before the file can be made, once the other has failed.
    std::ofstream(Path("r-0001.h5")) << "earlier run";
    const SResult r = Run({"scan", Board(vDead[0]), Board(vGood[0]), "--rate", "1000", "--chan", "0", "--scans", "500",
                           "-o", Path("all.csv"), "-o", Path("r-{seq}.h5")});
    EXPECT_EQ(r.nStatus, 1);
    const CH5 f(Path("r-0002.h5"));
    ASSERT_TRUE(f.Open()) << r.strErr;
    EXPECT_EQ(f.Scans(Board(vGood[0])).size(), 500u) << r.strErr;
    EXPECT_EQ(r.strErr.find("did not reach every file"), std::string::npos) << r.strErr;
    EXPECT_NE(r.strErr.find(Board(vDead[0]) + ": Pub_OpenConnection failed: NOT_CONNECTED (23): no answer to a connection within 10 s"),
              std::string::npos)
        << r.strErr;
    EXPECT_LT(r.fSeconds, 25.0) << "the tool's 10 s, not the driver's 30 s";
    EXPECT_EQ(ParseCsv(ReadFile(Path("all.csv"))).Of(Board(vGood[0])).size(), 500u) << "the other board went on";
}

}  // namespace
}  // namespace clitest
