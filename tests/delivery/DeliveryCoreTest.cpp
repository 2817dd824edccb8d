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

}  // namespace
