#include "delivery/EventThread.h"

#include "base/Trace.h"
#include "delivery/BoardDeliveries.h"
#include "delivery/ThreadPriority.h"
#include "delivery/NotificationSink.h"
#include "delivery/WaitSet.h"
#include "link/BoardTable.h"
#include "link/CRavixSocket.h"
#include "platform/Clock.h"
#include "platform/Event.h"
#include "platform/Thread.h"
#include "platform/TimedMutex.h"
#include "scan/ScanFlags.h"

#include <atomic>
#include <cerrno>
#include <pthread.h>
#include <sys/epoll.h>
#include <unistd.h>

namespace {

constexpr int NETWORK_EVENT_LOCK_MS = 500;
constexpr int WAIT_LIST_LOCK_MS = 200;
constexpr int ACK_WAIT_MS = 500;
constexpr int THREAD_WAIT_MS = 2000;  // then the stop tokens are looked for
constexpr int FAILED_WAIT_PAUSE_MS = 10;
constexpr const char* EVENT_THREAD_NAME = "ravix-event";

// One listed board as the thread sees it; written by the thread only.
struct SListed {
    CRavixSocket* pBoard = nullptr;
    uint32_t ulIndex = 0;
    int hSocket = -1;
    int hNotFull = -1;
    bool bGone = false;
    bool bSocketWaited = false;   // registered in the wait set
    bool bNotFullWaited = false;
    // Only these two states need a look at a board that did not wake the
    // thread: a lone stop token waiting out its quiet time, and a full
    // ring, whose room may come without the not-full event.
    bool bTokenHeld = false;
    bool bFull = false;
    char szIP[IP_TEXT_SIZE] = {};
};

class CNetworkEventThread {
public:
    ~CNetworkEventThread() { Stop(); }

    bool Enable();
    bool ModeOn() const { return m_bModeOn.load(std::memory_order_acquire); }
    bool ChangeEventsToWait();
    void Stop();
    void SetPriority(plat::EThreadPriority ePriority)
    {
        m_ePriority = ePriority;
        if (m_bRunning.load()) m_Thread.SetPriority(ePriority);
    }
    void SetAnswerDelay(uint32_t ulMs) { m_ulAnswerDelayMs = ulMs; }

private:
    void Start();
    void Body();
    bool WhichSocketsEventsGotSignalled(const epoll_event* pEvents, int nEvents, uint32_t dwNow,
                                        SWakeReads* pReads);
    void SweepListedBoards(uint32_t dwNow);
    void HoldOff(uint32_t dwWokeAt);
    void RebuildWaitList();
    void VisitBoard(SListed& e, bool bSocketReady, bool bNotFullReady, bool bEveryCheck, uint32_t dwNow,
                    SWakeReads* pReads);
    void ReadBoard(SListed& e, int nSlot, bool bResume, uint32_t dwNow, SWakeReads* pReads);
    void PostQueuedNotifications();
    void SyncWaits(SListed& e, int nSlot);
    bool Wait(int hFd, uint64_t ullTag, bool bOn);

    plat::CTimedMutex m_NetworkEventLock;  // guards the start
    std::atomic<bool> m_bModeOn{false};
    std::atomic<bool> m_bRunning{false};
    std::atomic<bool> m_bStop{false};
    std::atomic<plat::EThreadPriority> m_ePriority{plat::EThreadPriority::Highest};
    std::atomic<uint32_t> m_ulAnswerDelayMs{0};

    // The handshake. The events wake; the counters order what each side
    // wrote before them (and tell a late answer from the awaited one).
    plat::CEvent m_ChangeWaitEvents;
    plat::CEvent m_AckChangeWait;
    plat::CTimedMutex m_WaitListMutex;
    std::atomic<uint64_t> m_ullRequested{0};
    std::atomic<uint64_t> m_ullAnswered{0};
    std::atomic<bool> m_bListComplete{true};

