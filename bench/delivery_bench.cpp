// Delivery throughput and processor cost in the four delivery modes.
//
// The simulator runs in a child process, so that the processor time measured
// here is the driver's and the application's alone. Part 1: one board in
// flood mode (it streams as fast as the connection takes it), each mode in
// turn, every delivered count checked against the board's ramp and every
// check value by the decoder, beside a raw reader that only receives the
// same stream from the same simulator. Part 2: eight boards connected and
// idle, then eight boards scanning 1000 conversions per second each.
//
//   bench_delivery [seconds per run, default 3]
#include "ravix/message_loop.h"
#include "ravix/ravix.h"
#include "sim/SimBoard.h"

#include "driver/link/Frame.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int BOARDS = 8;
constexpr uint32_t RAMP_START = 0x000100;
constexpr double RATE = 1000.0;

enum class EMode { Timer, Callback, EventTimer, EventCallback };
const char* const MODE_NAMES[] = {"Timer", "Callback", "EventThread-Timer", "EvenThread-Callback"};

bool IsCallbackMode(EMode e) { return e == EMode::Callback || e == EMode::EventCallback; }
bool IsEventMode(EMode e) { return e == EMode::EventTimer || e == EMode::EventCallback; }

double Now(clockid_t id)
{
    timespec ts{};
    clock_gettime(id, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

// ---- the simulator's process ---------------------------------------------

struct SSimProcess {
    pid_t pid = -1;
    int hControl = -1;  // closing it ends the child
    uint16_t usFlood = 0;
    uint16_t ausBoards[BOARDS] = {};
};

[[noreturn]] void RunSimChild(int hPorts, int hControl)
{
    std::vector<std::unique_ptr<sim::CSimBoard>> v;
    for (int i = 0; i <= BOARDS; ++i) {
        auto p = std::make_unique<sim::CSimBoard>();
        for (uint8_t ch = 0; ch < 8; ++ch) p->SetSignal(ch, sim::SSignal::Ramp(RAMP_START));
        if (i == 0) p->UpdateFaults([](sim::SFaults& f) { f.stream.bFlood = true; });
        if (!p->Start("127.0.0.1", 0)) _exit(1);
        const uint16_t usPort = p->Port();
        if (write(hPorts, &usPort, sizeof usPort) != sizeof usPort) _exit(1);
        v.push_back(std::move(p));
    }
    char c;
    while (read(hControl, &c, 1) > 0) {
    }
    _exit(0);
}

bool StartSim(SSimProcess* pSim)
{
    int aPorts[2], aControl[2];
    if (pipe(aPorts) != 0 || pipe(aControl) != 0) return false;
    pSim->pid = fork();
    if (pSim->pid < 0) return false;
    if (pSim->pid == 0) {
        close(aPorts[0]);
        close(aControl[1]);
        RunSimChild(aPorts[1], aControl[0]);
    }
    close(aPorts[1]);
    close(aControl[0]);
    pSim->hControl = aControl[1];
    uint16_t aus[BOARDS + 1];
    for (uint16_t& us : aus) {
        if (read(aPorts[0], &us, sizeof us) != sizeof us) return false;
    }
    close(aPorts[0]);
    pSim->usFlood = aus[0];
    for (int i = 0; i < BOARDS; ++i) pSim->ausBoards[i] = aus[i + 1];
    return true;
}

void StopSim(SSimProcess* pSim)
{
    close(pSim->hControl);
    waitpid(pSim->pid, nullptr, 0);
}

// ---- the application -------------------------------------------------------

struct SBoardApp {
    SSCAN_OBJ obj{};
    SSCAN_VOLTS_BUFF volts{};
    uint64_t ullPoints = 0;
    uint64_t ullBreaks = 0;  // counts that were not the ramp's next
};

std::vector<std::unique_ptr<SBoardApp>> g_vApps;

void Take(SBoardApp& a)
{
    for (uint32_t i = 0; i < a.obj.ulRecvDataPoints; ++i) {
        if (a.obj.lRawCounts[i] != static_cast<int32_t>((RAMP_START + a.ullPoints) & 0xFFFFFF)) {
            ++a.ullBreaks;
            a.ullPoints = (static_cast<uint32_t>(a.obj.lRawCounts[i]) - RAMP_START) & 0xFFFFFF;  // resynchronise
        }
        ++a.ullPoints;
    }
}

void OnCallback()
{
    for (auto& p : g_vApps) {
        if (!p->obj.bNewData) continue;
        p->obj.bNewData = 0;
        Take(*p);
    }
}

bool Connect(SBoardApp& a, EMode eMode, uint16_t usPort)
{
    std::memset(&a.obj, 0, sizeof a.obj);
    std::memset(&a.volts, 0, sizeof a.volts);
    if (!Pub_PtrTransfer(&a.volts, &a.obj)) return false;
    if (IsEventMode(eMode)) Pub_NetworkEventThread(&a.obj);
    if (IsCallbackMode(eMode))
        Pub_SetCallBackFunc(&a.obj, OnCallback);
    else
        Pub_NoCallback(&a.obj);
    if (!Pub_OpenConnection(&a.obj, "127.0.0.1", usPort)) return false;
    double fRate = RATE;
    Pub_SetRate(&a.obj, &fRate);
    Pub_ResetScanDataObj(&a.obj, SINGLE_CHANNEL_SCAN, 0, 1, RATE);
    return true;
}

// One round of the application's loop: the callback modes pump their queue,
// the polled modes ask every board for what it holds, as a 10 ms timer would.
void ServeOnce(EMode eMode, int nWaitMs)
{
    if (IsCallbackMode(eMode)) {
        pollfd p{ravix_message_fd(), POLLIN, 0};
        poll(&p, 1, nWaitMs);
        ravix_pump_messages();
        return;
    }
    bool bAny = false;
    for (auto& pApp : g_vApps) {
        uint32_t ulWanted = MAX_DATA_POINTS;
        while (Pub_ReadScanData(&pApp->obj, &ulWanted)) {
            Take(*pApp);
            bAny = true;
            ulWanted = MAX_DATA_POINTS;
        }
    }
    if (!bAny) poll(nullptr, 0, nWaitMs);
}

// Closing ends the boards' scans for the driver; a flooded socket would take
// long to drain to its stop token, and nothing is measured after this.
void StopAll()
{
    for (auto& p : g_vApps) Pub_CloseConnection(&p->obj);
    Pub_Exit();
    while (ravix_pump_messages() > 0) {
    }
    g_vApps.clear();
}

struct SResult {
    double fPointsPerSec = 0.0;
    double fCpuNsPerPoint = 0.0;
    double fCpuPercent = 0.0;
    uint64_t ullPoints = 0;
    uint64_t ullBreaks = 0;
    bool bChecksOk = true;
};

SResult RunFlood(EMode eMode, uint16_t usPort, double fSeconds, int nWaitMs)
{
    SResult r;
    g_vApps.push_back(std::make_unique<SBoardApp>());
    SBoardApp& a = *g_vApps.back();
    if (!Connect(a, eMode, usPort) || Pub_StartScan(&a.obj, SINGLE_CHANNEL_SCAN, 0) != OK) {
        std::fprintf(stderr, "%s: no scan\n", MODE_NAMES[int(eMode)]);
        StopAll();
        return r;
    }
    const double fWall0 = Now(CLOCK_MONOTONIC), fCpu0 = Now(CLOCK_PROCESS_CPUTIME_ID);
    while (Now(CLOCK_MONOTONIC) - fWall0 < fSeconds) ServeOnce(eMode, nWaitMs);
    const double fWall = Now(CLOCK_MONOTONIC) - fWall0, fCpu = Now(CLOCK_PROCESS_CPUTIME_ID) - fCpu0;
    r.ullPoints = a.ullPoints;
    r.ullBreaks = a.ullBreaks;
    r.bChecksOk = a.obj.bChkSumError == 0 && a.obj.bBufferOverflow == 0;
    r.fPointsPerSec = a.ullPoints / fWall;
    r.fCpuNsPerPoint = a.ullPoints ? fCpu * 1e9 / a.ullPoints : 0.0;
    r.fCpuPercent = 100.0 * fCpu / fWall;
    StopAll();
    return r;
}

// Only receives: the start command, then bytes as fast as they come.
SResult RunRawReader(uint16_t usPort, double fSeconds)
{
    SResult r;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(usPort);
    inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        close(fd);
        return r;
    }
    uint8_t aFrame[8];
    const uint8_t aStart[3] = {0x00, 0x32, 0x00};  // 10 points a packet, channel 0
    send(fd, aFrame, frame::BuildFrame(SINGLE_CHANNEL_SCAN, aStart, 3, aFrame), MSG_NOSIGNAL);
    static uint8_t aBuf[1 << 16];
    std::size_t nSkip = 6;  // echo and reply
    uint64_t ullBytes = 0;
    const double fWall0 = Now(CLOCK_MONOTONIC), fCpu0 = Now(CLOCK_PROCESS_CPUTIME_ID);
    while (Now(CLOCK_MONOTONIC) - fWall0 < fSeconds) {
        const ssize_t n = recv(fd, aBuf, sizeof aBuf, 0);
        if (n <= 0) break;
        const std::size_t nTaken = std::min<std::size_t>(nSkip, static_cast<std::size_t>(n));
        nSkip -= nTaken;
        ullBytes += static_cast<uint64_t>(n) - nTaken;
    }
    const double fWall = Now(CLOCK_MONOTONIC) - fWall0, fCpu = Now(CLOCK_PROCESS_CPUTIME_ID) - fCpu0;
    send(fd, aFrame, frame::BuildFrame(STOP_SCAN, nullptr, 0, aFrame), MSG_NOSIGNAL);
    close(fd);
    r.ullPoints = ullBytes / 5;
    r.fPointsPerSec = r.ullPoints / fWall;
    r.fCpuNsPerPoint = r.ullPoints ? fCpu * 1e9 / r.ullPoints : 0.0;
    r.fCpuPercent = 100.0 * fCpu / fWall;
    return r;
}

SResult RunEight(EMode eMode, const SSimProcess& simp, double fSeconds, bool bScan)
{
    SResult r;
    for (int i = 0; i < BOARDS; ++i) {
        g_vApps.push_back(std::make_unique<SBoardApp>());
        if (!Connect(*g_vApps.back(), eMode, simp.ausBoards[i])) std::fprintf(stderr, "board %d: no connection\n", i);
    }
    if (bScan) {
        for (auto& p : g_vApps) Pub_StartScan(&p->obj, SINGLE_CHANNEL_SCAN, 0);
        // Settle: the first deliveries and the thread's list are in place.
        for (double t = Now(CLOCK_MONOTONIC); Now(CLOCK_MONOTONIC) - t < 0.3;) ServeOnce(eMode, 10);
    }
    uint64_t ullBefore = 0;
    for (auto& p : g_vApps) ullBefore += p->ullPoints;
    const double fWall0 = Now(CLOCK_MONOTONIC), fCpu0 = Now(CLOCK_PROCESS_CPUTIME_ID);
    for (double fLeft = fSeconds; fLeft > 0; fLeft = fSeconds - (Now(CLOCK_MONOTONIC) - fWall0)) {
        if (bScan) {
            ServeOnce(eMode, 10);
        } else {
            // Idle: the application only waits for what the driver posts, so
            // what is measured is the driver's own cost.
            pollfd p{ravix_message_fd(), POLLIN, 0};
            poll(&p, 1, static_cast<int>(fLeft * 1000) + 1);
            ravix_pump_messages();
        }
    }
    const double fWall = Now(CLOCK_MONOTONIC) - fWall0, fCpu = Now(CLOCK_PROCESS_CPUTIME_ID) - fCpu0;
    for (auto& p : g_vApps) {
        r.ullPoints += p->ullPoints;
        r.ullBreaks += p->ullBreaks;
        r.bChecksOk = r.bChecksOk && p->obj.bChkSumError == 0;
    }
    r.ullPoints -= ullBefore;
    r.fPointsPerSec = r.ullPoints / fWall;
    r.fCpuNsPerPoint = r.ullPoints ? fCpu * 1e9 / r.ullPoints : 0.0;
    r.fCpuPercent = 100.0 * fCpu / fWall;
    StopAll();
    return r;
}

}  // namespace

