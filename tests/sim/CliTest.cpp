// vorla-sim's command line: the parser, and the program itself serving a
// board that a raw client commands and scans.
#include "RawClient.h"
#include "sim/BoardSocket.h"
#include "sim/CliOptions.h"
#include "sim/SimBoard.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <fstream>
#include <grp.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Tests the simulator's command line on three levels: the option parser called directly, the text
// made for a failed bind, and the built program run as a child process. CSimProcess starts the
// child with its output sent to files, which the tests poll for the port it listens on or for its
// error messages. A test must see the port before it connects, and it judges the end of the
// program by its exit code.
extern char** environ;

namespace sim {
namespace {

// Puts the program name in front as argv[0]. No null pointer follows the last argument, so the
// count alone tells the parser where to stop.
bool Parse(std::vector<const char*> vArgs, SCliOptions& opt, std::string& strError)
{
    vArgs.insert(vArgs.begin(), "vorla-sim");
    return ParseCli(static_cast<int>(vArgs.size()), vArgs.data(), opt, strError);
}

TEST(CliParseTest, GoodOptions)
{
    SCliOptions opt;
    std::string strError;
    ASSERT_TRUE(Parse({"--board", "127.0.0.2", "--board", "127.0.0.3:2300", "--firmware", "11-13-2005",
                       "--clock-offset", "-90", "--range", "7", "--signal", "0=dc=1.5,noise=3", "--signal",
                       "1.12=ramp=100,step=-2", "--digin", "0x01", "--digin-at", "1.5=0x09", "--digin-repeat", "4", "--demo-signals", "--fault",
                       "echo-status=9@0x8C", "--fault", "bad-check=5+3", "--fault", "no-stop-token", "--fault",
                       "log-records=1500", "--verbose"},
                      opt, strError))
        << strError;
    ASSERT_EQ(opt.vBoards.size(), 2u);
    // No port was given for the first board, so it gets 23.
    EXPECT_EQ(opt.vBoards[0].usPort, 23);
    EXPECT_EQ(opt.vBoards[1].strAddress, "127.0.0.3");
    EXPECT_EQ(opt.vBoards[1].usPort, 2300);
    EXPECT_EQ(*opt.optFirmware, "11-13-2005");
    EXPECT_EQ(*opt.optClockOffset, -90);
    EXPECT_EQ(*opt.optRange, 7);
    ASSERT_EQ(opt.vSignals.size(), 2u);
    EXPECT_DOUBLE_EQ(opt.vSignals[0].sig.fDcVolts, 1.5);
    EXPECT_DOUBLE_EQ(opt.vSignals[0].sig.fNoiseCounts, 3.0);
    // "1.12" means sub-channel 12 of channel 1.
    EXPECT_EQ(opt.vSignals[1].nSub, 12);
    EXPECT_EQ(opt.vSignals[1].sig.eMode, ESignalMode::RAMP);
    EXPECT_EQ(opt.vSignals[1].sig.lRampStep, -2);
    EXPECT_EQ(*opt.optDigIn, 1);
    ASSERT_EQ(opt.vDigInChanges.size(), 1u);
    EXPECT_EQ(opt.vDigInChanges[0].bValue, 9);
    EXPECT_DOUBLE_EQ(*opt.optDigInRepeat, 4.0);
    EXPECT_TRUE(opt.bDemoSignals);
    ASSERT_EQ(opt.faults.vAnswer.size(), 1u);
    EXPECT_EQ(opt.faults.vAnswer[0].eKind, EAnswerFault::ECHO_STATUS);
    EXPECT_EQ(opt.faults.vAnswer[0].nCmd, 0x8C);
    EXPECT_EQ(opt.faults.vAnswer[0].ulParam, 9u);
    EXPECT_TRUE(opt.faults.vAnswer[0].bPersistent);
    // "5+3" covers three points from 5 on, so 7 is the last one inside.
    EXPECT_TRUE(opt.faults.stream.badCheck.Contains(7));
    EXPECT_FALSE(opt.faults.stream.badCheck.Contains(8));
    EXPECT_TRUE(opt.faults.stream.bNoStopToken);
    EXPECT_EQ(opt.faults.log.lAnnounceRecords, 1500);
    EXPECT_TRUE(opt.bVerbose);
}

TEST(CliParseTest, BadOptionsSayWhatIsWrong)
{
    const struct {
        std::vector<const char*> vArgs;
        const char* pszSays;
    } cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--board"}, "--board needs a value"},
        {{"--board", "localhost"}, "not a dotted IPv4 address"},
        {{"--board", "127.0.0.1:70000"}, "not a port number"},
        {{"--range", "8"}, "0 to 7"},
        {{"--firmware", "2008-01-29"}, "not a date mm-dd-yyyy"},
        {{"--signal", "9=dc=1"}, "the channel must be 0 to 7"},
        {{"--signal", "6.1=dc=1"}, "only on channels 0 and 1"},
        {{"--signal", "0=volume=3"}, "unknown key 'volume'"},
        {{"--fault", "explode"}, "unknown fault"},
        {{"--fault", "delay@0x81"}, "needs =VALUE"},
        {{"--fault", "no-stop-token@0x8A"}, "only command answer faults take @CMD"},
        {{"--fault", "echo-status=9@0x1FF"}, "must be a byte"},
        {{"--digin-at", "soon=1"}, "SECONDS=BYTE"},
        {{"--digin-repeat", "0"}, "seconds above 0"},
        {{"stray"}, "unexpected argument"},
    };
    // Options and error text are new for each case, so nothing carries over from the one before.
    // Only a part of the message is compared, which leaves its other wording free.
    for (const auto& c : cases) {
        SCliOptions opt;
        std::string strError;
        EXPECT_FALSE(Parse(c.vArgs, opt, strError)) << c.pszSays;
        EXPECT_NE(strError.find(c.pszSays), std::string::npos) << strError;
    }
}

TEST(BindErrorTextTest, SaysWhatToDo)
{
    // The advice depends on both the error and the port: EACCES on port 23 suggests running as
    // root, but on 2300 it must not. A null pszNot means no text is forbidden.
    const struct {
        int nErr;
        uint16_t usPort;
        std::vector<const char*> vSays;
        const char* pszNot;
    } cases[] = {
        {EACCES, 23, {"127.0.0.1:23", "run as root", "ip_unprivileged_port_start=23", "network namespace"}, nullptr},
        {EACCES, 2300, {"Permission denied"}, "run as root"},
        {EADDRINUSE, 2300, {"already uses this port"}, "run as root"},
        {EADDRNOTAVAIL, 23, {"not one of this machine's"}, "run as root"},
    };
    for (const auto& c : cases) {
        const std::string s = BindErrorText("127.0.0.1:" + std::to_string(c.usPort), c.nErr, c.usPort);
        for (const char* psz : c.vSays) EXPECT_NE(s.find(psz), std::string::npos) << s;
        if (c.pszNot) {
            EXPECT_EQ(s.find(c.pszNot), std::string::npos) << s;
        }
    }
}

// vorla-sim as a child process with its output in a file.
class CSimProcess {
public:
    // bAsNobody: when run as root, the child gives up root first.
    explicit CSimProcess(const std::vector<std::string>& vArgs, bool bAsNobody = false)
    {
        // The process id keeps test programs running side by side apart, and the counter does so
        // for several children of one program.
        m_strOut = testing::TempDir() + "vorla-sim-" + std::to_string(getpid()) + "-" + std::to_string(s_nRun++);
        const std::string strOut = m_strOut + ".out", strErr = m_strOut + ".err";
        // A process id comes round again: an old run's files must not be
        // read as this child's before it has emptied them.
        std::remove(strOut.c_str());
        std::remove(strErr.c_str());
        // execve wants writable char pointers, so the arguments are copied. All strings and the
        // pointer list are built before fork, since the child must not allocate memory.
        std::vector<std::string> vCopy = vArgs;
        std::string strFile = VORLA_SIM_FILE;
        std::vector<char*> v{strFile.data()};
        for (std::string& s : vCopy) v.push_back(s.data());
        v.push_back(nullptr);
        const bool bDrop = bAsNobody && geteuid() == 0;
        // If fork fails, m_pid stays -1, which Pid() shows to the test and the destructor skips.
        m_pid = fork();
        if (m_pid == 0) {
            // Only async-signal-safe calls until exec.
            const int fdOut = open(strOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            const int fdErr = open(strErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            // Exit code 126 means the child could not be set up and 127 that the program could not
            // be started. _exit keeps the child from running the test program's exit handlers or
            // flushing its copied buffers.
            if (fdOut < 0 || fdErr < 0 || dup2(fdOut, 1) < 0 || dup2(fdErr, 2) < 0) _exit(126);
            // The user id goes last: once root is given up, the process may no longer change its
            // groups.
            if (bDrop && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                          setresuid(65534, 65534, 65534) != 0))
                _exit(126);
            execve(v[0], v.data(), environ);
            _exit(127);
        }
    }
    ~CSimProcess()
    {
        // A child that was already waited for is left alone, as its id may belong to another
        // process by now. The test for above 0 matters too, because kill with -1 would signal
        // every process it may reach.
        if (m_pid > 0 && !m_bDone) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    // A file that does not exist gives an empty string, so polling may begin before the child has
    // created its output.
    static std::string Read(const std::string& strFile)
    {
        std::ifstream in(strFile);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string Out() const { return Read(m_strOut + ".out"); }
    std::string Err() const { return Read(m_strOut + ".err"); }
    // Waits for the process to end; its exit code, or -1.
    int Wait(int nTimeoutMs)
    {
        for (int i = 0; i < nTimeoutMs / 10; ++i) {
            int nStatus = 0;
            if (waitpid(m_pid, &nStatus, WNOHANG) == m_pid) {
                m_bDone = true;
                return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
            }
            usleep(10000);
        }
        return -1;
    }
    // The port of the n-th "listening on" line, once printed.
    int Port(int nTimeoutMs)
    {
        for (int i = 0; i < nTimeoutMs / 10; ++i) {
            const std::string s = Out();
            const std::size_t n = s.find("listening on 127.0.0.1:");
            // The line must be complete, or half a port number could be read while the child is
            // still writing. The searched text has 23 characters, and the port follows it
            // directly.
            if (n != std::string::npos && s.find('\n', n) != std::string::npos) return std::stoi(s.substr(n + 23));
            usleep(10000);
        }
        return -1;
    }
    pid_t Pid() const { return m_pid; }

private:
    static inline int s_nRun = 0;
    std::string m_strOut;
    pid_t m_pid = -1;
    // Set by Wait once the child is reaped.
    bool m_bDone = false;
};

TEST(SimProgramTest, ServesABoardThatARawClientCommandsAndScans)
{
    // Port 0 avoids clashes with other programs; the port actually taken is read from the child's
    // output.
    CSimProcess sim({"--board", "127.0.0.1:0", "--signal", "0=counts=0x123456", "--firmware", "11-13-2005"});
    ASSERT_GT(sim.Pid(), 0);
    const int nPort = sim.Port(5000);
    ASSERT_GT(nPort, 0) << sim.Err();

    simtest::CRawClient client(static_cast<uint16_t>(nPort));
    client.SendFrame(0x81);
    const std::vector<uint8_t> v = client.Read(8);
    ASSERT_EQ(v.size(), 8u);
    EXPECT_EQ(frame::Be24(v.data() + 3), 0x123456u);
    client.SendFrame(0x92);
    const std::vector<uint8_t> vHead = client.Read(6);
    ASSERT_EQ(vHead.size(), 6u);
    const std::vector<uint8_t> vText = client.Read(frame::Be16(vHead.data() + 3) + 1u);
    EXPECT_NE(std::string(vText.begin(), vText.end()).find("FIRMWARE VERSION 11-13-2005\n"), std::string::npos);

    client.SendFrame(0x87, {0x00, 0x05, 0});
    ASSERT_EQ(client.Read(6).size(), 6u);
    // Two packets of 5 bytes, one point each, show that the stream is running before it is
    // stopped.
    std::vector<uint8_t> vStream = client.Read(5 * 2);
    ASSERT_EQ(vStream.size(), 10u);
    client.SendFrame(0x8A);
    const std::vector<uint8_t> vRest = client.ReadUntilQuiet(300);
    ASSERT_FALSE(vRest.empty());
    // Points sent before the stop took effect may still come, so only the last byte is certain to
    // be the stop token.
    EXPECT_EQ(vRest.back(), 0x8A);

    kill(sim.Pid(), SIGTERM);
    // Wait gives -1 for a process killed by a signal, so 0 shows that the program caught SIGTERM
    // and ended by itself.
    EXPECT_EQ(sim.Wait(5000), 0) << "a clean exit on SIGTERM";
}

TEST(SimProgramTest, ClearMessagesForPortsItCannotTake)
{
    CSimBoard holder;
    // This board holds its port inside the test process for the whole test, so the child is sure
    // to find it taken.
    ASSERT_TRUE(holder.Start("127.0.0.1", 0));
    CSimProcess inUse({"--board", "127.0.0.1:" + std::to_string(holder.Port())});
    EXPECT_EQ(inUse.Wait(5000), 1);
    EXPECT_NE(inUse.Err().find("already uses this port"), std::string::npos) << inUse.Err();

    CSimProcess bad({"--range", "9"});
    // A wrong option ends with code 2, a port that cannot be bound with 1.
    EXPECT_EQ(bad.Wait(5000), 2);
    EXPECT_NE(bad.Err().find("--range"), std::string::npos) << bad.Err();

    // A privileged port, bound by a user who may not: root gives up root.
    const std::string strStart = CSimProcess::Read("/proc/sys/net/ipv4/ip_unprivileged_port_start");
    // The file gives the lowest port open to every user. At 23 or below, or without the file, the
    // bind might succeed, so the rest is skipped.
    if (strStart.empty() || std::stoi(strStart) <= 23)
        GTEST_SKIP() << "every user may bind port 23 here, so the privileged-port message cannot show";
    CSimProcess priv({"--board", "127.0.0.1:23"}, true);
    EXPECT_EQ(priv.Wait(5000), 1);
    EXPECT_NE(priv.Err().find("ip_unprivileged_port_start"), std::string::npos) << priv.Err();
    EXPECT_NE(priv.Err().find("run as root"), std::string::npos);
}

}  // namespace
}  // namespace sim
