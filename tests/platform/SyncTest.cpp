#include "platform/Event.h"
#include "platform/Semaphore.h"
#include "platform/TimedMutex.h"
#include "platform/WaitForAny.h"

#include "PlatformTestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using plat::CEvent;

TEST(EventTest, ManualResetStaysSignalledUntilReset)
{
    CEvent event;
    ASSERT_TRUE(event.IsValid());
    EXPECT_FALSE(event.IsSet());
    EXPECT_FALSE(event.Wait(10));
    EXPECT_FALSE(plattest::IsReadable(event.Fd(), 0));

    // Two sets and one reset: an event, not a counter.
    ASSERT_TRUE(event.Set());
    ASSERT_TRUE(event.Set());
    EXPECT_TRUE(event.Wait(0));
    EXPECT_TRUE(event.Wait(0)) << "waiting does not consume the signal";
    EXPECT_TRUE(plattest::IsReadable(event.Fd(), 0));

    ASSERT_TRUE(event.Reset());
    EXPECT_FALSE(event.IsSet());
    EXPECT_FALSE(plattest::IsReadable(event.Fd(), 0));
    EXPECT_TRUE(event.Reset()) << "resetting a clear event is no failure";
}

TEST(EventTest, SetFromAnotherThreadWakesEveryWaiter)
{
    CEvent event;
    std::atomic<int> nWoken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&] {
            if (event.Wait(-1)) ++nWoken;
        });
    }
    event.Set();
    for (std::thread& t : waiters) t.join();
    EXPECT_EQ(nWoken.load(), 3);
}

// Events and a socket, as the driver's event thread waits on them.
class WaitForAnyTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_ahPair), 0); }
    void TearDown() override
    {
        ::close(m_ahPair[0]);
        ::close(m_ahPair[1]);
    }
    CEvent m_aEvents[3];
    int m_ahPair[2] = {-1, -1};
};

TEST_F(WaitForAnyTest, FirstReadableInArrayOrder)
{
    struct SCase {
        const char* pszName;
        std::vector<int> aSetEvents;
        bool bSocketData;
        int nExpected;
    };
    const std::vector<SCase> aCases = {
        {"nothing", {}, false, plat::WAIT_TIMEOUT_RESULT},
        {"middle event", {1}, false, 1},
        {"two events: the first wins", {2, 0}, false, 0},
        {"socket data only", {}, true, 3},
        {"event before socket", {2}, true, 2},
    };
    for (const SCase& c : aCases) {
        SCOPED_TRACE(c.pszName);
        for (CEvent& e : m_aEvents) e.Reset();
        char cDrain[8];
        while (recv(m_ahPair[0], cDrain, sizeof cDrain, MSG_DONTWAIT) > 0) {
        }
        for (int n : c.aSetEvents) m_aEvents[n].Set();
        if (c.bSocketData) {
            ASSERT_EQ(send(m_ahPair[1], "d", 1, 0), 1);
        }

        const int aFds[] = {m_aEvents[0].Fd(), m_aEvents[1].Fd(), m_aEvents[2].Fd(), m_ahPair[0]};
        EXPECT_EQ(plat::WaitForAny(aFds, 4, 20), c.nExpected);
    }
}

TEST_F(WaitForAnyTest, WakesWhenAnotherThreadSets)
{
    const int aFds[] = {m_aEvents[0].Fd(), m_aEvents[1].Fd()};
    std::thread setter([&] { m_aEvents[1].Set(); });
    EXPECT_EQ(plat::WaitForAny(aFds, 2, -1), 1);
    setter.join();
}

TEST_F(WaitForAnyTest, RefusesBadLists)
{
    const int hClosed = dup(m_ahPair[0]);
    ::close(hClosed);
    std::vector<int> aMany(plat::WAIT_MAX_OBJECTS + 1, m_aEvents[0].Fd());
    const int aNegative[] = {m_aEvents[0].Fd(), -1};
    const int aClosed[] = {hClosed};
    struct SCase {
        const char* pszName;
        const int* pFds;
        int nCount;
    };
    const SCase aCases[] = {
        {"no list", nullptr, 1},
        {"empty", aMany.data(), 0},
        {"too many", aMany.data(), plat::WAIT_MAX_OBJECTS + 1},
        {"negative descriptor", aNegative, 2},
        {"closed descriptor", aClosed, 1},
    };
    for (const SCase& c : aCases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(plat::WaitForAny(c.pFds, c.nCount, 0), plat::WAIT_FAILED_RESULT);
    }
    m_aEvents[0].Set();
    EXPECT_EQ(plat::WaitForAny(aMany.data(), plat::WAIT_MAX_OBJECTS, 0), 0) << "the full list is allowed";
}

TEST(TimedMutexTest, TimesOutWhileHeldAndBelongsToItsHolder)
{
    plat::CTimedMutex mutex;
    EXPECT_FALSE(mutex.Unlock()) << "nobody holds it";
    ASSERT_TRUE(mutex.Lock(0));
    ASSERT_TRUE(mutex.Lock(0)) << "the holder may lock again";

    bool bOtherLocked = true;
    bool bOtherUnlocked = true;
    const auto fnOther = [&] {
        bOtherLocked = mutex.Lock(30);
        bOtherUnlocked = mutex.Unlock();
    };
    std::thread(fnOther).join();
    EXPECT_FALSE(bOtherLocked);
    EXPECT_FALSE(bOtherUnlocked) << "only the holder unlocks";

    ASSERT_TRUE(mutex.Unlock());
    std::thread(fnOther).join();
    EXPECT_FALSE(bOtherLocked) << "still held once";

    ASSERT_TRUE(mutex.Unlock());
    std::thread(fnOther).join();
    EXPECT_TRUE(bOtherLocked);
    EXPECT_TRUE(bOtherUnlocked);
}

TEST(TimedMutexTest, WaiterGetsItWhenReleased)
{
    plat::CTimedMutex mutex;
    ASSERT_TRUE(mutex.Lock(0));
    std::atomic<bool> bWaiting{false};
    bool bGot = false;
    std::thread waiter([&] {
        bWaiting = true;
        bGot = mutex.Lock(-1);
        mutex.Unlock();
    });
    ASSERT_TRUE(plattest::WaitFor([&] { return bWaiting.load(); }));
    mutex.Unlock();
    waiter.join();
    EXPECT_TRUE(bGot);
}

TEST(SemaphoreTest, CountsWithinItsLimits)
{
    struct SCase {
        long lInitial;
        long lMax;
        int nFreeAtStart;  // locks that succeed at once
    };
    const SCase aCases[] = {{1, 1, 1}, {2, 3, 2}, {0, 2, 0}, {5, 2, 2}, {-1, 1, 0}};
    for (const SCase& c : aCases) {
        SCOPED_TRACE(testing::Message() << c.lInitial << " of " << c.lMax);
        plat::CSemaphore sem(c.lInitial, c.lMax);
        for (int i = 0; i < c.nFreeAtStart; ++i) EXPECT_TRUE(sem.Lock(0));
        EXPECT_FALSE(sem.Lock(10));
        for (long i = 0; i < c.lMax; ++i) EXPECT_TRUE(sem.Unlock());
        EXPECT_FALSE(sem.Unlock()) << "the count is at its maximum";
    }
}

TEST(SemaphoreTest, UnlockWakesAWaiter)
{
    plat::CSemaphore sem(0, 1);
    bool bGot = false;
    std::thread waiter([&] { bGot = sem.Lock(-1); });
    sem.Unlock();
    waiter.join();
    EXPECT_TRUE(bGot);
}

}  // namespace
