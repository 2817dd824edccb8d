// The operator program under a full load: its real windows (offscreen) and
// the real driver with eight simulated boards, each scanning one channel at
// 1000 conversions/s with its scan log on, in each data-collection method in
// turn. The boards run in a process of their own, so what is measured is the
// program: the processor time of its whole process (window thread and the
// driver's threads) as a share of one core, and the longest time its window
// thread did not run its events, seen as the lateness of a 1 ms heartbeat
// timer. Every board's points are counted from its records.
//
//   bench_demo [seconds per method, default 60] [method ...]
//
// Methods: Callback, EvenThread-Callback, EventThread-Timer, Timer. Each runs
// in a fresh process of the program (the method is chosen at start-up).
// The row "Idle" has the eight boards connected and nothing scanning (in the
// start-up method, EventThread-Timer): the program's wake-ups per second
// (context switches of all its threads, from /proc) and its processor share,
// with no heartbeat of the benchmark's own.
#include "app/DemoApp.h"
#include "windows/Program.h"
#include "app/Dialogs.h"
#include "windows/MainWindow.h"
#include "sim/SimBoard.h"
#include "windows/SimpleWindows.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#ifndef RAVIX_DRIVER_FILE
#define RAVIX_DRIVER_FILE "libravix.so"
#endif

namespace {

constexpr int BOARDS = 8;
constexpr int RATE = 1000;
constexpr double SETTLE_S = 2.0;
constexpr double BLOCK_TARGET_MS = 50.0;

constexpr double IDLE_WAKEUPS_TARGET = 3.0;
constexpr double IDLE_CPU_TARGET = 0.05;

struct SMethod {
    const char *szName;
    const char *szCfg; // nullptr: no "Callback.cfg"
    bool bIdle = false;
};
const SMethod METHODS[] = {{"Callback", ""},
                           {"EvenThread-Callback", "EVENT_THREAD\r\n"},
                           {"EventThread-Timer", nullptr},
                           {"Timer", "NO_CALLBACK\r\n"},
                           {"Idle", nullptr, true}};

double CpuSeconds()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec * 1e-6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec * 1e-6;
}

// Context switches of every thread of the process so far: each is a wake-up
// after a sleep (voluntary) or a preemption.
uint64_t ContextSwitches()
{
    uint64_t ullTotal = 0;
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "status");
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                ullTotal += std::strtoull(line.c_str() + line.find(':') + 1, nullptr, 10);
        }
    }
    return ullTotal;
}

// ---- the boards, in a process of their own ----------------------------------

struct SBoards {
    pid_t pid = -1;
    int port = 0;
};

bool StartBoards(SBoards &boards)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    boards.pid = fork();
    if (boards.pid < 0)
        return false;
    if (boards.pid == 0) {
        close(fds[0]);
        std::vector<std::unique_ptr<sim::CSimBoard>> v;
        uint16_t port = 0;
        for (int i = 0; i < BOARDS; ++i) {
            v.push_back(std::make_unique<sim::CSimBoard>());
            v.back()->SetSignal(0, sim::SSignal::Sine(1.0, 2.0, 5.0, 20.0));
            v.back()->SetDigitalInputs(static_cast<uint8_t>(i));
            if (!v.back()->Start("127.0.0." + std::to_string(i + 1), port)) {
                std::fprintf(stderr, "bench_demo: board %d: %s\n", i, v.back()->StartError().c_str());
                _exit(1);
            }
            port = v.back()->Port();
        }
        const int nPort = port;
        if (write(fds[1], &nPort, sizeof nPort) != static_cast<ssize_t>(sizeof nPort))
            _exit(1);
        close(fds[1]);
        pause(); // until the benchmark ends it
        _exit(0);
    }
    close(fds[1]);
    const bool bOk = read(fds[0], &boards.port, sizeof boards.port) == static_cast<ssize_t>(sizeof boards.port);
    close(fds[0]);
    return bOk && boards.port > 0;
}

void StopBoards(SBoards &boards)
{
    if (boards.pid > 0) {
        kill(boards.pid, SIGTERM);
        waitpid(boards.pid, nullptr, 0);
        boards.pid = -1;
    }
}

// ---- the program, in a child process per method -----------------------------

