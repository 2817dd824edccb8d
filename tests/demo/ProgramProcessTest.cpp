// The ravix-demo program itself, run as a process offscreen: a script
// against a library that lacks an export ends at once, and a stop signal in
// the middle of a logged scan closes the program as its Exit does.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace demotest {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A shell command line in its own folder, with that folder first in the
// library path: the program there loads the libravix.so it finds in it.
class CProgram {
public:
    CProgram(const fs::path &folder, const std::string &szCommand)
    {
        const std::string szPath = "LD_LIBRARY_PATH=" + folder.string();
        std::vector<std::string> env{szPath, "QT_QPA_PLATFORM=offscreen"};
        for (char **p = environ; *p; ++p)
            if (std::string(*p).rfind("LD_LIBRARY_PATH=", 0) != 0)
                env.emplace_back(*p);
        std::vector<char *> envp;
        for (std::string &s : env)
            envp.push_back(s.data());
        envp.push_back(nullptr);
        std::string szShell = "/bin/sh", szC = "-c", szLine = szCommand;
        char *argv[] = {szShell.data(), szC.data(), szLine.data(), nullptr};
        m_pid = ::fork();
        if (m_pid == 0) {
            // Only async-signal-safe calls until exec.
            if (::chdir(folder.c_str()) != 0)
                ::_exit(126);
            ::execve(argv[0], argv, envp.data());
            ::_exit(127);
        }
    }
    ~CProgram()
    {
        if (m_pid > 0 && !m_bDone) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    void Signal(int nSignal) { ::kill(m_pid, nSignal); }
    // The exit status once it ends within nMs, else -1.
    int Wait(int nMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMs);
        while (std::chrono::steady_clock::now() < end) {
            int nStatus = 0;
            if (::waitpid(m_pid, &nStatus, WNOHANG) == m_pid) {
                m_bDone = true;
                return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

private:
    pid_t m_pid = -1;
    bool m_bDone = false;
};

class ProgramProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = fs::temp_directory_path() /
                   ("ravix-demo-process-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    void WriteScript(const std::string &text) { std::ofstream(m_folder / "script.txt") << text; }

    fs::path m_folder;
};

// The binding check's message box comes before any step: under --script it
// is printed and dismissed, the run fails and no settings file is written.
TEST_F(ProgramProcessTest, AScriptAgainstALibraryLackingAnExportEndsAtOnceWithItsMessage)
{
    fs::copy_file(STAND_IN_NO_TESTPINS, m_folder / "libravix.so");
    WriteScript("print BtnScan\nquit\n");
    CProgram program(m_folder, std::string("exec '") + RAVIX_DEMO_FILE + "' --script script.txt > out.txt 2> err.txt");
    EXPECT_EQ(program.Wait(5000), 1);
    const std::string out = ReadText(m_folder / "out.txt");
    EXPECT_EQ(out.rfind("message box (no answer queued, dismissed with ok): This version of Vorla Demo application "
                        "requires a newer version of libravix.so, one that supports Pub_TestPins. Install the latest "
                        "version of libravix.so and try again\n",
                        0),
              0u)
        << out;
    EXPECT_NE(out.find("FAIL (outside the script's steps): a message box opened with no answer queued"),
              std::string::npos)
        << out;
    EXPECT_FALSE(fs::exists(m_folder / "Ravix.cfg"));
}

// SIGTERM while a slot scans into its log: the program closes as its Exit
// does and ends with 0, the settings saved and the log whole. The program
// reaches its boards on port 23, so it and a simulated board run in a
// network namespace of their own.
TEST_F(ProgramProcessTest, SigtermMidScanSavesTheSettingsAndLeavesTheLogWhole)
{
    if (::system("unshare -rn true > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "no network namespace can be made here (unshare -rn), which port 23 needs";
    fs::copy_file(RAVIX_DRIVER_FILE, m_folder / "libravix.so");
    WriteScript("type CmbIPAddrEdit \"127.0.0.1\"\n"
                "click Connect\n"
                "wait Connect \"&Disconnect\" 20\n"
                "tick CheckDoLogFile on\n"
                "click BtnScan\n"
                "sleep 600\n");
    // Each shell execs the next, so the process started is the program in
    // the end; the board's pid is kept to end it.
    std::ofstream(m_folder / "run.sh") << "ip link set lo up || exit 97\n"
                                       << "'" << VORLA_SIM_FILE << "' > sim.txt 2>&1 &\n"
                                       << "echo $! > sim.pid\n"
                                       << "exec '" << RAVIX_DEMO_FILE << "' --script script.txt > out.txt 2> err.txt\n";
    CProgram program(m_folder, "exec unshare -rn sh ./run.sh");
    // Lines reach the log at least once a second.
    fs::path log;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end && log.empty()) {
        for (const auto &entry : fs::directory_iterator(m_folder))
            if (entry.path().extension() == ".txt" && entry.path().filename().string().rfind("127-0-0-1_", 0) == 0 &&
                fs::file_size(entry.path()) > 2000)
                log = entry.path();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_FALSE(log.empty()) << ReadText(m_folder / "out.txt") << ReadText(m_folder / "err.txt");
    EXPECT_FALSE(fs::exists(m_folder / "Ravix.cfg"));
    const std::string pidText = ReadText(m_folder / "sim.pid");
    program.Signal(SIGTERM);
    const int nStatus = program.Wait(20000);
    if (!pidText.empty())
        ::kill(std::stoi(pidText), SIGKILL);
    EXPECT_EQ(nStatus, 0) << ReadText(m_folder / "out.txt") << ReadText(m_folder / "err.txt");
    const std::string settings = ReadText(m_folder / "Ravix.cfg");
    EXPECT_EQ(settings.rfind("IP Address : 127.0.0.1\r\n", 0), 0u);
    EXPECT_NE(settings.find("GRAPH_BKG_COLOR:"), std::string::npos);
    const std::string text = ReadText(log);
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << "the log ends with a torn line";
}

} // namespace
} // namespace demotest
