#include "delivery/Timers.h"

#include "delivery/EventThread.h"
#include "delivery/MessagePump.h"
#include "interface/Registry.h"
#include "interface/Trace.h"
#include "link/CRavixSocket.h"
#include "scan/ScanFlags.h"

#include <cerrno>
#include <memory>
#include <thread>

namespace {

constexpr unsigned DELIVERY_TIMER_ID = 1;
constexpr unsigned DELIVERY_TIMER_MS = 50;
constexpr const char* SINK_NAME = "Socket Notification Sink";

// All of these belong to the application's thread that set the callbacks.
std::atomic<bool> g_bTimerOn{false};
std::thread::id g_TimerOwner;
std::unique_ptr<plat::CMessageSink> g_pSink;
// For posting from the event thread, which cannot know whether the sink
// still exists: a destroyed sink's identifier finds nothing.
std::atomic<uint64_t> g_ullSinkId{0};

void DeliveryTimerProc(unsigned uTimerId)
{
    if (!g_bTimerOn.load()) {
        plat::MessageQueue::KillTimer(uTimerId);
        return;
    }
    // The count is read anew each round: a callback may even end the driver.
    for (uint32_t i = 0; i < BoardCount(); ++i) {
        CRavixSocket* pBoard = BoardAt(i);
        if (!pBoard || !pBoard->m_bCallbackMode || pBoard->m_bEventThreadMode) continue;
        if (IsScanStopped(*pBoard->m_pScanObj)) continue;
        pBoard->SingleThreadCallback();
    }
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
    if (plat::MessageQueue::SetTimer(DELIVERY_TIMER_ID, DELIVERY_TIMER_MS, DeliveryTimerProc) == 0) {
        TraceLevel(0, "SetTimer() Failed.....error code %d", errno);
        return;
    }
    g_TimerOwner = std::this_thread::get_id();
    g_bTimerOn = true;
}

void StopDeliveryTimerAndSink()
{
    if (g_bTimerOn.exchange(false) && g_TimerOwner == std::this_thread::get_id())
        plat::MessageQueue::KillTimer(DELIVERY_TIMER_ID);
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
