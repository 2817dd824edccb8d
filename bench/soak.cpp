// Soak run: boards scanning for a long time (default 10 minutes) while some of
// them are disconnected, reconnected and restarted every few seconds. The
// boards that stay connected must lose no point; run it in the AddressSanitizer
// build to have LeakSanitizer check that nothing leaks across the reconnects.
//
//   soak [seconds] [mode: timer|callback|eventtimer|eventcallback] [boards]
#include "ravix/message_loop.h"
#include "ravix/ravix.h"
#include "sim/SimBoard.h"

#include <poll.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct SBoard {
    SSCAN_OBJ obj{};
    alignas(8) SSCAN_VOLTS_BUFF volts{};
    sim::CSimBoard sim;
    bool bReconnects = false;
    uint32_t ulNext = 0;
    uint64_t ullPoints = 0;
    uint64_t ullLost = 0;
    uint32_t ulReconnects = 0;
};

std::vector<std::unique_ptr<SBoard>> g_vBoards;

void Take(SBoard& b)
{
    for (uint32_t i = 0; i < b.obj.ulRecvDataPoints; ++i) {
        const uint32_t ulCount = static_cast<uint32_t>(b.obj.lRawCounts[i]);
        if (ulCount != (b.ulNext & 0xFFFFFF)) ++b.ullLost;
        b.ulNext = ulCount + 1;
    }
    b.ullPoints += b.obj.ulRecvDataPoints;
}

void OnScanData()
{
    for (auto& p : g_vBoards)
        if (p->obj.bNewData) {
            Take(*p);
            p->obj.bNewData = 0;
        }
}

bool StartScan(SBoard& b)
{
    if (!Pub_OpenConnection(&b.obj, "127.0.0.1", b.sim.Port())) return false;
    double fRate = 1000.0;
    if (Pub_SetRate(&b.obj, &fRate) != OK) return false;
    Pub_ResetScanDataObj(&b.obj, SINGLE_CHANNEL_SCAN, 0, 1, 1000.0);
    b.ulNext = 0;  // every scan's ramp starts again
    return Pub_StartScan(&b.obj, SINGLE_CHANNEL_SCAN, 0) == OK;
}

}  // namespace

int main(int argc, char** argv)
{
    const int nSeconds = argc > 1 ? std::atoi(argv[1]) : 600;
    const std::string strMode = argc > 2 ? argv[2] : "eventcallback";
    const int nBoards = argc > 3 ? std::atoi(argv[3]) : 16;
    const bool bEvent = strMode.rfind("event", 0) == 0;
    const bool bCallback = strMode.find("callback") != std::string::npos;

    for (int i = 0; i < nBoards; ++i) {
        g_vBoards.push_back(std::make_unique<SBoard>());
        SBoard& b = *g_vBoards.back();
        b.bReconnects = i % 4 == 0;
        b.sim.SetSignal(0, sim::SSignal::Ramp(0, 1));
        if (!b.sim.Start("127.0.0.1", 0)) {
            std::fprintf(stderr, "simulator: %s\n", b.sim.StartError().c_str());
            return 2;
        }
        Pub_PtrTransfer(&b.volts, &b.obj);
        if (bEvent) Pub_NetworkEventThread(&b.obj);
        if (bCallback)
            Pub_SetCallBackFunc(&b.obj, OnScanData);
        else
            Pub_NoCallback(&b.obj);
        if (!StartScan(b)) {
            std::fprintf(stderr, "board %d did not start\n", i);
            return 2;
        }
    }

    pollfd pfd{ravix_message_fd(), POLLIN, 0};
    auto deliver = [&] {
        ::poll(&pfd, 1, 10);
        if (bCallback) {
            ravix_pump_messages();
            return;
        }
        for (auto& p : g_vBoards) {
            uint32_t n = MAX_DATA_POINTS;
            while (Pub_ReadScanData(&p->obj, &n)) Take(*p);
        }
    };
    const auto tStart = std::chrono::steady_clock::now();
    auto tNextReconnect = tStart + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() - tStart < std::chrono::seconds(nSeconds)) {
        deliver();
        if (std::chrono::steady_clock::now() < tNextReconnect) continue;
        tNextReconnect += std::chrono::seconds(3);
        // Pull the cable on every fourth board: no stop, just a closed link.
        for (auto& p : g_vBoards) {
            if (!p->bReconnects) continue;
            Pub_CloseConnection(&p->obj);
            p->sim.WaitForDisconnect(2000);
            p->sim.Stop();
            p->sim.Start("127.0.0.1", p->sim.Port());
            if (StartScan(*p)) ++p->ulReconnects;
        }
    }

    int nFailed = 0;
    for (std::size_t i = 0; i < g_vBoards.size(); ++i) {
        SBoard& b = *g_vBoards[i];
        if (!b.bReconnects) {
            while (Pub_EndScan(&b.obj) == PENDING) deliver();
        }
        for (int k = 0; k < 10; ++k) deliver();
        const bool bOk = b.bReconnects || (b.ullLost == 0 && b.obj.bChkSumError == 0);
        if (!bOk) ++nFailed;
        std::printf("board %2zu %-11s points %10llu lost %llu checksum %d reconnects %u\n", i,
                    b.bReconnects ? "reconnects" : "stays", static_cast<unsigned long long>(b.ullPoints),
                    static_cast<unsigned long long>(b.ullLost), b.obj.bChkSumError, b.ulReconnects);
    }
    Pub_Exit();
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("mode %s, %d s, %d boards: %s; max resident %ld KiB\n", strMode.c_str(), nSeconds, nBoards,
                nFailed ? "POINTS LOST" : "no point lost on the boards that stayed", ru.ru_maxrss);
    g_vBoards.clear();
    return nFailed ? 1 : 0;
}
