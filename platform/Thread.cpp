#include "platform/Thread.h"

#include <cerrno>
#include <sched.h>
#include <system_error>
#include <sys/resource.h>
#include <unistd.h>

namespace plat {

int NiceOf(EThreadPriority ePriority)
{
    switch (ePriority) {
    case EThreadPriority::Idle: return 19;
    case EThreadPriority::Lowest: return 10;
    case EThreadPriority::BelowNormal: return 5;
    case EThreadPriority::Normal: return 0;
    case EThreadPriority::AboveNormal: return -5;
    case EThreadPriority::Highest: return -10;
    }
    return 0;
}

bool ApplyThreadPriority(int lTid, EThreadPriority ePriority)
{
    if (lTid <= 0) return false;
    sched_param param{};
    param.sched_priority = 0;
    if (ePriority == EThreadPriority::Idle) {
        if (sched_setscheduler(lTid, SCHED_IDLE, &param) == 0) return true;
        // No SCHED_IDLE here: the weakest nice value is the next best thing.
        return setpriority(PRIO_PROCESS, static_cast<id_t>(lTid), NiceOf(ePriority)) == 0;
    }
    // Leaving SCHED_IDLE may be refused to an unprivileged process; then the
    // thread stays idle, which is the conservative outcome.
    const int nPolicy = sched_getscheduler(lTid);
    if (nPolicy == SCHED_IDLE && sched_setscheduler(lTid, SCHED_OTHER, &param) != 0) return false;
    // On Linux a nice value set for a thread id applies to that one thread.
    return setpriority(PRIO_PROCESS, static_cast<id_t>(lTid), NiceOf(ePriority)) == 0;
}

void SetCurrentThreadPriority(EThreadPriority ePriority) { ApplyThreadPriority(static_cast<int>(gettid()), ePriority); }

CThread::~CThread()
{
    RequestStop();
    Join();
}

bool CThread::Start(std::function<void()> fnBody, EThreadPriority ePriority)
{
    if (m_Thread.joinable() || !fnBody) return false;
    m_bStop.store(false, std::memory_order_release);
    m_ePriority.store(ePriority);
    try {
        m_Thread = std::thread([this, fnBody = std::move(fnBody)] { RunBody(fnBody); });
    } catch (const std::system_error&) {
        return false;  // no thread could be made (resource limits)
    }
    return true;
}

void CThread::RunBody(const std::function<void()>& fnBody)
{
    {
        std::lock_guard<std::mutex> lock(m_PriorityMutex);
        m_lTid.store(static_cast<int>(gettid()));
        ApplyThreadPriority(m_lTid.load(), m_ePriority.load());
    }
    // The id goes away with the thread, so SetPriority never touches a later
    // thread that the kernel gives the same id.
    struct SForgetTid {
        CThread* pThread;
        ~SForgetTid()
        {
            std::lock_guard<std::mutex> lock(pThread->m_PriorityMutex);
            pThread->m_lTid.store(0);
        }
    } forget{this};
    fnBody();
}

void CThread::SetPriority(EThreadPriority ePriority)
{
    std::lock_guard<std::mutex> lock(m_PriorityMutex);
    m_ePriority.store(ePriority);
    const int lTid = m_lTid.load();
    if (lTid != 0) ApplyThreadPriority(lTid, ePriority);
}

void CThread::Join()
{
    if (!m_Thread.joinable()) return;
    if (m_Thread.get_id() == std::this_thread::get_id()) {
        m_Thread.detach();
        return;
    }
    m_Thread.join();
}

}  // namespace plat
