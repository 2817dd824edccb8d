/*
 * Checks how an armed trigger eats whole scans from the ring until a chosen digital input makes
 * the wanted edge. Arm sets the mask and edge, and RunTriggerWait then compares each point's input
 * with the state remembered from the point before, discarding scans without an edge and adding
 * their bytes to the caller's check sum. The scan with the edge stays in the ring from its first
 * point and the trigger disarms, after which further passes change nothing.
 */
#include "scan/TriggerWait.h"

#include "BoardStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// The mask is 1 shifted by the input number and cut to 8 bits: input 3 gives 0x08, while input 8
// gives 0x100, which is cut to 0.
TEST(TriggerWait, ArmKeepsTheMaskToEightBits)
{
    const struct {
        uint8_t bInput;
        uint8_t bMask;
    } cases[] = {{0, 0x01}, {3, 0x08}, {7, 0x80}, {8, 0x00}, {255, 0x00}};
    for (const auto& c : cases) {
        STriggerState trig;
        // A nonzero start shows that disarming and arming bring the count back to 0.
        trig.m_ulScansBeforeTrig = 9;
        trig.Disarm();
        trig.Arm(c.bInput, 255);
        EXPECT_TRUE(trig.m_bTrigArmed);
        EXPECT_TRUE(trig.m_bTrigFirstSample);
        EXPECT_EQ(trig.m_bTrigEdge, 255);
        EXPECT_EQ(trig.m_bTrigMask, c.bMask) << int(c.bInput);
        EXPECT_EQ(trig.m_ulScansBeforeTrig, 0u);
    }
}

struct SWaitCase {
    const char* pszName;
    uint8_t bInput;
    uint8_t bEdge;
    uint32_t ulPointsPerScan;
    std::vector<uint8_t> digIns;  // one point each, in stream order
    bool bFires;
    uint32_t ulKept;  // points left in the ring; the first of them is the edge scan's first
    uint32_t ulScansExamined;
};

// In the edge-inside-a-scan case the 9 points form scans {0,0,0}, {0,2,2}, {2,2,2}. The edge is
// the second point of the second scan, so 3 points go, 6 stay and 2 scans were examined. A scan
// count includes the scan with the edge.
TEST(TriggerWait, ScriptedStreams)
{
    const SWaitCase cases[] = {
        {"rising edge on input 3", 3, 1, 1, {0x00, 0x00, 0x08, 0x08}, true, 2, 3},
        {"edge 255 is rising too", 3, 255, 1, {0x00, 0x08}, true, 1, 2},
        {"first point only records a high input", 3, 1, 1, {0x08, 0x08, 0x08}, false, 0, 3},
        {"high, low, high: the second rise fires", 3, 1, 1, {0x08, 0x00, 0x08, 0x00}, true, 2, 3},
        {"other inputs toggling never fire", 3, 1, 1, {0x00, 0xF7, 0x00, 0xF7}, false, 0, 4},
        {"a fall is not a rise", 3, 1, 1, {0x08, 0x00, 0x00}, false, 0, 3},
        {"falling edge", 3, 0, 1, {0x08, 0x08, 0x00, 0x08}, true, 2, 3},
        {"input 8 never fires", 8, 1, 1, {0x00, 0xFF, 0x00, 0xFF}, false, 0, 4},
        {"edge inside a scan keeps the whole scan", 1, 1, 3, {0, 0, 0, 0, 2, 2, 2, 2, 2}, true, 6, 2},
        {"only whole scans are examined", 1, 1, 3, {0, 0, 0, 0}, false, 1, 1},
        {"no points per scan does nothing", 1, 1, 0, {0, 2}, false, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        auto ring = std::make_unique<CCircularBuffer>();
        CBoardStream board;
        std::vector<SPoint> points;
        // The count differs for each point (17, 1017, 2017), so comparing bytes tells which point
        // is first in the ring.
        for (size_t i = 0; i < c.digIns.size(); ++i)
            points.push_back(board.Next(c.digIns[i], static_cast<int32_t>(1000 * i + 17)));
        InsertPoints(*ring, points);

        STriggerState trig;
        trig.Disarm();
        trig.Arm(c.bInput, c.bEdge);
        // A nonzero start shows that the wait adds to the caller's sum and does not restart it.
        uint8_t bSum = 0x5A;
        RunTriggerWait(trig, *ring, c.ulPointsPerScan, bSum);

        EXPECT_EQ(trig.m_bTrigArmed, !c.bFires);
        EXPECT_EQ(trig.m_ulScansBeforeTrig, c.ulScansExamined);
        ASSERT_EQ(ring->TotalDataPoints(), c.ulKept);
        const size_t nRemoved = points.size() - c.ulKept;
        if (c.ulKept) {
            SPoint first{};
            const uint32_t one = 1;
            ring->Peek(&one, first.b);
            EXPECT_EQ(0, std::memcmp(first.b, points[nRemoved].b, 5));
        }
        // The discarded points' bytes 0..3 joined the given sum, and only theirs.
        uint8_t bExpected = 0x5A;
        // Byte 4 of a point stays out of the sum, which wraps at 256. Points still in the ring are
        // not added; their reader will do that.
        for (size_t i = 0; i < nRemoved; ++i)
            for (int j = 0; j < 4; ++j) bExpected = static_cast<uint8_t>(bExpected + points[i].b[j]);
        EXPECT_EQ(bSum, bExpected);
    }
}

// The low input is seen in one pass and the high one in the next. If the remembered state were
// lost between passes, 0x08 would count as a first sample, which is only recorded, and the trigger
// would stay armed.
TEST(TriggerWait, InputStateCarriesOverBetweenPasses)
{
    auto ring = std::make_unique<CCircularBuffer>();
    CBoardStream board;
    STriggerState trig;
    trig.Disarm();
    trig.Arm(3, 1);
    uint8_t bSum = 0;

    InsertPoints(*ring, {board.Next(0x00, 1)});
    RunTriggerWait(trig, *ring, 1, bSum);
    EXPECT_TRUE(trig.m_bTrigArmed);
    EXPECT_EQ(ring->TotalDataPoints(), 0u);

    InsertPoints(*ring, {board.Next(0x08, 2)});
    RunTriggerWait(trig, *ring, 1, bSum);
    EXPECT_FALSE(trig.m_bTrigArmed);
    EXPECT_EQ(ring->TotalDataPoints(), 1u);

    // Disarmed: later passes leave the ring to the delivery.
    InsertPoints(*ring, {board.Next(0x00, 3)});
    RunTriggerWait(trig, *ring, 1, bSum);
    EXPECT_EQ(ring->TotalDataPoints(), 2u);
    EXPECT_EQ(trig.m_ulScansBeforeTrig, 2u);
}

}  // namespace
