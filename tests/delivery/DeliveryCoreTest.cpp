// The counts and the wait set behind the delivery modes, without sockets.
#include "delivery/DeliveryMath.h"
#include "delivery/WaitSet.h"
#include "ravix/ravix.h"

#include <gtest/gtest.h>

namespace {

struct SPointsCase {
    long lBytes;
    bool bSingle;
    uint32_t ulPerScan;
    uint32_t ulPoints;
};

TEST(CallbackPointsToRead, WholePointsWholeScansAtMost255)
{
    const SPointsCase cases[] = {
        {-1, true, 1, 0},     {0, true, 1, 0},       {4, true, 1, 0},        {5, true, 1, 1},
        {14, true, 1, 2},     {1275, true, 1, 255},  {1280, true, 1, 255},   {100000, true, 1, 255},
        {35, false, 3, 6},    {14, false, 3, 0},     {1500, false, 3, 255},  {1500, false, 4, 252},
        {1275, false, 4, 252}, {40, false, 4, 8},    {500, false, 0, 0},     {1281, false, 2, 254},
    };
    for (const SPointsCase& c : cases)
        EXPECT_EQ(CallbackPointsToRead(c.lBytes, c.bSingle, c.ulPerScan), c.ulPoints)
            << c.lBytes << " bytes, single " << c.bSingle << ", " << c.ulPerScan << " per scan";
}

TEST(WaitSet, ServesEveryBoardWithinThePlatformLimit)
{
    EXPECT_GE(MAX_LISTED_BOARDS, static_cast<int>(MAX_BOARDS));
    EXPECT_LE(1 + 2 * MAX_LISTED_BOARDS, static_cast<int>(plat::WAIT_MAX_OBJECTS));
    EXPECT_EQ(MaxListedBoards(64), 31);  // the old 64-handle wait
    EXPECT_EQ(MaxListedBoards(129), 64);
    EXPECT_EQ(MaxListedBoards(0), 0);
}

struct SSlotCase {
    const char* pszName;
    SWaitSlot slot;
    int hSocketWaited;
    int hNotFullWaited;
};

TEST(WaitSet, SocketWaitsOnlyWhileItCanBeRead)
{
    const SSlotCase cases[] = {
        {"scanning", {10, 11, false, false, false}, 10, 11},
        {"ring full: the not-full event instead", {10, 11, false, true, false}, -1, 11},
        {"stopped: later bytes wake nobody", {10, 11, false, false, true}, -1, 11},
        {"socket gone", {10, 11, true, false, false}, -1, -1},
        {"full and gone", {10, 11, true, true, false}, -1, -1},
    };
    for (const SSlotCase& c : cases) {
        pollfd fds[3];
        ASSERT_EQ(FillWaitSet(7, &c.slot, 1, fds), 3);
        EXPECT_EQ(fds[0].fd, 7) << c.pszName;
        EXPECT_EQ(fds[SocketSlot(0)].fd, c.hSocketWaited) << c.pszName;
        EXPECT_EQ(fds[NotFullSlot(0)].fd, c.hNotFullWaited) << c.pszName;
        EXPECT_EQ(fds[SocketSlot(0)].events, POLLIN) << c.pszName;
    }
}

TEST(WaitSet, KeepsEachBoardInItsOwnSlots)
{
    SWaitSlot slots[3] = {{20, 21, false, false, false}, {30, 31, false, true, false}, {40, 41, false, false, false}};
    pollfd fds[7];
    ASSERT_EQ(FillWaitSet(5, slots, 3, fds), 7);
    const int expected[] = {5, 20, 21, -1, 31, 40, 41};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(fds[i].fd, expected[i]) << i;
}

}  // namespace
