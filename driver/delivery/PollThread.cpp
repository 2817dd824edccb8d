#include "delivery/PollThread.h"

#include "delivery/ThreadPriority.h"
#include "interface/Registry.h"
#include "interface/Trace.h"
#include "link/CRavixSocket.h"
#include "platform/Event.h"
#include "platform/Thread.h"
#include "platform/TimedMutex.h"

#include <atomic>

namespace {

constexpr int POLL_IDLE_MS = 80;
constexpr int POLL_LOCK_TIMEOUT_MS = 500;

plat::CTimedMutex g_PollLock;
plat::CEvent g_PollWake;  // ends the 80 ms sleep at once when the thread must stop; outlives the thread
plat::CThread g_PollThread;
std::atomic<bool> g_bPollThreadRunning{false};
std::atomic<plat::EThreadPriority> g_ePollPriority{plat::EThreadPriority::Idle};

void PollThreadBody()
{
    TraceWrite("THREAD CREATED");
    while (g_bPollThreadRunning.load(std::memory_order_acquire) && !g_PollThread.StopRequested()) {
        bool bAnyPacket = false;
        const uint32_t ulCount = BoardCount();
        for (uint32_t i = 0; i < ulCount; ++i) {
            CRavixSocket* pBoard = BoardAt(i);
            if (!pBoard || pBoard->m_bCallbackMode || pBoard->m_bEventThreadMode) continue;
            if (pBoard->PollReadPacket() == 1) bAnyPacket = true;
        }
        if (!bAnyPacket) g_PollWake.Wait(POLL_IDLE_MS);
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