int main(int argc, char** argv)
{
    const double fSeconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    signal(SIGPIPE, SIG_IGN);
    SSimProcess simp;
    if (!StartSim(&simp)) {
        std::fprintf(stderr, "simulator did not start\n");
        return 1;
    }

    std::printf("One board, flood stream, %.1f s per run (polled modes ask whenever idle 1 ms)\n", fSeconds);
    std::printf("%-22s %14s %12s %8s %10s %8s %7s\n", "reader", "points/s", "cpu ns/pt", "cpu %", "vs raw", "breaks", "checks");
    const SResult raw = RunRawReader(simp.usFlood, fSeconds);
    std::printf("%-22s %14.0f %12.1f %8.1f %10s %8s %7s\n", "raw receive only", raw.fPointsPerSec, raw.fCpuNsPerPoint,
                raw.fCpuPercent, "1.00", "-", "-");
    for (int m = 0; m < 4; ++m) {
        const SResult r = RunFlood(static_cast<EMode>(m), simp.usFlood, fSeconds, 1);
        std::printf("%-22s %14.0f %12.1f %8.1f %9.3fx %8llu %7s\n", MODE_NAMES[m], r.fPointsPerSec, r.fCpuNsPerPoint,
                    r.fCpuPercent, raw.fPointsPerSec > 0 ? r.fPointsPerSec / raw.fPointsPerSec : 0.0,
                    static_cast<unsigned long long>(r.ullBreaks), r.bChecksOk ? "ok" : "FAILED");
    }

    std::printf("(the raw reader's rate is what the simulator can make; processor time per point compares)\n");
    std::printf("\nEight boards, %.1f s per run (idle: the application only waits; scanning: it serves every 10 ms)\n",
                fSeconds);
    std::printf("%-22s %-10s %14s %8s %12s %8s %7s\n", "mode", "boards", "points/s", "cpu %", "cpu ns/pt", "breaks", "checks");
    for (int m = 0; m < 4; ++m) {
        for (const bool bScan : {false, true}) {
            const SResult r = RunEight(static_cast<EMode>(m), simp, fSeconds, bScan);
            std::printf("%-22s %-10s %14.0f %8.2f %12.1f %8llu %7s\n", MODE_NAMES[m], bScan ? "scanning" : "idle",
                        r.fPointsPerSec, r.fCpuPercent, r.fCpuNsPerPoint, static_cast<unsigned long long>(r.ullBreaks),
                        r.bChecksOk ? "ok" : "FAILED");
        }
    }
    StopSim(&simp);
    return 0;
}
