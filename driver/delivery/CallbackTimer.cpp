#include "delivery/CallbackTimer.h"

#include "base/Trace.h"
#include "delivery/BoardDeliveries.h"
#include "link/BoardTable.h"
#include "link/CRavixSocket.h"
#include "link/MessagePump.h"
#include "scan/ScanFlags.h"

#include <cerrno>
#include <memory>
#include <thread>

namespace {

constexpr unsigned DELIVERY_TIMER_ID = 1;
constexpr unsigned DELIVERY_TIMER_MS = 50;
constexpr unsigned WM_ARM_TIMER = plat::MSG_USER + 2;  // to the timer's thread: a scan started elsewhere

// The timer's home: the application's thread that set the callbacks. The
// timer itself runs only while a "Callback" board has a scan to read.
std::atomic<bool> g_bTimerOn{false};
std::atomic<std::thread::id> g_TimerOwner;
std::atomic<bool> g_bTimerArmed{false};  // the home thread's queue holds the timer
// Counts the scan starts that asked for the timer, so that a firing which
// found no scan does not stop the timer a newer start has just asked for.
std::atomic<uint64_t> g_ullArmRequests{0};
// Carries a request from a scan started on another thread to the owner,
// which alone can set its timer.
std::unique_ptr<plat::CMessageSink> g_pTimerSink;
std::atomic<uint64_t> g_ullTimerSinkId{0};

void DeliveryTimerProc(unsigned uTimerId)
{
    // A timer left on a thread that is no longer the home ends itself.
    if (g_TimerOwner.load() != std::this_thread::get_id()) {
        plat::MessageQueue::KillTimer(uTimerId);
        return;
    }
    if (!g_bTimerOn.load()) {
        plat::MessageQueue::KillTimer(uTimerId);
        g_bTimerArmed = false;
        return;
    }
    const uint64_t ullRequests = g_ullArmRequests.load(std::memory_order_acquire);
    bool bAnyScan = false;
    // The count is read anew each round: a callback may even end the driver.
    for (uint32_t i = 0; i < BoardCount(); ++i) {
        CRavixSocket* pBoard = BoardAt(i);
        if (!pBoard || !pBoard->m_bCallbackMode || pBoard->m_bEventThreadMode) continue;
        if (IsScanStopped(*pBoard->m_pScanObj)) continue;
        if (Deliveries(*pBoard).Callback().SingleThreadCallback()) bAnyScan = true;
    }
    // No scan left to read: the timer stops until the next start.
    if (!bAnyScan && g_bTimerOn.load() && g_bTimerArmed &&
        g_ullArmRequests.load(std::memory_order_acquire) == ullRequests) {
        plat::MessageQueue::KillTimer(DELIVERY_TIMER_ID);
        g_bTimerArmed = false;
    }
}

void ArmOnOwner()
{
    if (g_bTimerArmed || !g_bTimerOn.load()) return;
    if (plat::MessageQueue::SetTimer(DELIVERY_TIMER_ID, DELIVERY_TIMER_MS, DeliveryTimerProc) == 0) {
        TraceLevel(0, "SetTimer() Failed.....error code %d", errno);
        return;
    }
    g_bTimerArmed = true;
}

void OnTimerSinkMessage(unsigned uMsg, uintptr_t, intptr_t)
{
    if (uMsg == WM_ARM_TIMER) ArmOnOwner();
}

}  // namespace

void StartCallbackTimer()
{
    if (g_bTimerOn.load()) return;
    g_pTimerSink = std::make_unique<plat::CMessageSink>(OnTimerSinkMessage);
    g_ullTimerSinkId.store(g_pTimerSink->Id(), std::memory_order_release);
    // A timer still armed on an earlier home (ended from another thread)
    // is not this thread's.
    if (g_TimerOwner.exchange(std::this_thread::get_id()) != std::this_thread::get_id()) g_bTimerArmed = false;
    g_bTimerOn.store(true, std::memory_order_release);
}

void ArmCallbackTimer()
{
    if (!g_bTimerOn.load(std::memory_order_acquire)) return;  // no callbacks set: nothing reads
    g_ullArmRequests.fetch_add(1, std::memory_order_acq_rel);
    if (g_TimerOwner.load() == std::this_thread::get_id()) {
        ArmOnOwner();
        return;
    }
    const uint64_t ullSinkId = g_ullTimerSinkId.load(std::memory_order_acquire);
    if (ullSinkId == 0 || !plat::CMessageSink::PostTo(ullSinkId, WM_ARM_TIMER, 0, 0))
        TraceLevel(0, "SetTimer() Failed: the thread of the callbacks takes no messages, code %d", errno);
}

void StopCallbackTimer()
{
    if (g_bTimerOn.exchange(false) && g_TimerOwner.load() == std::this_thread::get_id()) {
        if (g_bTimerArmed) plat::MessageQueue::KillTimer(DELIVERY_TIMER_ID);
        g_bTimerArmed = false;
    }
    g_ullTimerSinkId.store(0, std::memory_order_release);
    g_pTimerSink.reset();
}
