#include "delivery/PollThread.h"

#include "base/Trace.h"
#include "delivery/BoardDeliveries.h"
#include "delivery/ThreadPriority.h"
#include "link/BoardTable.h"
#include "link/CRavixSocket.h"
#include "platform/Event.h"
#include "platform/Thread.h"
#include "platform/TimedMutex.h"

#include <atomic>

namespace {

constexpr int POLL_IDLE_MS = 80;
constexpr int POLL_LOCK_TIMEOUT_MS = 500;

plat::CTimedMutex g_PollLock;
// Ends the thread's sleep at once for a scan start or the thread's stop;
// outlives the thread.
plat::CEvent g_PollWake;
plat::CThread g_PollThread;
std::atomic<bool> g_bPollThreadRunning{false};
std::atomic<plat::EThreadPriority> g_ePollPriority{plat::EThreadPriority::Idle};

void PollThreadBody()
{
    TraceWrite("THREAD CREATED");
    for (;;) {
        // Reset before the pass looks at the boards: a start or a stop
        // request after this sets the event again, and the wait below
        // returns at once.
        g_PollWake.Reset();
        if (!g_bPollThreadRunning.load(std::memory_order_acquire) || g_PollThread.StopRequested()) break;
        bool bAnyPacket = false;
        bool bAnyScan = false;
        const uint32_t ulCount = BoardCount();
        for (uint32_t i = 0; i < ulCount; ++i) {
            CRavixSocket* pBoard = BoardAt(i);
            if (!pBoard || pBoard->m_bCallbackMode || pBoard->m_bEventThreadMode) continue;
            bool bScanning = false;
            if (Deliveries(*pBoard).Polled().PollReadPacket(&bScanning) == 1) bAnyPacket = true;
            bAnyScan = bAnyScan || bScanning;
        }
        // Nothing to read on any board: sleep until a scan starts.
        if (!bAnyScan) {
            g_PollWake.Wait(-1);
        } else if (!bAnyPacket) {
            g_PollWake.Wait(POLL_IDLE_MS);
        }
    }
}

}  // namespace

bool StartPollThreadOnce()
{
    if (!g_PollLock.Lock(POLL_LOCK_TIMEOUT_MS)) {
        TraceWrite("FAILED TO ACQUIRE POLL MUTEX");
        return false;
    }
    if (!g_bPollThreadRunning.load()) {
        g_PollWake.Reset();
        g_bPollThreadRunning = true;
        g_PollThread.Start(PollThreadBody, g_ePollPriority.load());
    }
    g_PollLock.Unlock();
    return true;
}

void WakePollThread()
{
    if (g_bPollThreadRunning.load()) g_PollWake.Set();
}

void StopPollThread()
{
    if (!g_bPollThreadRunning.exchange(false)) return;
    g_PollThread.RequestStop();
    g_PollWake.Set();
    g_PollThread.Join();
}

void SetPollThreadPriority(uint8_t bLevel)
{
    g_ePollPriority = PriorityOfLevel(bLevel, false);
    if (g_bPollThreadRunning.load()) g_PollThread.SetPriority(g_ePollPriority.load());
}

bool PollThreadRunning() { return g_bPollThreadRunning.load(); }