    // The thread's own: the wait set and the listed boards, in registry order.
    int m_hWaitSet = -1;
    SListed m_Listed[MAX_LISTED_BOARDS];
    int m_nListed = 0;
    // The notifications of one wake-up, posted together at its end so that
    // one wake-up of the application serves every board that has data.
    uintptr_t m_awPostBoards[MAX_LISTED_BOARDS] = {};
    int m_anPostSlots[MAX_LISTED_BOARDS] = {};
    int m_nPosts = 0;

    plat::CThread m_Thread;  // last: joined before the events it waits on go
};

// Wait-set tags: the change event, or a board's slot and which descriptor.
constexpr uint64_t TAG_CHANGE = ~uint64_t(0);
constexpr uint64_t SocketTag(int nSlot) { return static_cast<uint64_t>(nSlot) << 1; }
constexpr uint64_t NotFullTag(int nSlot) { return SocketTag(nSlot) | 1; }

CNetworkEventThread& EventThread()
{
    static CNetworkEventThread g_Thread;
    return g_Thread;
}

bool CNetworkEventThread::Enable()
{
    if (!m_NetworkEventLock.Lock(NETWORK_EVENT_LOCK_MS)) {
        TraceLevel(1, "FAILED TO ACQUIRE NETWORK EVENT MUTEX");
        return false;
    }
    if (!m_bModeOn.load()) {
        m_bModeOn.store(true, std::memory_order_release);
        Start();
    }
    m_NetworkEventLock.Unlock();
    return true;
}

void CNetworkEventThread::Start()
{
    m_nListed = 0;
    // The objects exist from construction; a failed one is reported here,
    // and the start goes on as it would with any other creation failure.
    if (!m_ChangeWaitEvents.IsValid()) TraceLevel(0, "FAILED TO CREATE ChangeWaitEvents %d", errno);
    if (!m_AckChangeWait.IsValid()) TraceLevel(0, "FAILED TO CREATE AckChangeWait %d", errno);
    m_ChangeWaitEvents.Reset();
    m_AckChangeWait.Reset();
    m_bListComplete = true;
    m_bStop = false;
    m_bRunning = true;
    if (!m_Thread.Start([this] { Body(); }, m_ePriority.load())) {
        m_bRunning = false;
        TraceLevel(1, "StartEventThread(): thread not created, code = %d", errno);
    }
}

void CNetworkEventThread::Stop()
{
    if (!m_bModeOn.load()) return;
    m_bStop = true;
    m_Thread.RequestStop();
    m_ChangeWaitEvents.Set();
    m_Thread.Join();
    m_bRunning = false;
    m_ChangeWaitEvents.Reset();
    m_AckChangeWait.Reset();
    m_bModeOn = false;
}

bool CNetworkEventThread::ChangeEventsToWait()
{
    if (!m_bRunning.load()) return false;
    if (!m_WaitListMutex.Lock(WAIT_LIST_LOCK_MS)) {
        TraceLevel(0, "Thread_ChangeEventsToWait():WaitForSingleObject == WAIT_TIMEOUT. Error code =%d", errno);
        return false;
    }
    const auto fnRelease = [this] {
        if (!m_WaitListMutex.Unlock())
            TraceLevel(0, "Thread_ChangeEventsToWait():ReleaseMutex, Failed.Error code = %d", errno);
    };
    const uint64_t ullMine = m_ullRequested.fetch_add(1, std::memory_order_acq_rel) + 1;
    if (!m_ChangeWaitEvents.Set()) {
        TraceLevel(0, "Thread_ChangeEventsToWait():SetEvent, Failed.Error code =%d", errno);
        fnRelease();
        return false;
    }
    const uint32_t dwDeadline = plat::TickCount() + ACK_WAIT_MS;
    for (;;) {
        const int32_t lLeft = static_cast<int32_t>(dwDeadline - plat::TickCount());
        if (lLeft <= 0 || !m_AckChangeWait.Wait(lLeft)) {
            TraceLevel(0, "Thread_ChangeEventsToWait():Thread signalled didn't wake up !");
            fnRelease();
            return false;
        }
        if (!m_AckChangeWait.Reset())
            TraceLevel(0, "Thread_ChangeEventsToWait():ResetEvent Failed.Error code - %d", errno);
        // An answer to an earlier request that had given up: wait on.
        if (m_ullAnswered.load(std::memory_order_acquire) >= ullMine) break;
    }
    const bool bComplete = m_bListComplete.load(std::memory_order_acquire);
    fnRelease();
    return bComplete;
}

// The wait is an epoll set, changed only where a board's state changes:
// a wake costs the same for one listed board as for sixty-four, and only
// the boards that woke it are looked at.
void CNetworkEventThread::Body()
{
    pthread_setname_np(pthread_self(), EVENT_THREAD_NAME);
    m_hWaitSet = epoll_create1(EPOLL_CLOEXEC);
    if (m_hWaitSet < 0 || !Wait(m_ChangeWaitEvents.Fd(), TAG_CHANGE, true)) {
        // Without a wait there is no thread: list changes fail at once.
        TraceLevel(1, "Event thread: FAILED TO CREATE its wait, code = %d", errno);
        m_bRunning = false;
        if (m_hWaitSet >= 0) close(m_hWaitSet);
        m_hWaitSet = -1;
        return;
    }
    epoll_event events[plat::WAIT_MAX_OBJECTS];
    for (;;) {
        // With no board listed there is no stop token to look for: only a
        // list change can come.
        const int nTimeout = m_nListed > 0 ? THREAD_WAIT_MS : -1;
        const int nReady = epoll_wait(m_hWaitSet, events, plat::WAIT_MAX_OBJECTS, nTimeout);
        const uint32_t dwNow = plat::TickCount();  // one clock read serves the whole wake-up
        if (nReady < 0) {
            if (errno == EINTR) continue;
            TraceLevel(1, "Event thread: wait failed, code = %d", errno);
            m_ChangeWaitEvents.Wait(FAILED_WAIT_PAUSE_MS);  // never a spin
        }
        if (nReady <= 0) {
            if (m_bStop.load()) break;
            SweepListedBoards(dwNow);
            continue;
        }
        SWakeReads reads;
        if (!WhichSocketsEventsGotSignalled(events, nReady, dwNow, &reads)) break;
        if (reads.HoldsOff()) HoldOff(dwNow);
    }
    close(m_hWaitSet);
    m_hWaitSet = -1;
}

// The time-out: every listed board is looked at, its stop token included.
void CNetworkEventThread::SweepListedBoards(uint32_t dwNow)
{
    SWakeReads reads;
    for (int i = 0; i < m_nListed; ++i) {
        VisitBoard(m_Listed[i], false, false, true, dwNow, &reads);
        SyncWaits(m_Listed[i], i);
    }
    PostQueuedNotifications();
}

// Lets the boards' next packets gather; a list change (or the stop) ends
// the pause at once and is answered by the next wait.
void CNetworkEventThread::HoldOff(uint32_t dwWokeAt)
{
    const int32_t lLeft = static_cast<int32_t>(HOLD_OFF_MS) - static_cast<int32_t>(plat::TickCount() - dwWokeAt);
    if (lLeft > 0) m_ChangeWaitEvents.Wait(lLeft);
}

bool CNetworkEventThread::WhichSocketsEventsGotSignalled(const epoll_event* pEvents, int nEvents, uint32_t dwNow,
                                                         SWakeReads* pReads)
{
    // What woke, per listed board; the change event comes first of all.
    bool abSocket[MAX_LISTED_BOARDS] = {};
    bool abNotFull[MAX_LISTED_BOARDS] = {};
    bool bChange = false;
    for (int k = 0; k < nEvents; ++k) {
        const uint64_t ullTag = pEvents[k].data.u64;
        if (ullTag == TAG_CHANGE) {
            bChange = true;
            continue;
        }
        const int nSlot = static_cast<int>(ullTag >> 1);
        if (nSlot >= m_nListed) continue;
        (ullTag & 1 ? abNotFull : abSocket)[nSlot] = true;
    }
    if (bChange) {
        if (m_bStop.load() || m_Thread.StopRequested()) {
            TraceLevel(1, "Thread STOP Signal");
            return false;
        }
        // Reset before the request is read: one that comes during the
        // rebuild sets the event again and is answered on the next round.
        if (!m_ChangeWaitEvents.Reset())
            TraceLevel(0, "WhichSocketsEventsGotSignalled():ResetEvent FAILED.Error code = %d", errno);
        const uint64_t ullAsked = m_ullRequested.load(std::memory_order_acquire);
        if (const uint32_t ulDelay = m_ulAnswerDelayMs.load()) plat::SleepMs(ulDelay);
        RebuildWaitList();
        m_ullAnswered.store(ullAsked, std::memory_order_release);
        if (!m_AckChangeWait.Set())
            TraceLevel(0, "WhichSocketsEventsGotSignalled():SetEvent FAILED.Error code = %d", errno);
        // The ready flags belong to the old list; a socket still readable
        // wakes the next wait at once.
        return true;
    }
    for (int i = 0; i < m_nListed; ++i) {
        SListed& e = m_Listed[i];
        if (!abSocket[i] && !abNotFull[i] && !e.bTokenHeld && !e.bFull) continue;
        VisitBoard(e, abSocket[i], abNotFull[i], false, dwNow, pReads);
        SyncWaits(e, i);
    }
    PostQueuedNotifications();
    return true;
}

void CNetworkEventThread::VisitBoard(SListed& e, bool bSocketReady, bool bNotFullReady, bool bEveryCheck,
                                     uint32_t dwNow, SWakeReads* pReads)
{
    if (e.bGone) return;
    CRavixSocket& board = *e.pBoard;
    const int nSlot = static_cast<int>(&e - m_Listed);
    if (bSocketReady) ReadBoard(e, nSlot, false, dwNow, pReads);
    if (e.bGone) return;
    if (bNotFullReady) {
        ReadBoard(e, nSlot, true, dwNow, pReads);
    } else if (board.m_Scan.IsBufferFull() && board.m_Scan.Ring().SpaceAvailable() > 0) {
        // Room came without the event: a consumer that emptied the ring
        // just before the flag was set saw no flag. Resume now.
        ReadBoard(e, nSlot, true, dwNow, pReads);
    }
    if (e.bGone) return;
    // The token test can only pass for a board whose reader holds a lone
    // token, which its reads report.
    if (bEveryCheck || e.bTokenHeld) Deliveries(board).EventThread().CheckStopToken(dwNow, &e.bTokenHeld);
    e.bFull = board.m_Scan.IsBufferFull();
}

void CNetworkEventThread::ReadBoard(SListed& e, int nSlot, bool bResume, uint32_t dwNow, SWakeReads* pReads)
{
    CRavixSocket& board = *e.pBoard;
    // The ring-full resume takes the data lock too, so that the buffer-full
    // flag and the notification flags change only under it.
    if (!board.m_hDataLock.Lock(DATA_LOCK_TIMEOUT_MS)) {
        TraceLevel(0, "[%s] FAILED TO ENTER CRITICAL SECTION FROM NETWORK THREAD", e.szIP);
        return;
    }
    CEventThreadDelivery::SEventRead read;
    Deliveries(board).EventThread().EventReadPoints(bResume, dwNow, &read);
    const bool bNotify = !read.bGone && (bResume || read.nResult == 1 || read.nResult == 2);
    // At most one a board: a marked board has a notification on its way.
    if (bNotify && m_nPosts < MAX_LISTED_BOARDS && Deliveries(board).Notified().MarkScanNotify()) {
        m_awPostBoards[m_nPosts] = e.ulIndex;
        m_anPostSlots[m_nPosts] = nSlot;
        ++m_nPosts;
    }
    if (!board.m_hDataLock.Unlock()) TraceLevel(0, "[%s] FAILED TO RELEASE CRITICAL SECTION FROM NETWORK THREAD", e.szIP);
    if (read.bGone) e.bGone = true;
    e.bTokenHeld = read.bTokenHeld;
    pReads->Add(read.ulBytes, read.ulSincePreviousMs, bResume || read.nResult == 2);
}

void CNetworkEventThread::PostQueuedNotifications()
{
    if (m_nPosts == 0) return;
    const std::size_t nPosted = PostScanNotifications(m_awPostBoards, static_cast<std::size_t>(m_nPosts));
    // No sink, or its queue is full: those boards' next reads try again.
    for (int i = static_cast<int>(nPosted); i < m_nPosts; ++i) {
        CRavixSocket& board = *m_Listed[m_anPostSlots[i]].pBoard;
        const bool bLocked = board.m_hDataLock.Lock(DATA_LOCK_TIMEOUT_MS);
        Deliveries(board).Notified().UndoScanNotify();
        if (bLocked) board.m_hDataLock.Unlock();
    }
    m_nPosts = 0;
}

// Registers or removes a board's descriptors as its state asks. A socket
// leaves the set (rather than being muted) so that a hung-up peer cannot
// keep reporting itself while the ring is full.
void CNetworkEventThread::SyncWaits(SListed& e, int nSlot)
{
    const SWaitSlot slot{e.bGone, e.pBoard->m_Scan.IsBufferFull(),
                         IsScanStopped(*e.pBoard->m_pScanObj)};
    const bool bSocket = SocketWaits(slot);
    if (bSocket != e.bSocketWaited) {
        e.bSocketWaited = bSocket;
        if (!Wait(e.hSocket, SocketTag(nSlot), bSocket) && bSocket) e.bGone = true;
    }
    const bool bNotFull = NotFullWaits(SWaitSlot{e.bGone, false, false});
    if (bNotFull != e.bNotFullWaited) {
        e.bNotFullWaited = bNotFull;
        if (!Wait(e.hNotFull, NotFullTag(nSlot), bNotFull) && bNotFull) e.bGone = true;
    }
    if (e.bGone && e.bSocketWaited) {
        e.bSocketWaited = false;
        Wait(e.hSocket, SocketTag(nSlot), false);
    }
}

bool CNetworkEventThread::Wait(int hFd, uint64_t ullTag, bool bOn)
{
    if (hFd < 0) return false;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = ullTag;
    // Removing a descriptor that was closed meanwhile fails harmlessly: a
    // closed descriptor has already left the set.
    return epoll_ctl(m_hWaitSet, bOn ? EPOLL_CTL_ADD : EPOLL_CTL_DEL, hFd, &ev) == 0;
}

void CNetworkEventThread::RebuildWaitList()
{
    for (int i = 0; i < m_nListed; ++i) {
        SListed& e = m_Listed[i];
        if (e.bSocketWaited) Wait(e.hSocket, SocketTag(i), false);
        if (e.bNotFullWaited) Wait(e.hNotFull, NotFullTag(i), false);
    }
    m_nListed = 0;
    bool bComplete = true;
    const uint32_t ulCount = BoardCount();
    for (uint32_t i = 0; i < ulCount; ++i) {
        CRavixSocket* pBoard = BoardAt(i);
        if (!pBoard || !pBoard->m_bEventThreadMode.load() || !Deliveries(*pBoard).EventThread().Listed()) continue;
        SListed e;
        if (!Deliveries(*pBoard).EventThread().WaitDescriptors(&e.hSocket, &e.hNotFull, e.szIP, sizeof e.szIP, &e.bTokenHeld)) continue;
        if (m_nListed >= MAX_LISTED_BOARDS) {
            bComplete = false;  // the platform's wait cannot take it: its start fails
            continue;
        }
        e.pBoard = pBoard;
        e.ulIndex = i;
        e.bFull = pBoard->m_Scan.IsBufferFull();
        m_Listed[m_nListed] = e;
        SyncWaits(m_Listed[m_nListed], m_nListed);
        ++m_nListed;
    }
    m_bListComplete.store(bComplete, std::memory_order_release);
}

}  // namespace

bool EventThreadModeOn() { return EventThread().ModeOn(); }

bool EnableEventThread() { return EventThread().Enable(); }

bool Thread_ChangeEventsToWait() { return EventThread().ChangeEventsToWait(); }

void StopEventThread() { EventThread().Stop(); }

void SetEventThreadPriority(uint8_t bLevel) { EventThread().SetPriority(PriorityOfLevel(bLevel, true)); }

void SetEventThreadAnswerDelayForTest(uint32_t ulMs) { EventThread().SetAnswerDelay(ulMs); }