// Message boxes are answered at once and printed: a benchmark run has no one to click.
class CBenchDialogs : public demo::IDialogs {
public:
    demo::MsgAnswer MessageBox(QWidget *, const std::string &text, demo::MsgButtons buttons, demo::MsgIcon) override
    {
        std::fprintf(stderr, "bench_demo: message box: %s\n", text.c_str());
        return buttons == demo::MsgButtons::YesNo ? demo::MsgAnswer::Yes : demo::MsgAnswer::Ok;
    }
    std::optional<int32_t> ChooseColor(QWidget *, int32_t) override { return std::nullopt; }
};

struct SResult {
    double fCpuPercent = 0, fMaxBlockMs = 0, fP99BlockMs = 0, fPointsPerSecond = 0, fLogMBytes = 0, fWakeups = 0;
    int nScanning = 0;
};

int RunProgram(const SMethod &method, double fSeconds, int nPort)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char szName[] = "bench_demo";
    char *argv[] = {szName, nullptr};
    QApplication application(argc, argv);
    CBenchDialogs dialogs;
    demo::SetDialogs(&dialogs);

    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("ravix-bench-demo-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(RAVIX_DRIVER_FILE, folder / "libravix.so",
                               std::filesystem::copy_options::overwrite_existing);
    if (method.szCfg)
        std::ofstream(folder / "Callback.cfg", std::ios::binary) << method.szCfg;
    std::filesystem::current_path(folder); // the scan logs go here

    const std::string library = (folder / "libravix.so").string();
    demo::DemoSetup setup;
    setup.szLibrary = library.c_str();
    setup.nBoardPort = nPort;
    if (!demo::StartProgram(setup))
        return 2;
    demo::CMainWindow &main = *demo::App().pFrmMain;
    for (int slot = 0; slot < BOARDS; ++slot) {
        main.SwitchToBoard(slot);
        main.CmbIPAddrEdit->setEditText(QString("127.0.0.%1").arg(slot + 1));
        main.Connect->click();
        if (!demo::App().Shown().Connected) {
            std::fprintf(stderr, "bench_demo: board %d did not connect\n", slot);
            return 3;
        }
        if (method.bIdle)
            continue;
        main.ComboRate->setEditText(QString::number(RATE));
        main.SndRateBtn->click();
        main.OptSingleChan->click();
        main.ChanSel->setEditText("0");
        main.CheckDoLogFile->setChecked(true);
        main.BtnScan->click();
    }
    // The shown board's readings window and the all-boards overview are on screen.
    if (!method.bIdle)
        demo::App().pFrmViewAllVorlas->show();

    // The heartbeat: how late each 1 ms tick comes is how long the thread was busy.
    std::vector<double> vGapsMs;
    vGapsMs.reserve(static_cast<size_t>(fSeconds * 1000) + 1000);
    QElapsedTimer clock;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(1);
    qint64 llLastNs = -1;
    bool bMeasuring = false;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 llNow = clock.nsecsElapsed();
        if (bMeasuring && llLastNs >= 0)
            vGapsMs.push_back((llNow - llLastNs) * 1e-6 - 1.0);
        llLastNs = llNow;
    });
    clock.start();
    if (!method.bIdle)
        heartbeat.start();

    double fCpu0 = 0, fT0 = 0;
    uint64_t ullPoints0 = 0, ullSwitches0 = 0;
    auto points = [] {
        uint64_t n = 0;
        for (int slot = 0; slot < BOARDS; ++slot)
            n += demo::App().ScanObjTable[static_cast<size_t>(slot)].ulScansCompleted;
        return n;
    };
    SResult r;
    QTimer::singleShot(static_cast<int>(SETTLE_S * 1000), [&] {
        fCpu0 = CpuSeconds();
        fT0 = clock.nsecsElapsed() * 1e-9;
        ullPoints0 = points();
        ullSwitches0 = ContextSwitches();
        bMeasuring = true;
    });
    QTimer::singleShot(static_cast<int>((SETTLE_S + fSeconds) * 1000), [&] {
        const double fWall = clock.nsecsElapsed() * 1e-9 - fT0;
        r.fCpuPercent = 100.0 * (CpuSeconds() - fCpu0) / fWall;
        r.fWakeups = static_cast<double>(ContextSwitches() - ullSwitches0) / fWall;
        r.fPointsPerSecond = static_cast<double>(points() - ullPoints0) / fWall;
        bMeasuring = false;
        QCoreApplication::exit(0); // quit() would ask the windows to close, which asks the operator
    });
    QApplication::exec();
    heartbeat.stop();

    std::sort(vGapsMs.begin(), vGapsMs.end());
    if (!vGapsMs.empty()) {
        r.fMaxBlockMs = std::max(0.0, vGapsMs.back());
        r.fP99BlockMs = std::max(0.0, vGapsMs[vGapsMs.size() * 99 / 100]);
    }
    for (int slot = 0; slot < BOARDS; ++slot)
        r.nScanning += demo::App().ScanObjTable[static_cast<size_t>(slot)].bScanStopped == 0 ? 1 : 0;
    demo::CloseAllAndExit();
    demo::DestroyWindows(); // closes the logs
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".txt")
            r.fLogMBytes += static_cast<double>(std::filesystem::file_size(entry.path())) / 1e6;
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(folder);
    std::printf("RESULT %.4f %.3f %.3f %.1f %.2f %d %.3f\n", r.fCpuPercent, r.fMaxBlockMs, r.fP99BlockMs,
                r.fPointsPerSecond, r.fLogMBytes, r.nScanning, r.fWakeups);
    std::fflush(stdout);
    demo::SetDialogs(nullptr);
    return 0;
}

