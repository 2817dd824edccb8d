// The wait-list handshake with an event thread that answers late. Built
// with the driver's sources so that the thread's test hook is reachable.
#include "DeliveryFixture.h"
#include "delivery/EventThread.h"

namespace {

using deltest::CDeliveryTest;
using deltest::EMode;

class Handshake : public CDeliveryTest {
protected:
    void TearDown() override
    {
        SetEventThreadAnswerDelayForTest(0);
        CDeliveryTest::TearDown();
    }
};

TEST_F(Handshake, UnansweredListChangeFailsTheStartWith17)
{
    sim::CSimBoard board;
    board.SetSignal(0, sim::SSignal::Ramp(0x10));
    SSCAN_OBJ* pObj = Connect(board, EMode::EventTimer);
    Prepare(pObj, SINGLE_CHANNEL_SCAN, 0, 1000.0);

    SetEventThreadAnswerDelayForTest(800);
    EXPECT_EQ(Pub_StartScan(pObj, SINGLE_CHANNEL_SCAN, 0), SOCKET_EVENT_FAIL);
    EXPECT_EQ(Pub_GetLastError(pObj), SOCKET_EVENT_FAIL);
    EXPECT_EQ(deltest::ScanStopped(pObj), 1);
    // The board was told to stop again, and its stream's end was sent.
    ASSERT_TRUE(board.WaitForScanning(false, 2000));
    ASSERT_TRUE(board.WaitForOutputSent(2000));

    // Asked again at once, while the thread still owes its late answer:
    // the new start is answered and the scan runs.
    SetEventThreadAnswerDelayForTest(0);
    ASSERT_EQ(Pub_StartScan(pObj, SINGLE_CHANNEL_SCAN, 0), OK);
    ASSERT_TRUE(CollectUntil(pObj, 200, 5000));
    EXPECT_EQ(deltest::FirstRampBreak(Delivered(pObj), 0x10), -1);
    EXPECT_EQ(Stop(pObj), OK);
}

}  // namespace
