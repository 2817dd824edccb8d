// `ravix scan` run as a service: its options from a file, its news to a
// supervisor, its state over HTTP, all against simulated boards.
#include "ProcessFixture.h"

namespace {

using clitest::CCliTest;
using clitest::Fields;
using clitest::Lines;
using clitest::ReadFile;

void WriteText(const std::string& strPath, const std::string& strText)
{
    std::ofstream(strPath, std::ios::binary) << strText;
}

// The rows without this machine's time, which differs from run to run.
std::vector<std::string> RowsWithoutTime(const std::string& strCsv)
{
    std::vector<std::string> v;
    for (const std::string& s : Lines(strCsv)) {
        std::vector<std::string> f = Fields(s, ',');
        if (f.size() > 2) f.erase(f.begin() + 2);
        std::string strRow;
        for (const std::string& x : f) strRow += x + ",";
        v.push_back(strRow);
    }
    return v;
}

class CliConfig : public CCliTest {};

TEST_F(CliConfig, FileEqualsTheCommandLine)
{
    const std::vector<int> vPorts = StartSim({"--signal", "0=ramp=100,step=7", "--signal", "1=dc=1.5"}, 2);
    ASSERT_EQ(vPorts.size(), 2u);
    const std::string strA = Board(vPorts[0]), strB = Board(vPorts[1]);
    const clitest::SResult cmd = Run({"scan", strA, strB, "--rate", "1000", "--multi", "2", "--scans", "40", "--avg", "2",
                                      "-o", Path("cmd-{addr}.csv")});
    ASSERT_EQ(cmd.nStatus, 0) << cmd.strErr;
    WriteText(Path("rack.toml"), "# two boards\nboards = [\"" + strA + "\", \"" + strB +
                                     "\"]\nrate = 1000\nmulti = 2\nscans = 40\navg = 2\noutput = [\"" +
                                     Path("file-{addr}.csv") + "\"]\n");
    const clitest::SResult file = Run({"scan", "--config", Path("rack.toml")});
    ASSERT_EQ(file.nStatus, 0) << file.strErr;
    for (const std::string& b : {strA, strB}) {
        const std::vector<std::string> vCmd = RowsWithoutTime(ReadFile(Path("cmd-" + b + ".csv")));
        EXPECT_GT(vCmd.size(), 40u);
        EXPECT_EQ(RowsWithoutTime(ReadFile(Path("file-" + b + ".csv"))), vCmd) << b;
    }
    // The command line overrides the file: its boards, its scan count.
    const clitest::SResult over = Run({"scan", "--config", Path("rack.toml"), strA, "--scans", "5", "-o", Path("o.csv")});
    ASSERT_EQ(over.nStatus, 0) << over.strErr;
    EXPECT_EQ(Lines(ReadFile(Path("o.csv"))).size(), 6u) << ReadFile(Path("o.csv"));
}

TEST_F(CliConfig, BadFilesRefusedWithFileLineAndKey)
{
    const struct {
        const char* szText;
        const char* szWant;
    } CASES[] = {
        {"rate = 100\nchan = 0\nscan = 5\n", "bad.toml:3: key 'scan': ravix scan has no option --scan"},
        {"rate = \"fast\"\nchan = 0\n", "bad.toml:1: key 'rate': --rate must be a number"},
        {"rate = 100\n\nchan = 9\nscans = 5\n", "bad.toml:3: key 'chan':"},
        {"rate = 100\nchan = 0\nscans = 5\nreconnect = \"yes\"\n", "bad.toml:4: key 'reconnect': takes true or false"},
        {"rate = 100\nchan = 0\nscans = 5\nformat = \"xml\"\n", "bad.toml:4: key 'format':"},
    };
    for (const auto& c : CASES) {
        WriteText(Path("bad.toml"), c.szText);
        const clitest::SResult r = Run({"scan", "127.0.0.1:1", "--config", Path("bad.toml")});
        EXPECT_EQ(r.nStatus, 2) << c.szText << r.strErr;
        EXPECT_NE(r.strErr.find(c.szWant), std::string::npos) << c.szText << " gave: " << r.strErr;
    }
}

}  // namespace
