// A full rack: 64 simulated boards scanning 1000 conversions per second
// each, for a minute, in one delivery mode per test. Every point must reach
// the application once, in order, with no checksum error. The processor time
// of the driver's side (the application thread that decodes, plus the
// driver's reading threads) is recorded with the result.
#include "ravix/message_loop.h"
#include "ravix/ravix.h"
#include "sim/SimBoard.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int BOARDS = 64;
constexpr double RATE = 1000.0;

enum class EMode { Timer, Callback, EventThreadTimer, EventThreadCallback };

struct SBoardRun {
    SSCAN_OBJ obj{};
    alignas(8) SSCAN_VOLTS_BUFF volts{};
    sim::CSimBoard sim;
    uint32_t ulNext = 0;      // the ramp count the next point must carry
    uint64_t ullPoints = 0;
    bool bInOrder = true;
};

std::vector<std::unique_ptr<SBoardRun>> g_vRuns;

void TakeDelivery(SBoardRun& r)
{
    for (uint32_t i = 0; i < r.obj.ulRecvDataPoints; ++i) {
        if (static_cast<uint32_t>(r.obj.lRawCounts[i]) != (r.ulNext & 0xFFFFFF)) r.bInOrder = false;
        ++r.ulNext;
    }
    r.ullPoints += r.obj.ulRecvDataPoints;
}

// The application's callback: find the boards with new data.
void OnScanData()
{
    for (auto& p : g_vRuns)
        if (p->obj.bNewData) {
            TakeDelivery(*p);
            p->obj.bNewData = 0;
        }
}

int LoadSeconds()
{
    const char* psz = std::getenv("RAVIX_LOAD_SECONDS");
    return psz ? std::max(5, std::atoi(psz)) : 60;
}

double ThreadCpuSeconds(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

const char* ModeName(EMode e)
{
    switch (e) {
    case EMode::Timer: return "Timer";
    case EMode::Callback: return "Callback";
    case EMode::EventThreadTimer: return "EventThreadTimer";
    default: return "EventThreadCallback";
    }
}

void PrintTo(EMode e, std::ostream* pOut) { *pOut << ModeName(e); }

class RackLoad : public ::testing::TestWithParam<EMode> {
protected:
    void TearDown() override
    {
        Pub_Exit();
        g_vRuns.clear();
    }
};

TEST_P(RackLoad, EveryPointOnceInOrderForAMinute)
{
    const EMode eMode = GetParam();
    const bool bCallback = eMode == EMode::Callback || eMode == EMode::EventThreadCallback;
    for (int i = 0; i < BOARDS; ++i) {
        g_vRuns.push_back(std::make_unique<SBoardRun>());
        SBoardRun& r = *g_vRuns.back();
        r.sim.SetSignal(0, sim::SSignal::Ramp(0, 1));
        ASSERT_TRUE(r.sim.Start("127.0.0.1", 0)) << r.sim.StartError();
        ASSERT_TRUE(Pub_PtrTransfer(&r.volts, &r.obj));
        if (eMode == EMode::EventThreadTimer || eMode == EMode::EventThreadCallback) {
            ASSERT_TRUE(Pub_NetworkEventThread(&r.obj));
        }
        if (bCallback) {
            ASSERT_TRUE(Pub_SetCallBackFunc(&r.obj, OnScanData));
        } else {
            ASSERT_TRUE(Pub_NoCallback(&r.obj));
        }
    }
    for (auto& p : g_vRuns) {
        ASSERT_TRUE(Pub_OpenConnection(&p->obj, "127.0.0.1", p->sim.Port()));
        double fRate = RATE;
        ASSERT_EQ(Pub_SetRate(&p->obj, &fRate), OK);
        Pub_ResetScanDataObj(&p->obj, SINGLE_CHANNEL_SCAN, 0, 1, RATE);
    }
    for (auto& p : g_vRuns) ASSERT_EQ(Pub_StartScan(&p->obj, SINGLE_CHANNEL_SCAN, 0), OK);

    const double fCpuStart = ThreadCpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(LoadSeconds());
    pollfd pfd{ravix_message_fd(), POLLIN, 0};
    // The application's loop: its 10 ms data poll, or its message pump.
    auto deliver = [&] {
        if (bCallback) {
            ::poll(&pfd, 1, 10);
            ravix_pump_messages();
            return;
        }
        ::poll(nullptr, 0, 10);
        for (auto& p : g_vRuns) {
            uint32_t n = MAX_DATA_POINTS;
            while (Pub_ReadScanData(&p->obj, &n)) TakeDelivery(*p);
        }
    };
    while (std::chrono::steady_clock::now() < tEnd) deliver();
    const double fAppCpu = ThreadCpuSeconds(CLOCK_THREAD_CPUTIME_ID) - fCpuStart;

    // Stop every board, then wait for their stop tokens together.
    std::vector<bool> vStopped(BOARDS, false);
    for (int nLeft = BOARDS; nLeft > 0; deliver()) {
        for (int i = 0; i < BOARDS; ++i) {
            if (vStopped[i]) continue;
            const int nResult = Pub_EndScan(&g_vRuns[i]->obj);
            if (nResult == PENDING) continue;
            EXPECT_EQ(nResult, OK) << "board " << i;
            vStopped[i] = true;
            --nLeft;
        }
    }
    for (int i = 0; i < 20; ++i) deliver();  // what was still held after the stops

    uint64_t ullTotal = 0;
    for (int i = 0; i < BOARDS; ++i) {
        const SBoardRun& r = *g_vRuns[i];
        EXPECT_TRUE(r.bInOrder) << "board " << i << ": a point was lost or repeated";
        EXPECT_EQ(r.obj.bChkSumError, 0) << "board " << i;
        EXPECT_EQ(r.obj.bBufferOverflow, 0) << "board " << i;
        // The stopped board's last points all arrived.
        EXPECT_EQ(r.ullPoints, r.sim.PointsStreamed()) << "board " << i;
        EXPECT_GT(r.ullPoints, static_cast<uint64_t>(0.9 * RATE * LoadSeconds())) << "board " << i;
        ullTotal += r.ullPoints;
    }
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    const double fProcessCpu = ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec +
                               ru.ru_stime.tv_usec / 1e6;
    RecordProperty("mode", ModeName(eMode));
    RecordProperty("points", std::to_string(ullTotal));
    RecordProperty("application_thread_cpu_s", std::to_string(fAppCpu));
    RecordProperty("process_cpu_s_with_simulator", std::to_string(fProcessCpu));
    std::printf("%s: %llu points, application thread %.2f s CPU (%.0f ns/point), process with simulator %.2f s\n",
                ModeName(eMode), static_cast<unsigned long long>(ullTotal), fAppCpu, fAppCpu * 1e9 / ullTotal,
                fProcessCpu);
}

INSTANTIATE_TEST_SUITE_P(Modes, RackLoad,
                         ::testing::Values(EMode::Timer, EMode::Callback, EMode::EventThreadTimer,
                                           EMode::EventThreadCallback),
                         [](const ::testing::TestParamInfo<EMode>& param) { return ModeName(param.param); });

}  // namespace
