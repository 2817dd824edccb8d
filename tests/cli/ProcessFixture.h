// ravix and vorla-sim as the separate processes a user runs: children with
// their output in files, simulated boards on ephemeral loopback ports, and
// a scratch folder per test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace clitest {

// The names in strDir that end in strEnd, sorted.
inline std::vector<std::string> FilesIn(const std::string& strDir, const std::string& strEnd)
{
    std::vector<std::string> v;
    if (DIR* p = opendir(strDir.c_str())) {
        while (const dirent* e = readdir(p)) {
            const std::string s = e->d_name;
            if (s.size() >= strEnd.size() && s.compare(s.size() - strEnd.size(), strEnd.size(), strEnd) == 0)
                v.push_back(s);
        }
        closedir(p);
    }
    std::sort(v.begin(), v.end());
    return v;
}

inline std::string ReadFile(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<std::string> Lines(const std::string& s)
{
    std::vector<std::string> v;
    std::size_t n = 0;
    while (n < s.size()) {
        std::size_t e = s.find('\n', n);
        if (e == std::string::npos) e = s.size();
        v.push_back(s.substr(n, e - n));
        n = e + 1;
    }
    return v;
}

inline std::vector<std::string> Fields(const std::string& s, char c)
{
    std::vector<std::string> v;
    std::size_t n = 0;
    for (;;) {
        const std::size_t e = s.find(c, n);
        v.push_back(s.substr(n, e == std::string::npos ? std::string::npos : e - n));
        if (e == std::string::npos) return v;
        n = e + 1;
    }
}

inline bool WaitFor(const std::function<bool()>& fn, int nTimeoutMs)
{
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
    while (!fn()) {
        if (std::chrono::steady_clock::now() > tEnd) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A child process; its standard output and error go to files (with bPty,
// standard error goes to a terminal whose output is collected instead).
class CChild {
public:
    CChild(const std::string& strFile, const std::vector<std::string>& vArgs, const std::string& strOutBase,
           bool bPty = false)
        : m_strOut(strOutBase + ".out"), m_strErr(strOutBase + ".err")
    {
        std::vector<std::string> vCopy = vArgs;
        std::string strExe = strFile;
        std::vector<char*> v{strExe.data()};
        for (std::string& s : vCopy) v.push_back(s.data());
        v.push_back(nullptr);
        const std::string strOut = m_strOut, strErr = m_strErr;
        if (bPty) {
            int hMaster = -1;
            m_pid = forkpty(&hMaster, nullptr, nullptr, nullptr);
            if (m_pid == 0) {
                const int fdOut = open(strOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
                if (fdOut < 0 || dup2(fdOut, 1) < 0) _exit(126);
                execve(v[0], v.data(), environ);
                _exit(127);
            }
            m_hPty = hMaster;
            return;
        }
        m_pid = fork();
        if (m_pid == 0) {
            // Only async-signal-safe calls until exec.
            const int fdOut = open(strOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            const int fdErr = open(strErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            const int fdNull = open("/dev/null", O_RDONLY);
            if (fdOut < 0 || fdErr < 0 || fdNull < 0 || dup2(fdOut, 1) < 0 || dup2(fdErr, 2) < 0 || dup2(fdNull, 0) < 0)
                _exit(126);
            execve(v[0], v.data(), environ);
            _exit(127);
        }
    }
    ~CChild()
    {
        if (m_pid > 0 && !m_bDone) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_hPty >= 0) close(m_hPty);
    }
    CChild(const CChild&) = delete;
    CChild& operator=(const CChild&) = delete;

    pid_t Pid() const { return m_pid; }
    void Signal(int nSig) const
    {
        if (m_pid > 0 && !m_bDone) kill(m_pid, nSig);
    }
    std::string Out() const { return ReadFile(m_strOut); }
    std::string Err()
    {
        DrainPty(0);
        return m_hPty >= 0 ? m_strPty : ReadFile(m_strErr);
    }
    // The exit status, 128 + the signal for a child killed by one, or -1
    // when it is still running after nTimeoutMs.
    int Wait(int nTimeoutMs)
    {
        if (m_bDone) return m_nStatus;
        const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
        for (;;) {
            int nStatus = 0;
            if (waitpid(m_pid, &nStatus, WNOHANG) == m_pid) {
                m_bDone = true;
                DrainPty(0);
                m_nStatus = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
                return m_nStatus;
            }
            if (std::chrono::steady_clock::now() > tEnd) return -1;
            DrainPty(10);
            if (m_hPty < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

private:
    void DrainPty(int nWaitMs)
    {
        if (m_hPty < 0) return;
        pollfd p{m_hPty, POLLIN, 0};
        while (poll(&p, 1, nWaitMs) > 0) {
            char a[4096];
            const ssize_t r = read(m_hPty, a, sizeof a);
            if (r <= 0) return;
            m_strPty.append(a, static_cast<std::size_t>(r));
            nWaitMs = 0;
        }
    }

    std::string m_strOut, m_strErr;
    pid_t m_pid = -1;
    bool m_bDone = false;
    int m_nStatus = -1;
    int m_hPty = -1;
    std::string m_strPty;
};

struct SResult {
    int nStatus = -1;
    std::string strOut, strErr;
    double fSeconds = 0.0;
};

class CCliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A folder no earlier run can have left: a process id comes round
        // again, and a child's output file of an old run read before the
        // child has emptied it would be taken for the new one's.
        std::string strTemplate = testing::TempDir() + "ravix-cli-XXXXXX";
        ASSERT_NE(mkdtemp(strTemplate.data()), nullptr) << "no folder in " << testing::TempDir();
        m_strDir = strTemplate + "/";
    }

    std::string Path(const std::string& strName) const { return m_strDir + strName; }

    // vorla-sim serving nBoards boards on ephemeral ports with the options;
    // their ports, or an empty list when it did not come up.
    std::vector<int> StartSim(const std::vector<std::string>& vOptions, int nBoards = 1, bool bVerbose = false)
    {
        std::vector<std::string> v;
        for (int i = 0; i < nBoards; ++i) {
            v.push_back("--board");
            v.push_back("127.0.0.1:0");
        }
        v.insert(v.end(), vOptions.begin(), vOptions.end());
        if (bVerbose) v.push_back("--verbose");
        m_vSims.push_back(
            std::make_unique<CChild>(VORLA_SIM_FILE, v, Path("sim" + std::to_string(m_vSims.size()))));
        CChild& sim = *m_vSims.back();
        std::vector<int> vPorts;
        WaitFor([&] { return sim.Out().find("running; Ctrl+C stops") != std::string::npos || sim.Wait(0) >= 0; }, 10000);
        for (const std::string& s : Lines(sim.Out())) {
            const std::size_t n = s.find("listening on 127.0.0.1:");
            if (n != std::string::npos) vPorts.push_back(std::stoi(s.substr(n + 23)));
        }
        EXPECT_EQ(vPorts.size(), static_cast<std::size_t>(nBoards)) << sim.Err();
        return vPorts;
    }
    CChild& Sim(std::size_t n = 0) { return *m_vSims.at(n); }

    static std::string Board(int nPort) { return "127.0.0.1:" + std::to_string(nPort); }

    std::unique_ptr<CChild> Start(const std::vector<std::string>& vArgs, bool bPty = false)
    {
        return std::make_unique<CChild>(RAVIX_CLI_FILE, vArgs, Path("ravix" + std::to_string(++m_nRavix)), bPty);
    }

    SResult Run(const std::vector<std::string>& vArgs, int nTimeoutMs = 60000)
    {
        const auto t0 = std::chrono::steady_clock::now();
        std::unique_ptr<CChild> p = Start(vArgs);
        SResult r;
        r.nStatus = p->Wait(nTimeoutMs);
        r.fSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        r.strOut = p->Out();
        r.strErr = p->Err();
        EXPECT_GE(r.nStatus, 0) << "ravix still running after " << nTimeoutMs << " ms";
        return r;
    }

    std::string m_strDir;
    std::vector<std::unique_ptr<CChild>> m_vSims;
    int m_nRavix = 0;
};

}  // namespace clitest
