#include "delivery/NotificationSink.h"

#include "base/Trace.h"
#include "link/MessagePump.h"
#include "ravix/ravix.h"

#include <atomic>
#include <memory>

namespace {

constexpr const char* SINK_NAME = "Socket Notification Sink";

// Created and destroyed on the application's thread; the handler is set
// before the sink exists and read only by the sink's own messages.
std::unique_ptr<plat::CMessageSink> g_pSink;
void (*g_pfnOnNotify)(uint32_t) = nullptr;
// For posting from the event thread, which cannot know whether the sink
// still exists: a destroyed sink's identifier finds nothing.
std::atomic<uint64_t> g_ullSinkId{0};

void OnSinkMessage(unsigned uMsg, uintptr_t wParam, intptr_t)
{
    if (uMsg != WM_SCAN_NOTIFY || wParam >= MAX_BOARDS || !g_pfnOnNotify) return;
    g_pfnOnNotify(static_cast<uint32_t>(wParam));
}

}  // namespace

void StartNotificationSink(void (*pfnOnNotify)(uint32_t ulBoardIndex))
{
    if (g_pSink) return;
    g_pfnOnNotify = pfnOnNotify;
    g_pSink = std::make_unique<plat::CMessageSink>(OnSinkMessage);
    g_ullSinkId.store(g_pSink->Id(), std::memory_order_release);
    g_pNotificationSink.store(g_pSink.get(), std::memory_order_release);
    TraceLevel(2, "%s created", SINK_NAME);
}

void StopNotificationSink()
{
    if (!g_pSink) return;
    g_pNotificationSink.store(nullptr, std::memory_order_release);
    g_ullSinkId.store(0, std::memory_order_release);
    g_pSink.reset();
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