// Runs one method's program in a process of its own and reads its result line.
bool RunMethod(const SMethod &method, double fSeconds, int nPort, SResult &r)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        _exit(RunProgram(method, fSeconds, nPort));
    }
    close(fds[1]);
    std::string out;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    const size_t at = out.find("RESULT ");
    if (at == std::string::npos || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    return std::sscanf(out.c_str() + at, "RESULT %lf %lf %lf %lf %lf %d %lf", &r.fCpuPercent, &r.fMaxBlockMs,
                       &r.fP99BlockMs, &r.fPointsPerSecond, &r.fLogMBytes, &r.nScanning, &r.fWakeups) == 7;
}

} // namespace

int main(int argc, char **argv)
{
    const double fSeconds = argc > 1 ? std::atof(argv[1]) : 60.0;
    if (fSeconds <= 0) {
        std::fprintf(stderr, "usage: bench_demo [seconds per method] [method ...]\n");
        return 2;
    }
    std::vector<SMethod> methods;
    for (int i = 2; i < argc; ++i)
        for (const SMethod &m : METHODS)
            if (std::strcmp(argv[i], m.szName) == 0)
                methods.push_back(m);
    if (methods.empty())
        methods.assign(std::begin(METHODS), std::end(METHODS));

    std::printf("ravix-demo offscreen, %d boards scanning one channel at %d conversions/s with scan logs, %.0f s "
                "per method\n",
                BOARDS, RATE, fSeconds);
    std::printf("%-20s %10s %14s %14s %14s %10s\n", "method", "cpu %core", "max block ms", "p99 block ms",
                "points/s", "log MB");
    bool bAllOk = true;
    for (const SMethod &method : methods) {
        SBoards boards;
        if (!StartBoards(boards)) {
            std::fprintf(stderr, "bench_demo: the simulated boards did not start\n");
            return 1;
        }
        SResult r;
        const bool bOk = RunMethod(method, fSeconds, boards.port, r);
        StopBoards(boards);
        if (!bOk) {
            std::printf("%-20s failed\n", method.szName);
            bAllOk = false;
            continue;
        }
        if (method.bIdle) {
            const bool bQuiet = r.fWakeups <= IDLE_WAKEUPS_TARGET && r.fCpuPercent <= IDLE_CPU_TARGET;
            std::printf("%-20s %10.3f %14s %14s %14s %10s  %.2f wake-ups/s%s\n", method.szName, r.fCpuPercent, "-", "-",
                        "-", "-", r.fWakeups, bQuiet ? "" : "  (not quiet enough)");
            bAllOk = bAllOk && bQuiet;
            continue;
        }
        const bool bFull = r.nScanning == BOARDS && r.fPointsPerSecond > 0.95 * BOARDS * RATE;
        std::printf("%-20s %10.1f %14.1f %14.2f %14.0f %10.1f%s%s\n", method.szName, r.fCpuPercent, r.fMaxBlockMs,
                    r.fP99BlockMs, r.fPointsPerSecond, r.fLogMBytes, r.fMaxBlockMs < BLOCK_TARGET_MS ? "" : "  (blocked too long)",
                    bFull ? "" : "  (not every point arrived)");
        bAllOk = bAllOk && bFull;
    }
    std::printf("target: the window thread never blocked %.0f ms or more; idle (8 boards connected, none scanning) "
                "at most %.0f wake-ups/s and %.2f %% of a core\n",
                BLOCK_TARGET_MS, IDLE_WAKEUPS_TARGET, IDLE_CPU_TARGET);
    return bAllOk ? 0 : 1;
}
