#include "link/MessagePump.h"

#include "base/Trace.h"
#include "link/BoardTable.h"
#include "link/CRavixSocket.h"
#include "platform/Clock.h"

#include <algorithm>
#include <poll.h>

std::atomic<plat::CMessageSink*> g_pNotificationSink{nullptr};

namespace {

constexpr int PUMP_SLICE_MS = 10;  // the host's idle processing runs at least this often

// Waits until the calling thread's queue has work or nMs pass.
void WaitForMessages(int nMs)
{
    pollfd pfd{plat::MessageQueue::Fd(), POLLIN, 0};
    if (pfd.fd < 0) {
        plat::SleepMs(static_cast<unsigned>(nMs));
        return;
    }
    ::poll(&pfd, 1, nMs);
}

int ElapsedMs(uint32_t dwStart) { return static_cast<int>(plat::TickCount() - dwStart); }

}  // namespace

bool RunMessagePump()
{
    TraceLevel(3, "Serving the application's messages for a second");
    plat::SMessage msg{};
    while (plat::MessageQueue::PeekMessage(&msg, nullptr, 0, 0, true)) {
        if (msg.uMsg == plat::MSG_QUIT) {
            plat::MessageQueue::PostQuitMessage(static_cast<int>(msg.wParam));
            return false;
        }
        plat::MessageQueue::DispatchMessage(msg);
    }
    plat::MessageQueue::RunIdle();
    return true;
}

void RunMessagePumpFor1s()
{
    const uint32_t dwStart = plat::TickCount();
    for (int nElapsed = 0; nElapsed < 1000; nElapsed = ElapsedMs(dwStart)) {
        if (!RunMessagePump()) {
            // A quit is pending for the host; sit out the rest of the second.
            plat::SleepMs(static_cast<unsigned>(1000 - nElapsed));
            return;
        }
        WaitForMessages(std::min(PUMP_SLICE_MS, 1000 - nElapsed));
    }
}

void PumpCallbackMsg()
{
    plat::CMessageSink* pSink = g_pNotificationSink.load(std::memory_order_acquire);
    if (!pSink) return;
    plat::SMessage msg{};
    if (!plat::MessageQueue::PeekMessage(&msg, pSink, WM_SCAN_NOTIFY, WM_SCAN_NOTIFY, true)) return;
    if (CRavixSocket* pBoard = BoardAt(static_cast<uint32_t>(msg.wParam))) {
        TraceLevel(1, "[%s] PUMPING CALLBACK MSG", pBoard->IP());
    }
    plat::MessageQueue::DispatchMessage(msg);
}

void PumpCallbackMsgsFor800ms()
{
    const uint32_t dwStart = plat::TickCount();
    if (dwStart > 0xFFFFFFFFu - 1600u) return;  // the tick wraps within the wait
    for (int nElapsed = 0; nElapsed < 800; nElapsed = ElapsedMs(dwStart)) {
        PumpCallbackMsg();
        plat::MessageQueue::RunIdle();
        // Other messages stay queued for the host, so the queue's descriptor
        // may stay readable: sleep the slice instead of waiting on it.
        plat::SleepMs(static_cast<unsigned>(std::min(PUMP_SLICE_MS, 800 - nElapsed)));
    }
}

void IdleWaitMs(int nMs)
{
    const uint32_t dwStart = plat::TickCount();
    for (int nElapsed = 0; nElapsed < nMs; nElapsed = ElapsedMs(dwStart)) {
        plat::MessageQueue::RunIdle();
        plat::SleepMs(static_cast<unsigned>(std::min(IDLE_SLICE_MS, nMs - nElapsed)));
    }
}
