// The per-thread message queue that stands in for window messages: thread
// timers, message sinks (hidden windows), posting, peeking with a filter,
// dispatching, a pump and a quit request. Each thread's queue is created on
// first use; its C interface is include/ravix/message_loop.h.
#pragma once

#include "PlatformApi.h"

#include <cstdint>
#include <functional>

namespace plat {

enum : unsigned {
    MSG_QUIT = 0x0012,
    MSG_TIMER = 0x0113,
    MSG_USER = 0x0400
};

class CMessageSink;

struct SMessage {
    CMessageSink* pSink;  // null for thread messages (timer, quit)
    unsigned uMsg;
    uintptr_t wParam;     // timer identifier for MSG_TIMER
    intptr_t lParam;
};

// A handler owned by the thread that created it; any thread may post to it,
// the owner's pump runs the handler. Destroying the sink drops its queued
// messages.
class PLATFORM_API CMessageSink {
public:
    using Handler = std::function<void(unsigned uMsg, uintptr_t wParam, intptr_t lParam)>;
    explicit CMessageSink(Handler fnHandler);
    ~CMessageSink();
    CMessageSink(const CMessageSink&) = delete;
    CMessageSink& operator=(const CMessageSink&) = delete;

    bool Post(unsigned uMsg, uintptr_t wParam, intptr_t lParam);  // from any thread
    void Handle(unsigned uMsg, uintptr_t wParam, intptr_t lParam) { m_fnHandler(uMsg, wParam, lParam); }

private:
    friend class CThreadQueue;
    Handler m_fnHandler;
    void* m_pQueue;  // the owning thread's queue
};

using TimerProc = void (*)(unsigned uTimerId);

// Operations on the calling thread's queue.
namespace MessageQueue {
// Starts or restarts a timer of the calling thread; a due timer fires once per
// pump however late. Returns the identifier, 0 on failure.
PLATFORM_API unsigned SetTimer(unsigned uTimerId, unsigned uPeriodMs, TimerProc pfnProc);
PLATFORM_API bool KillTimer(unsigned uTimerId);
// Looks for the oldest message matching the filter (pSink null = any sink and
// thread messages; uMsgMin = uMsgMax = 0 = any message). Due timers and a quit
// request count as messages. With bRemove the message leaves the queue.
PLATFORM_API bool PeekMessage(SMessage* pMsg, CMessageSink* pFilterSink, unsigned uMsgMin, unsigned uMsgMax,
                              bool bRemove);
// Runs a message: a sink's handler, or a timer's procedure.
PLATFORM_API void DispatchMessage(const SMessage& msg);
// Dispatches everything due now; returns how many were dispatched.
PLATFORM_API int Pump();
PLATFORM_API void PostQuitMessage(int nExitCode);
// Runs the calling thread's idle hook once; false when it has none.
PLATFORM_API bool RunIdle();
// The descriptor of ravix_message_fd().
PLATFORM_API int Fd();
}  // namespace MessageQueue

}  // namespace plat
