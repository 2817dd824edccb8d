// Limits that must be waited out: a board that accepts the connection but
// never answers.
#include "BoardFixture.h"

namespace {

class SlowLink : public drvtest::CBoardTest {};

TEST_F(SlowLink, SilentBoardConnectsThenTheNextCommandIsNotConnected)
{
    sim::CSimBoard board;
    board.SetSilent(true);
    ASSERT_TRUE(board.Start("127.0.0.1", 0));
    SSCAN_OBJ* pObj = Register();
    // The firmware read waits its 10 s and closes the socket; the connect
    // itself still counts as made.
    ASSERT_TRUE(Pub_OpenConnection(pObj, "127.0.0.1", board.Port()));
    EXPECT_FALSE(Pub_IsFirmwareVersionGreaterThanEqualTo(pObj, 1, 1, 1980));
    double fRate = 100.0;
    EXPECT_EQ(Pub_SetRate(pObj, &fRate), NOT_CONNECTED);
    EXPECT_EQ(Pub_GetLastError(pObj), NOT_CONNECTED);
}

TEST_F(SlowLink, CutReplyTimesOutWithoutLosingTheLink)
{
    sim::CSimBoard board;
    SSCAN_OBJ* pObj = Connect(board);
    board.AddAnswerFault({sim::EAnswerFault::CUT, 0x81, 5, false});  // echo and 2 of 5 reply bytes
    double fVolts = 0.0;
    uint8_t bDigIn = 0;
    EXPECT_EQ(Pub_GetPolledConv(pObj, &fVolts, &bDigIn), TIME_OUT);
    EXPECT_EQ(Pub_GetLastError(pObj), TIME_OUT);
    EXPECT_EQ(Pub_GetPolledConv(pObj, &fVolts, &bDigIn), OK);
}

}  // namespace
