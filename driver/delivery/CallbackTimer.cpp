#include "delivery/CallbackTimer.h"

#include "base/Trace.h"
#include "delivery/EventThread.h"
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
constexpr const char* SINK_NAME = "Socket Notification Sink";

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

std::unique_ptr<plat::CMessageSink> g_pSink;
// For posting from the event thread, which cannot know whether the sink
// still exists: a destroyed sink's identifier finds nothing.
std::atomic<uint64_t> g_ullSinkId{0};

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
        if (pBoard->SingleThreadCallback()) bAnyScan = true;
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

void OnSinkMessage(unsigned uMsg, uintptr_t wParam, intptr_t)
{
    if (uMsg != WM_SCAN_NOTIFY || wParam >= MAX_BOARDS) return;
    CRavixSocket* pBoard = BoardAt(static_cast<uint32_t>(wParam));
    if (!pBoard || !pBoard->OnCallbackMessage()) return;
    // No driver lock is held here: the callback may call any export.
    if (void (*pfnCallback)() = pBoard->m_pfnCallback) pfnCallback();
}

}  // namespace

void StartCallbackDelivery(bool bEventThreadBoard)
{
    if (bEventThreadBoard && EventThreadModeOn()) {
        if (g_pSink) return;
        g_pSink = std::make_unique<plat::CMessageSink>(OnSinkMessage);
        g_ullSinkId.store(g_pSink->Id(), std::memory_order_release);
        g_pNotificationSink.store(g_pSink.get(), std::memory_order_release);
        TraceLevel(2, "%s created", SINK_NAME);
        return;
    }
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

void StopDeliveryTimerAndSink()
{
    if (g_bTimerOn.exchange(false) && g_TimerOwner.load() == std::this_thread::get_id()) {
        if (g_bTimerArmed) plat::MessageQueue::KillTimer(DELIVERY_TIMER_ID);
        g_bTimerArmed = false;
    }
    g_ullTimerSinkId.store(0, std::memory_order_release);
    g_pTimerSink.reset();
    if (g_pSink) {
        g_pNotificationSink.store(nullptr, std::memory_order_release);
        g_ullSinkId.store(0, std::memory_order_release);
        g_pSink.reset();
    }
}

bool PostScanNotification(uint32_t ulBoardIndex)
{
    const uint64_t ullSinkId = g_ullSinkId.load(std::memory_order_acquire);
    return ullSinkId != 0 && plat::CMessageSink::PostTo(ullSinkId, WM_SCAN_NOTIFY, ulBoardIndex, 0);
}

std::size_t PostScanNotifications(const uintptr_t* pwBoardIndices, std::size_t n)
{
    const uint64_t ullSinkId = g_ullSinkId.load(std::memory_order_acquire);
    return ullSinkId == 0 ? 0 : plat::CMessageSink::PostManyTo(ullSinkId, WM_SCAN_NOTIFY, pwBoardIndices, n, 0);
}
