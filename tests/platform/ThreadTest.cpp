#include "platform/Event.h"
#include "platform/Thread.h"

#include "PlatformTestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using plat::EThreadPriority;

struct SSchedState {
    int nPolicy;
    int nNice;
};

SSchedState SchedOf(int lTid)
{
    errno = 0;
    const int nNice = getpriority(PRIO_PROCESS, static_cast<id_t>(lTid));
    return {sched_getscheduler(lTid), nNice};
}

// A body that reports its kernel id and then waits for stop + wake.
class ThreadTest : public ::testing::Test {
protected:
    bool StartWaiting(EThreadPriority ePriority)
    {
        return m_Thread.Start(
            [this] {
                m_lTid = static_cast<int>(gettid());
                while (!m_Thread.StopRequested()) m_Wake.Wait(-1);
            },
            ePriority);
    }
    int WaitTid()
    {
        plattest::WaitFor([this] { return m_lTid.load() != 0; });
        return m_lTid.load();
    }
    void StopAndJoin()
    {
        m_Thread.RequestStop();
        m_Wake.Set();
        m_Thread.Join();
    }

    plat::CEvent m_Wake;
    std::atomic<int> m_lTid{0};
    plat::CThread m_Thread;  // last: ends before the members its body uses
};

TEST_F(ThreadTest, IdlePriorityAppliedAtStart)
{
    ASSERT_TRUE(StartWaiting(EThreadPriority::Idle));
    const int lTid = WaitTid();
    ASSERT_NE(lTid, 0);
    EXPECT_EQ(SchedOf(lTid).nPolicy, SCHED_IDLE);
    EXPECT_EQ(m_Thread.Priority(), EThreadPriority::Idle);
    StopAndJoin();
    EXPECT_FALSE(m_Thread.IsRunning());
}

TEST_F(ThreadTest, SetPriorityChangesTheRunningThread)
{
    // Each step starts from the state the previous one left. Raising needs
    // the privilege to; without it the thread keeps what it had.
    const bool bMayRaise = geteuid() == 0;
    struct SStep {
        EThreadPriority ePriority;
        int nPolicy;
        int nNice;
        bool bRaise;
    };
    const SStep aSteps[] = {
        {EThreadPriority::BelowNormal, SCHED_OTHER, 5, false},
        {EThreadPriority::Lowest, SCHED_OTHER, 10, false},
        {EThreadPriority::Idle, SCHED_IDLE, 10, false},
        {EThreadPriority::Normal, SCHED_OTHER, 0, true},
        {EThreadPriority::AboveNormal, SCHED_OTHER, -5, true},
        {EThreadPriority::Highest, SCHED_OTHER, -10, true},
    };
    const int nCallerNice = SchedOf(static_cast<int>(gettid())).nNice;
    ASSERT_TRUE(StartWaiting(EThreadPriority::Normal));
    const int lTid = WaitTid();
    ASSERT_NE(lTid, 0);
    for (const SStep& step : aSteps) {
        SCOPED_TRACE(static_cast<int>(step.ePriority));
        const SSchedState before = SchedOf(lTid);
        m_Thread.SetPriority(step.ePriority);
        const SSchedState after = SchedOf(lTid);
        EXPECT_EQ(m_Thread.Priority(), step.ePriority);
        if (step.bRaise && !bMayRaise) {
            EXPECT_EQ(after.nPolicy, before.nPolicy);
            EXPECT_EQ(after.nNice, before.nNice);
            continue;
        }
        EXPECT_EQ(after.nPolicy, step.nPolicy);
        if (step.nPolicy != SCHED_IDLE) {
            EXPECT_EQ(after.nNice, step.nNice);
        }
    }
    EXPECT_EQ(SchedOf(static_cast<int>(gettid())).nNice, nCallerNice) << "the caller's own priority is untouched";
    StopAndJoin();
}

TEST_F(ThreadTest, StartOnlyOnceUntilJoined)
{
    EXPECT_FALSE(m_Thread.Start(nullptr, EThreadPriority::Normal));
    ASSERT_TRUE(StartWaiting(EThreadPriority::Normal));
    EXPECT_TRUE(m_Thread.IsRunning());
    EXPECT_FALSE(m_Thread.Start([] {}, EThreadPriority::Normal));
    StopAndJoin();
    m_Thread.Join();  // twice is harmless

    std::atomic<bool> bRan{false};
    ASSERT_TRUE(m_Thread.Start([&] { bRan = true; }, EThreadPriority::Normal));
    m_Thread.Join();
    EXPECT_TRUE(bRan.load());
    EXPECT_FALSE(m_Thread.StopRequested()) << "a new start clears the old stop request";
}

TEST(ThreadLifetimeTest, DestructorStopsAndJoins)
{
    std::atomic<bool> bReturned{false};
    {
        plat::CEvent never;
        plat::CThread thread;
        ASSERT_TRUE(thread.Start(
            [&] {
                while (!thread.StopRequested()) never.Wait(5);
                bReturned = true;
            },
            EThreadPriority::Normal));
    }
    EXPECT_TRUE(bReturned.load());
}

}  // namespace
