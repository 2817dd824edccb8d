// The board commands of ravix against simulated boards, bad usage, and
// addresses that cannot serve.
#include "ProcessFixture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace clitest {
namespace {

using CliCommandsTest = CCliTest;

TEST_F(CliCommandsTest, InfoOfKnownBoardsAsTextAndJson)
{
    const std::vector<int> vNew = StartSim({"--clock-offset", "-90", "--range", "7"});
    const std::vector<int> vOld = StartSim({"--firmware", "11-13-2005"});
    ASSERT_EQ(vNew.size(), 1u);
    ASSERT_EQ(vOld.size(), 1u);
    SResult r = Run({"info", Board(vNew[0]), Board(vOld[0])});
    ASSERT_EQ(r.nStatus, 0) << r.strErr;
    const std::string strNew = r.strOut.substr(0, r.strOut.find(Board(vOld[0])));
    const std::string strOld = r.strOut.substr(strNew.size());
    EXPECT_NE(strNew.find("firmware       01-29-2008"), std::string::npos) << strNew;
    // The clock offset moves by a second at most while the command runs.
    EXPECT_TRUE(strNew.find("90 s behind this machine") != std::string::npos ||
                strNew.find("89 s behind this machine") != std::string::npos ||
                strNew.find("91 s behind this machine") != std::string::npos)
        << strNew;
    // Each board's MAC address comes from its address and port.
    for (const auto& [pstr, nPort] : {std::pair{&strNew, vNew[0]}, {&strOld, vOld[0]}}) {
        char szMac[40];
        std::snprintf(szMac, sizeof szMac, "MAC            02:7F:00:01:%02X:%02X\n", nPort >> 8, nPort & 0xFF);
        EXPECT_NE(pstr->find(szMac), std::string::npos) << szMac << *pstr;
    }
    EXPECT_NE(strNew.find("IP address     127.0.0.1"), std::string::npos) << strNew;
    EXPECT_NE(strNew.find("input range    +-2 V (full scale 2.000 V, range code 7)"), std::string::npos) << strNew;
    EXPECT_NE(strNew.find("error log      0 records"), std::string::npos) << strNew;
    EXPECT_NE(strOld.find("firmware       11-13-2005"), std::string::npos) << strOld;
    EXPECT_NE(strOld.find("clock          not reported by firmware before 08-01-2006"), std::string::npos) << strOld;
    EXPECT_NE(strOld.find("input range    +-5 V (full scale 5.000 V, range code 1)"), std::string::npos)
        << "the simulator's default range code: " << strOld;

    r = Run({"info", "--json", Board(vNew[0]), Board(vOld[0])});
    ASSERT_EQ(r.nStatus, 0) << r.strErr;
    EXPECT_EQ(r.strOut.front(), '[');
    EXPECT_NE(r.strOut.find("\"board\": \"" + Board(vNew[0]) + "\", \"firmware\": \"01-29-2008\""), std::string::npos)
        << r.strOut;
    EXPECT_NE(r.strOut.find("\"range_code\": 7"), std::string::npos) << r.strOut;
    EXPECT_NE(r.strOut.find("\"clock_behind_s\": null"), std::string::npos) << "the old firmware's clock";
    EXPECT_NE(r.strOut.find("\"netmask\": \"255.255.255.0\""), std::string::npos) << r.strOut;
}

TEST_F(CliCommandsTest, ReadGivesVoltsOnTheBoardsRangeAndInputs)
{
    // 1.5 V on the 2 V range: the reading is right only with the board's
    // range, which the tool takes from the self-test report.
    const std::vector<int> v = StartSim({"--range", "7", "--signal", "3=dc=1.5", "--signal", "0=dc=-0.5",
                                         "--digin", "0x09"});
    ASSERT_EQ(v.size(), 1u);
    const SResult r = Run({"read", Board(v[0]), "--chan", "3", "--count", "3", "--interval", "0.1"});
    ASSERT_EQ(r.nStatus, 0) << r.strErr;
    const std::vector<std::string> vLines = Lines(r.strOut);
    ASSERT_EQ(vLines.size(), 3u) << r.strOut;
    for (const std::string& s : vLines) {
        const std::vector<std::string> f = Fields(s, ' ');
        ASSERT_GE(f.size(), 7u) << s;
        EXPECT_NEAR(std::stod(f[2]), 1.5, 3e-7) << s;
        EXPECT_EQ(f[3], "V");
        EXPECT_EQ(f[6], "0x09") << s;
        EXPECT_EQ(f[0].size(), 29u) << "ISO time with milliseconds and offset: " << f[0];
    }
}

TEST_F(CliCommandsTest, SetPrintsWhatTheBoardAnsweredAndTakesEffect)
{
    const std::vector<int> v = StartSim({"--clock-offset", "-300", "--signal", "0=dc=0.25", "--signal", "4=dc=-1.75"});
    ASSERT_EQ(v.size(), 1u);
    SResult r = Run({"set", Board(v[0]), "--rate", "100", "--chan", "4", "--digout", "0x0F", "--rtc"});
    ASSERT_EQ(r.nStatus, 0) << r.strErr;
    EXPECT_NE(r.strOut.find("the board runs at 100.00789486 conversions per second"), std::string::npos) << r.strOut;
    EXPECT_NE(r.strOut.find("channel: 4 sent"), std::string::npos) << r.strOut;
    EXPECT_NE(r.strOut.find("digital outputs: 0x0F sent"), std::string::npos) << r.strOut;
    // The board's clock counts whole seconds: set just before a second ends,
    // it reads back one second apart.
    EXPECT_TRUE(r.strOut.find("the board is now in step with this machine") != std::string::npos ||
                r.strOut.find("the board is now 1 s behind this machine") != std::string::npos ||
                r.strOut.find("the board is now 1 s ahead of this machine") != std::string::npos)
        << r.strOut;
    // The channel stays chosen for the next client's readings.
    r = Run({"read", Board(v[0])});
    ASSERT_EQ(r.nStatus, 0) << r.strErr;
    const std::vector<std::string> f = Fields(r.strOut, ' ');
    ASSERT_GE(f.size(), 3u) << r.strOut;
    EXPECT_NEAR(std::stod(f[2]), -1.75, 1e-6) << r.strOut;
    r = Run({"set", Board(v[0]), "--rate", "5"});
    EXPECT_EQ(r.nStatus, 2) << "the board's rates are 10 to 1000";
}

TEST_F(CliCommandsTest, SelfTestAndPinTest)
{
    const std::vector<int> vGood = StartSim({"--firmware", "05-02-2007"});
    const std::vector<int> vBad = StartSim({"--pin-fail"});
    ASSERT_EQ(vGood.size(), 1u);
    ASSERT_EQ(vBad.size(), 1u);
    SResult r = Run({"selftest", Board(vGood[0])});
    ASSERT_EQ(r.nStatus, 0) << r.strErr;
    EXPECT_NE(r.strOut.find("Self test report 2\nFIRMWARE VERSION 05-02-2007\n"), std::string::npos)
        << "the newer report of this firmware: " << r.strOut;
    EXPECT_NE(r.strOut.find("A/D Full scale: 5.0\n"), std::string::npos);

    r = Run({"pins", Board(vGood[0])});
    EXPECT_EQ(r.nStatus, 0) << r.strErr;
    EXPECT_EQ(r.strOut, "pin test: passed\n");
    r = Run({"pins", Board(vBad[0])});
    EXPECT_EQ(r.nStatus, 1);
    EXPECT_NE(r.strOut.find("IO_ERROR (25)"), std::string::npos) << r.strOut;
}

TEST_F(CliCommandsTest, ErrorLogShownResetAndSwitched)
{
    const std::vector<int> v = StartSim({});
    ASSERT_EQ(v.size(), 1u);
    // The board logs a scan whose client vanished.
    int nKilled = 0;
    auto KillAScan = [&] {
        const std::string strFile = Path("killed" + std::to_string(++nKilled) + ".csv");
        std::unique_ptr<CChild> p =
            Start({"scan", Board(v[0]), "--rate", "100", "--chan", "0", "--duration", "60", "-o", strFile});
        ASSERT_TRUE(WaitFor([&] { return ReadFile(strFile).find("\n127.0.0.1") != std::string::npos; }, 20000));
        p->Signal(SIGKILL);
        EXPECT_EQ(p->Wait(10000), 128 + SIGKILL);
    };
    auto Records = [&] {
        const SResult r = Run({"info", "--json", Board(v[0])});
        const std::size_t n = r.strOut.find("\"error_log_records\": ");
        return n == std::string::npos ? -1 : std::atoi(r.strOut.c_str() + n + 21);
    };
    KillAScan();
    KillAScan();
    SResult r = Run({"errorlog", Board(v[0])});
    ASSERT_EQ(r.nStatus, 0) << r.strErr;
    // The driver's text leaves the first record out.
    EXPECT_NE(r.strOut.find("ERROR_SOCKET_DISCONNECT\n------- Connection lost during scan\n"), std::string::npos)
        << r.strOut;
    EXPECT_NE(r.strOut.find("memory used: 0 %"), std::string::npos) << r.strOut;
    EXPECT_EQ(Records(), 2);

    r = Run({"errorlog", Board(v[0]), "--reset"});
    ASSERT_EQ(r.nStatus, 0) << r.strErr;
    EXPECT_EQ(r.strOut, "error log: cleared\n");
    r = Run({"errorlog", Board(v[0])});
    EXPECT_EQ(r.strOut, "(no records)\nmemory used: 0 %\n");
    EXPECT_EQ(Records(), 0);

    ASSERT_EQ(Run({"errorlog", Board(v[0]), "--disable"}).nStatus, 0);
    KillAScan();
    EXPECT_EQ(Records(), 0) << "the board logs nothing while switched off";
    ASSERT_EQ(Run({"errorlog", Board(v[0]), "--enable"}).nStatus, 0);
    KillAScan();
    EXPECT_EQ(Records(), 1);
    EXPECT_EQ(Run({"errorlog", Board(v[0]), "--reset", "--enable"}).nStatus, 2);
}

TEST_F(CliCommandsTest, NetworkSettingsOnlyWithYes)
{
    const std::vector<int> v = StartSim({"--range", "7"});
    ASSERT_EQ(v.size(), 1u);
    SResult r = Run({"netcfg", Board(v[0]), "--ip", "10.1.2.3", "--gateway", "10.1.2.1", "--dhcp", "30"});
    ASSERT_EQ(r.nStatus, 0) << r.strErr;
    EXPECT_NE(r.strOut.find("IP address    127.0.0.1        -> 10.1.2.3"), std::string::npos) << r.strOut;
    EXPECT_NE(r.strOut.find("net mask      255.255.255.0    -> 255.255.255.0"), std::string::npos) << r.strOut;
    EXPECT_NE(r.strOut.find("nothing sent"), std::string::npos);
    r = Run({"info", Board(v[0])});
    EXPECT_NE(r.strOut.find("IP address     127.0.0.1"), std::string::npos) << "nothing changed: " << r.strOut;

    r = Run({"netcfg", Board(v[0]), "--ip", "10.1.2.3", "--gateway", "10.1.2.1", "--dhcp", "30", "--yes"});
    ASSERT_EQ(r.nStatus, 0) << r.strErr;
    EXPECT_NE(r.strOut.find("sent:"), std::string::npos) << r.strOut;
    // The simulated board keeps listening where it was and reports its new
    // settings, and its input range, sent back, is the same.
    r = Run({"info", Board(v[0])});
    EXPECT_NE(r.strOut.find("IP address     10.1.2.3"), std::string::npos) << r.strOut;
    EXPECT_NE(r.strOut.find("gateway        10.1.2.1"), std::string::npos) << r.strOut;
    EXPECT_NE(r.strOut.find("DHCP timeout   30 s"), std::string::npos) << r.strOut;
    EXPECT_NE(r.strOut.find("range code 7"), std::string::npos) << r.strOut;

    EXPECT_EQ(Run({"netcfg", Board(v[0]), "--ip", "10.1.2"}).nStatus, 2);
    EXPECT_EQ(Run({"netcfg", Board(v[0])}).nStatus, 2) << "nothing to change";
}

TEST_F(CliCommandsTest, BadUsageSaysWhatIsWrongAndExits2)
{
    std::vector<std::string> v65;
    for (int i = 0; i < 65; ++i) v65.push_back("10.0.0." + std::to_string(i + 1));
    std::vector<std::string> vScan65 = {"scan"};
    vScan65.insert(vScan65.end(), v65.begin(), v65.end());
    for (const char* psz : {"--rate", "100", "--chan", "0", "--scans", "1"}) vScan65.push_back(psz);
    const struct {
        std::vector<std::string> vArgs;
        const char* pszSays;
    } cases[] = {
        {{}, "subcommand is required"},
        {{"frobnicate"}, "frobnicate"},
        {{"info"}, "ADDR"},
        {{"read", "10.0.0.1", "--chan", "8"}, "--chan"},
        {{"read", "10.0.0.1:0"}, "not a port number"},
        {{"set", "10.0.0.1"}, "at least one of --rate"},
        {{"scan", "10.0.0.1", "--chan", "0", "--scans", "5"}, "--rate"},
        {{"scan", "10.0.0.1", "--rate", "100", "--scans", "5"}, "--chan N, --multi N or --ext SPEC"},
        {{"scan", "10.0.0.1", "--rate", "100", "--chan", "0", "--multi", "2", "--scans", "5"}, "excludes"},
        {{"scan", "10.0.0.1", "--rate", "100", "--chan", "0", "--cal", "--scans", "5"}, "--cal"},
        {{"scan", "10.0.0.1", "--rate", "100", "--multi", "5", "--scans", "5"}, "--multi"},
        {{"scan", "10.0.0.1", "--rate", "100", "--multi", "1", "--cal", "--scans", "5"}, "2 to 4 positions"},
        {{"scan", "10.0.0.1", "--rate", "100", "--ext", "ad9", "--scans", "5"}, "not an input"},
        {{"scan", "10.0.0.1", "--rate", "100", "--ext", "ad7", "--mode", "Callback", "--scans", "5"}, "--mode Timer"},
        {{"scan", "10.0.0.1", "--rate", "100", "--chan", "0", "--trigger", "9:rising", "--scans", "5"}, "--trigger"},
        {{"scan", "10.0.0.1", "--rate", "100", "--chan", "0", "--trigger", "1:rising", "--mode", "EvenThread-Callback",
          "--scans", "5"},
         "on request"},
        {{"scan", "10.0.0.1", "--rate", "100", "--chan", "0"}, "--duration SECONDS or --scans N"},
        {{"scan", "10.0.0.1", "--rate", "100", "--chan", "0", "--scans", "5", "--duration", "2"}, "excludes"},
        {{"scan", "10.0.0.1", "--rate", "100", "--chan", "0", "--scans", "0"}, "--scans"},
        {{"scan", "10.0.0.1", "--rate", "100", "--chan", "0", "--scans", "5", "--format", "xml"}, "--format"},
        {{"scan", "10.0.0.1", "--rate", "100", "--chan", "0", "--scans", "5", "-o", "a.csv", "-o", "b.h5", "--format",
          "csv"},
         "each file's extension"},
        {{"scan", "10.0.0.1", "--rate", "100", "--chan", "0", "--scans", "5", "-o", "a.csv", "-o", "a.csv"},
         "-o a.csv is given twice"},
        {{"scan", "10.0.0.1", "--rate", "100", "--chan", "0", "--scans", "5", "--mode", "Poll"}, "--mode 'Poll'"},
        {{"scan", "10.0.0.1", "10.0.0.1:23", "--rate", "100", "--chan", "0", "--scans", "5"}, "named twice"},
        {vScan65, "at most 64 boards"},
        // Numbers are refused before any board is asked, in words.
        {{"scan", "10.0.0.1", "--rate", "100", "--chan", "0", "--duration", "nan"},
         "ravix: --duration must be a number of seconds above 0 and at most 1000000000; 'nan' is not a number\n"},
        {{"scan", "10.0.0.1", "--rate", "100", "--chan", "0", "--scans", "99999999999999999999"},
         "--scans must be a whole number of scans from 1 to 1000000000000, not '99999999999999999999'"},
        {{"scan", "10.0.0.1", "--rate", "100", "--chan", "0", "--duration", "-1"}, "above 0 and at most"},
        {{"set", "10.0.0.1", "--rate", "nan"}, "--rate must be a number of conversions per second from 10 to 1000"},
        {{"read", "10.0.0.1", "--interval", "abc"}, "'abc' is not a number"},
        {{"--port", "70000", "info", "10.0.0.1"}, "--port must be a TCP port from 1 to 65535, not '70000'"},
    };
    for (const auto& c : cases) {
        const SResult r = Run(c.vArgs);
        std::string strArgs;
        for (const std::string& s : c.vArgs) strArgs += s + " ";
        EXPECT_EQ(r.nStatus, 2) << strArgs << r.strErr;
        EXPECT_NE(r.strErr.find(c.pszSays), std::string::npos) << strArgs << ": " << r.strErr;
        EXPECT_TRUE(r.strOut.empty()) << strArgs;
    }
}

TEST_F(CliCommandsTest, HelpOnEveryCommandWithAnExample)
{
    for (const char* psz : {"info", "read", "set", "selftest", "pins", "errorlog", "netcfg", "scan"}) {
        const SResult r = Run({psz, "--help"});
        EXPECT_EQ(r.nStatus, 0) << psz;
        EXPECT_NE(r.strOut.find("Example"), std::string::npos) << psz << ": " << r.strOut;
        EXPECT_NE(r.strOut.find(std::string("ravix ") + psz + " "), std::string::npos) << psz << ": " << r.strOut;
    }
}

TEST_F(CliCommandsTest, AddressesThatCannotServeFailAtOnce)
{
    // A port nobody listens on: a board that was just stopped.
    const std::vector<int> v = StartSim({});
    ASSERT_EQ(v.size(), 1u);
    Sim().Signal(SIGTERM);
    ASSERT_EQ(Sim().Wait(10000), 0);
    const struct {
        std::vector<std::string> vArgs;
        const char* pszSays;
    } cases[] = {
        // The driver call and its code, then the reason.
        {{"info", Board(v[0])}, "Pub_OpenConnection failed: NOT_CONNECTED (23): connection refused"},
        {{"read", Board(v[0])}, "Pub_OpenConnection failed: NOT_CONNECTED (23): connection refused"},
        {{"scan", Board(v[0]), "--rate", "100", "--chan", "0", "--scans", "5"},
         "Pub_OpenConnection failed: NOT_CONNECTED (23): connection refused"},
        {{"info", "no-such-board.invalid"}, "NOT_CONNECTED (23): the address 'no-such-board.invalid' does not resolve"},
        {{"scan", "no-such-board.invalid", "--rate", "100", "--chan", "0", "--scans", "5"}, "does not resolve"},
    };
    for (const auto& c : cases) {
        const SResult r = Run(c.vArgs);
        EXPECT_EQ(r.nStatus, 1) << c.vArgs[0] << " " << c.vArgs[1];
        EXPECT_NE(r.strErr.find(c.vArgs[1] + ": "), std::string::npos) << "names the board: " << r.strErr;
        EXPECT_NE(r.strErr.find(c.pszSays), std::string::npos) << r.strErr;
        EXPECT_LT(r.fSeconds, 5.0) << "not after the driver's 30 s: " << c.vArgs[0];
    }
}

TEST_F(CliCommandsTest, BoardHeldByAnotherClientIsReportedAtOnce)
{
    const std::vector<int> v = StartSim({});
    ASSERT_EQ(v.size(), 1u);
    std::unique_ptr<CChild> p =
        Start({"scan", Board(v[0]), "--rate", "100", "--chan", "0", "--duration", "60", "-o", Path("held.csv")});
    ASSERT_TRUE(WaitFor([&] { return ReadFile(Path("held.csv")).find("\n127.0.0.1") != std::string::npos; }, 20000));
    const SResult r = Run({"info", Board(v[0])});
    EXPECT_EQ(r.nStatus, 1);
    EXPECT_NE(r.strErr.find(Board(v[0]) + ": the board took the connection but did not answer"), std::string::npos)
        << r.strErr;
    EXPECT_NE(r.strErr.find("another program"), std::string::npos) << r.strErr;
    EXPECT_LT(r.fSeconds, 5.0);
    const SResult rRead = Run({"read", Board(v[0])});
    EXPECT_EQ(rRead.nStatus, 1);
    EXPECT_EQ(rRead.strErr, r.strErr) << "read says what info says";
    p->Signal(SIGINT);
    EXPECT_EQ(p->Wait(30000), 130) << "the scan went on undisturbed: " << p->Err();
}

}  // namespace
}  // namespace clitest
