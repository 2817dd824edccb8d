// Board link through the exports against the simulator: the bytes the board
// receives, the values that come back, and the protocol's recoveries.
#include "BoardFixture.h"

#include <cmath>
#include <ctime>
#include <string>

namespace {

using drvtest::CBoardTest;
using Bytes = std::vector<uint8_t>;

// The frame a command must arrive as: command, length, data, mod-256 sum.
Bytes FrameOf(uint8_t bCmd, Bytes vData = {})
{
    // The length byte counts the whole frame: the data plus command, length and sum. With 252 data
    // bytes it reaches 255, the most one byte can hold.
    Bytes v{bCmd, static_cast<uint8_t>(vData.size() + 3)};
    v.insert(v.end(), vData.begin(), vData.end());
    // The sum is taken before it is appended, so it covers command, length and data but not
    // itself. For the address command below the bytes add up to 1773, and 1773 - 6 * 256 leaves
    // 237, or 0xED.
    unsigned sum = 0;
    for (uint8_t b : v) sum += b;
    v.push_back(static_cast<uint8_t>(sum));
    return v;
}

// GoogleTest builds a new fixture object for each test, so settings and faults given to m_Board do
// not carry over to the next one.
class Link : public CBoardTest {
protected:
    sim::CSimBoard m_Board;
};

TEST_F(Link, ConnectReadsTheFirmwareDate)
{
    // The date has to be set before Connect, because the driver reads it while it connects.
    m_Board.SetFirmwareDate("05-02-2007");
    SSCAN_OBJ* pObj = Connect(m_Board);
    EXPECT_EQ(Pub_GetLastError(pObj), OK);
    // An equal date passes and one day later fails, which pins the comparison to "greater than or
    // equal".
    EXPECT_TRUE(Pub_IsFirmwareVersionGreaterThanEqualTo(pObj, 5, 2, 2007));
    EXPECT_FALSE(Pub_IsFirmwareVersionGreaterThanEqualTo(pObj, 5, 3, 2007));
    // A second open on a connected board is refused and changes nothing.
    EXPECT_FALSE(Pub_OpenConnection(pObj, "127.0.0.1", m_Board.Port()));
    // The count stays at 1, so the second open was refused before it reached the board.
    EXPECT_EQ(m_Board.ConnectionsAccepted(), 1u);
    EXPECT_EQ(Pub_GetLastError(pObj), OK);
}

// One command: the call, the code it must return and the exact bytes the board must receive.
struct SCommandCase {
    const char* pszName;
    int (*pfnCall)(SSCAN_OBJ*);
    int nResult;
    Bytes vFrame;
};

double g_fValue = 0.0;
uint8_t g_bByte = 0;
char g_szText[2048];

TEST_F(Link, CommandsArriveAsTheirFrames)
{
    // The range and these three bytes come back in the rate reply, and the address command sends
    // them on: its frame below ends in 3, 0x11, 0x22, 0x33. Without the Pub_SetRate call the
    // driver would not have them yet.
    m_Board.SetInputRange(3);
    m_Board.SetBoardCfg({0x11, 0x22, 0x33});
    SSCAN_OBJ* pObj = Connect(m_Board);
    double fRate = 100.0;
    ASSERT_EQ(Pub_SetRate(pObj, &fRate), OK);  // reads the range and configuration back
    m_Board.ClearReceived();

    // NO_ECHO_COMMAND is the normal result of the two set commands here, not a failure.
    const SCommandCase cases[] = {
        {"probe", [](SSCAN_OBJ* p) { return Pub_GetLastError(p); }, OK, {0x00, 0x03, 0x03}},
        {"SetChan", [](SSCAN_OBJ* p) { return Pub_SetChan(p, 3); }, NO_ECHO_COMMAND, FrameOf(0x8D, {3})},
        {"SetDigOut", [](SSCAN_OBJ* p) { return Pub_SetDigOut(p, 0x5A); }, NO_ECHO_COMMAND, FrameOf(0x8F, {0x5A})},
        {"GetPolledConv", [](SSCAN_OBJ* p) { return Pub_GetPolledConv(p, &g_fValue, &g_bByte); }, OK, FrameOf(0x81)},
        {"OfsCal", [](SSCAN_OBJ* p) { return Pub_OfsCal(p, &g_fValue); }, OK, FrameOf(0x82)},
        {"FsCal", [](SSCAN_OBJ* p) { return Pub_FsCal(p, &g_fValue); }, OK, FrameOf(0x83)},
        {"TestPins", [](SSCAN_OBJ* p) { return Pub_TestPins(p); }, OK, FrameOf(0xA6)},
        {"GetSelfTestRst", [](SSCAN_OBJ* p) { return Pub_GetSelfTestRst(p, g_szText); }, OK, FrameOf(0x92)},
        {"GetSelfTestRst2", [](SSCAN_OBJ* p) { return Pub_GetSelfTestRst2(p, g_szText); }, OK, FrameOf(0xA5)},
        {"SetNewIPAddr",
         [](SSCAN_OBJ* p) { return Pub_SetNewIPAddr(p, 0xC0A8010A, 0xFFFFFF00, 0xC0A80101, 5); }, OK,
         FrameOf(0x91, {0xC0, 0xA8, 0x01, 0x0A, 0xFF, 0xFF, 0xFF, 0x00, 0xC0, 0xA8, 0x01, 0x01, 5, 3, 0x11, 0x22,
                        0x33})},
    };
    for (const SCommandCase& c : cases) {
        // Emptied for each case, so that the count of one below proves the call sent its own frame
        // and no additional probe.
        m_Board.ClearReceived();
        EXPECT_EQ(c.pfnCall(pObj), c.nResult) << c.pszName;
        // A command without an echo can return before the board has read it, so the frame must be
        // waited for.
        ASSERT_TRUE(m_Board.WaitForFrames(1, 2000)) << c.pszName;
        const auto vFrames = Frames(m_Board);
        ASSERT_EQ(vFrames.size(), 1u) << c.pszName;
        EXPECT_EQ(vFrames[0], c.vFrame) << c.pszName;
    }
}

TEST_F(Link, ClockCommandCarriesTheLocalTime)
{
    SSCAN_OBJ* pObj = Connect(m_Board);
    // Taken before the call. Only month, day and year are compared, so the seconds that pass until
    // the command is built do not matter.
    const std::time_t tBefore = std::time(nullptr);
    EXPECT_EQ(Pub_SetRTC(pObj), NO_ECHO_COMMAND);
    ASSERT_TRUE(m_Board.WaitForFrames(1, 2000));
    const Bytes v = Frames(m_Board)[0];
    // Six data bytes plus command, length and sum.
    ASSERT_EQ(v.size(), 9u);
    EXPECT_EQ(v[0], 0x93);
    std::tm tmNow{};
    localtime_r(&tBefore, &tmNow);
    EXPECT_EQ(v[2], tmNow.tm_mon);  // January is 0
    EXPECT_EQ(v[3], tmNow.tm_mday);
    EXPECT_EQ(v[4], static_cast<uint8_t>(tmNow.tm_year));  // 2026 -> 126
}

struct SRateCase {
    double fAsked;
    const char* pszOldOrNew;
    // Shorter texts are filled up with zero bytes. The expected values are therefore built with an
    // explicit length of 6, since a plain literal would end at its first zero; "1000.0" fills the
    // field with no terminator.
    std::string strText;  // the 6 data bytes
    double fAchieved;
    double fTolerance;
};

TEST_F(Link, RateIsClampedSentAsTextAndAnsweredWithTheAchievedRate)
{
    // 5 is raised to 10 and 2000 lowered to 1000. The achieved rate follows from a whole divisor
    // of 307200: 100 gives exactly 3072, but 1000 would need 307.2 and gets 307, so about 1000.73
    // comes back after the correction factor. The older firmware date gives 997.40 for the same
    // request.
    const SRateCase cases[] = {
        {5.0, "11-14-2005", std::string("10.0\0\0", 6), 10.000789486, 1e-7},
        {100.0, "11-14-2005", std::string("100.0\0", 6), 100.00789486, 1e-7},
        {2000.0, "11-14-2005", "1000.0", 307200.0 / 307 * 1.0000789486, 1e-7},
        {1000.0, "11-13-2005", "1000.0", 997.40, 5e-3},
    };
    for (const SRateCase& c : cases) {
        sim::CSimBoard board;
        board.SetFirmwareDate(c.pszOldOrNew);
        SSCAN_OBJ* pObj = Connect(board);
        // The call overwrites its argument with the achieved rate, so it gets a copy and the case
        // keeps the rate asked for.
        double fRate = c.fAsked;
        ASSERT_EQ(Pub_SetRate(pObj, &fRate), OK) << c.fAsked;
        EXPECT_NEAR(fRate, c.fAchieved, c.fTolerance) << c.fAsked << " " << c.pszOldOrNew;
        ASSERT_TRUE(board.WaitForFrames(1, 2000));
        const Bytes v = Frames(board)[0];
        ASSERT_EQ(v.size(), 9u);
        EXPECT_EQ(std::string(v.begin() + 2, v.begin() + 8), c.strText) << c.fAsked;
        // The link is closed while its board still exists; the board is destroyed at the end of
        // this turn.
        Pub_CloseConnection(pObj);
    }
}

TEST_F(Link, RateReplyFillsTheConfigurationBytes)
{
    // The values all differ, so a byte stored in the wrong place would show.
    m_Board.SetInputRange(6);
    m_Board.SetBoardCfg({0xA1, 0xB2, 0xC3});
    SSCAN_OBJ* pObj = Connect(m_Board);
    double fRate = 250.0;
    ASSERT_EQ(Pub_SetRate(pObj, &fRate), OK);
    EXPECT_EQ(pObj->bADRange, 6);
    EXPECT_EQ(pObj->bBoardCfg[0], 0xA1);
    EXPECT_EQ(pObj->bBoardCfg[2], 0xC3);
}

TEST_F(Link, MaskedOutputsBuildOnTheLastValueSent)
{
    SSCAN_OBJ* pObj = Connect(m_Board);
    // The first call sends 0x0F. The second leaves those bits alone and must send 0x0F again;
    // starting from zero instead of the last value sent, it would send 0x00.
    EXPECT_EQ(Pub_SetMaskedDigOut(pObj, 0x0F, 0xFF), NO_ECHO_COMMAND);
    EXPECT_EQ(Pub_SetMaskedDigOut(pObj, 0xF0, 0x00), NO_ECHO_COMMAND);
    ASSERT_TRUE(m_Board.WaitForFrames(2, 2000));
    const auto v = Frames(m_Board);
    EXPECT_EQ(v[0], FrameOf(0x8F, {0x0F}));
    EXPECT_EQ(v[1], FrameOf(0x8F, {0x0F}));
}

TEST_F(Link, ConversionAndCalibrationsComeBackInVolts)
{
    // 0x800000 is mid-scale and reads as 0 V. One count above it is 5.9604645e-7 V, and count 0
    // lies 8388608 counts below, which gives -5.0000000188 V.
    m_Board.SetSignal(0, sim::SSignal::Counts(0x800000));
    m_Board.SetDigitalInputs(0xA5);
    m_Board.SetCalibrationCounts(0x800001, 0x000000);
    SSCAN_OBJ* pObj = Connect(m_Board);
    // Starts away from the expected 0.0, so that the zero must come from the call.
    double fVolts = 99.0;
    uint8_t bDigIn = 0;
    ASSERT_EQ(Pub_GetPolledConv(pObj, &fVolts, &bDigIn), OK);
    EXPECT_DOUBLE_EQ(fVolts, 0.0);
    EXPECT_EQ(bDigIn, 0xA5);
    ASSERT_EQ(Pub_OfsCal(pObj, &fVolts), OK);
    EXPECT_DOUBLE_EQ(fVolts, 5.9604645e-7);
    ASSERT_EQ(Pub_FsCal(pObj, &fVolts), OK);
    EXPECT_NEAR(fVolts, -5.0000000188, 1e-9);
}

// A fault the board puts into one answer, with the code the driver must return for it.
struct SFaultCase {
    const char* pszName;
    sim::SAnswerFault fault;
    int nResult;
};

TEST_F(Link, ReplyFaultsGiveTheirCodesAndTheNextCommandRecovers)
{
    // Each fault names 0x81, the command Pub_GetPolledConv sends, and is used up by one answer, so
    // the second call in the loop gets a good reply.
    const SFaultCase cases[] = {
        {"echo status 9", {sim::EAnswerFault::ECHO_STATUS, 0x81, 9, false}, CHECK_POWER},
        {"echo of another command", {sim::EAnswerFault::ECHO_COMMAND, 0x81, 0, false}, ECHO_ERROR},
        {"echo checksum", {sim::EAnswerFault::ECHO_CHECKSUM, 0x81, 0, false}, CHKSUM_ERROR},
        {"reply checksum", {sim::EAnswerFault::REPLY_CHECKSUM, 0x81, 0, false}, CHKSUM_ERROR},
        {"stray bytes before the echo", {sim::EAnswerFault::STRAY_BYTES, 0x81, 4, false}, CHKSUM_ERROR},
    };
    // The cases share one connection on purpose: leftovers of one fault must not spoil the next
    // case.
    SSCAN_OBJ* pObj = Connect(m_Board);
    for (const SFaultCase& c : cases) {
        m_Board.AddAnswerFault(c.fault);
        double fVolts = 0.0;
        uint8_t bDigIn = 0;
        EXPECT_EQ(Pub_GetPolledConv(pObj, &fVolts, &bDigIn), c.nResult) << c.pszName;
        // Whatever the failed command left in the socket is discarded by the next one.
        EXPECT_EQ(Pub_GetPolledConv(pObj, &fVolts, &bDigIn), OK) << c.pszName;
    }
}

TEST_F(Link, UnexpectedByteAfterACompletedCommandIsOutOfSync)
{
    SSCAN_OBJ* pObj = Connect(m_Board);
    m_Board.InjectBytes({0x42});
    // The byte must be on its way before the command is sent; otherwise it could land in the
    // middle of the reply and give a different error.
    ASSERT_TRUE(m_Board.WaitForOutputSent(2000));
    double fVolts = 0.0;
    uint8_t bDigIn = 0;
    // Leftovers of a failed command are dropped silently, but here the last command had completed,
    // so the extra byte is reported once.
    EXPECT_EQ(Pub_GetPolledConv(pObj, &fVolts, &bDigIn), OUT_OF_SYNC);
    EXPECT_EQ(Pub_GetPolledConv(pObj, &fVolts, &bDigIn), OK);  // the byte was consumed
}

TEST_F(Link, PinTestFaultIsAnsweredAndDoesNotDisturbTheNextCommand)
{
    m_Board.SetPinTestFails(true);
    SSCAN_OBJ* pObj = Connect(m_Board);
    // The board did answer, only with a failure, so the stream is still in step for the conversion
    // that follows.
    EXPECT_EQ(Pub_TestPins(pObj), IO_ERROR);
    double fVolts = 0.0;
    uint8_t bDigIn = 0;
    EXPECT_EQ(Pub_GetPolledConv(pObj, &fVolts, &bDigIn), OK);
}

TEST_F(Link, RawCommandAccess)
{
    SSCAN_OBJ* pObj = Connect(m_Board);
    char buf[8] = {};
    // The two halves of a conversion done by hand: the command goes out, then its five reply bytes
    // are fetched.
    EXPECT_EQ(Pub_SendCmd(pObj, 0x81, nullptr, 0), OK);
    EXPECT_EQ(Pub_RecvResponse(pObj, buf, 5), OK);
    // Read as unsigned, because where char is signed a checksum from 0x80 up would be negative and
    // never equal the sum.
    const uint8_t* p = reinterpret_cast<const uint8_t*>(buf);
    EXPECT_EQ(static_cast<uint8_t>(p[0] + p[1] + p[2] + p[3]), p[4]);  // the checksum byte is copied too

    char big[300] = {};
    m_Board.ClearReceived();
    // 253 data bytes would make a frame of 256, one more than the length byte can express.
    EXPECT_EQ(Pub_SendCmd(pObj, 0x81, big, 253), INVALID_ARGUMENT);
    EXPECT_EQ(Pub_RecvResponse(pObj, buf, 0), INVALID_ARGUMENT);
    // The refusal has to come before any copying, as buf holds only 8 bytes.
    EXPECT_EQ(Pub_RecvResponse(pObj, buf, 2049), INVALID_ARGUMENT);
    EXPECT_EQ(Pub_GetLastError(pObj), OK);  // only the probe went out
    ASSERT_TRUE(m_Board.WaitForFrames(1, 2000));
    EXPECT_EQ(Frames(m_Board).front(), (Bytes{0x00, 0x03, 0x03}));
}

TEST_F(Link, SelfTestTextAndItsBounds)
{
    SSCAN_OBJ* pObj = Connect(m_Board);
    char szText[2048];
    ASSERT_EQ(Pub_GetSelfTestRst(pObj, szText), OK);
    EXPECT_NE(std::string(szText).find("FIRMWARE VERSION"), std::string::npos);

    m_Board.SetSelfTestText("");
    // An empty text is a valid answer: the call succeeds and leaves a terminated, empty string.
    ASSERT_EQ(Pub_GetSelfTestRst(pObj, szText), OK);
    EXPECT_STREQ(szText, "");

    // A length the buffers cannot hold is refused without reading it; the
    // next command discards what the board still sends.
    m_Board.SetSelfTestText(std::string(3000, 'x'));
    // The filling shows whether a refused call wrote to the buffer: szText[0] must still be 'q'.
    std::memset(szText, 'q', sizeof szText);
    EXPECT_EQ(Pub_GetSelfTestRst(pObj, szText), CHKSUM_ERROR);
    EXPECT_EQ(szText[0], 'q');
    m_Board.ClearSelfTestText();
    double fVolts = 0.0;
    uint8_t bDigIn = 0;
    EXPECT_EQ(Pub_GetPolledConv(pObj, &fVolts, &bDigIn), OK);
}

struct SFirmwareCase {
    const char* pszDate;
    bool bOld;  // seen through the rate arithmetic
};

TEST_F(Link, FirmwareBeforeNovemberFourteenthTwoThousandFiveIsOld)
{
    // The dates force a comparison by year, then month, then day. 10-30-2005 is old although 30 is
    // more than 14, and 01-29-2008 is new although its month and day are both smaller or earlier
    // in the year.
    const SFirmwareCase cases[] = {{"11-13-2005", true}, {"11-14-2005", false}, {"10-30-2005", true},
                                   {"01-29-2008", false}};
    for (const SFirmwareCase& c : cases) {
        sim::CSimBoard board;
        board.SetFirmwareDate(c.pszDate);
        SSCAN_OBJ* pObj = Connect(board);
        double fRate = 1000.0;
        ASSERT_EQ(Pub_SetRate(pObj, &fRate), OK);
        // At 1000 asked, old firmware reports 997.40 and newer about 1000.73, so a margin of 0.01
        // tells them apart.
        EXPECT_EQ(std::fabs(fRate - 997.40) < 0.01, c.bOld) << c.pszDate << " " << fRate;
        Pub_CloseConnection(pObj);
    }
}

TEST_F(Link, FirmwareLabelMissingMeansNoDate)
{
    // The text has a clock line but no firmware label. If the driver took the clock's 2020 for the
    // firmware date, the comparison with 1980 would be true.
    m_Board.SetSelfTestText("SELF TEST OK\nRTC Reading: 01/01/2020 00:00:00\n");
    SSCAN_OBJ* pObj = Connect(m_Board);
    EXPECT_FALSE(Pub_IsFirmwareVersionGreaterThanEqualTo(pObj, 1, 1, 1980));
    int32_t lSeconds = 0;
    EXPECT_EQ(Pub_GetTimeDiff(pObj, &lSeconds), ECHO_ERROR);
}

TEST_F(Link, TimeDifferenceOfABoardNinetySecondsBehind)
{
    // A board that runs behind gives a positive difference. One second of tolerance covers a tick
    // between the two clock readings.
    m_Board.SetClockOffset(-90);
    SSCAN_OBJ* pObj = Connect(m_Board);
    int32_t lSeconds = 0;
    ASSERT_EQ(Pub_GetTimeDiff(pObj, &lSeconds), OK);
    EXPECT_NEAR(lSeconds, 90, 1);
}

TEST_F(Link, TimeDifferenceNeedsTheClockLineAndRecentFirmware)
{
    // Here the firmware is too old for the call; the second board below has recent firmware, but
    // its clock line lacks the time of day.
    m_Board.SetFirmwareDate("07-31-2006");
    SSCAN_OBJ* pObj = Connect(m_Board);
    int32_t lSeconds = 0;
    EXPECT_EQ(Pub_GetTimeDiff(pObj, &lSeconds), ECHO_ERROR);
    Pub_CloseConnection(pObj);

    sim::CSimBoard board;
    board.SetSelfTestText("FIRMWARE VERSION 01-29-2008\nRTC Reading: 01/02/2020\n");
    pObj = Connect(board);
    EXPECT_EQ(Pub_GetTimeDiff(pObj, &lSeconds), ECHO_ERROR);
}

TEST_F(Link, ConnectionDroppedDuringACommand)
{
    SSCAN_OBJ* pObj = Connect(m_Board);
    m_Board.AddAnswerFault({sim::EAnswerFault::CLOSE, 0x81, 0, false});
    double fVolts = 0.0;
    uint8_t bDigIn = 0;
    EXPECT_EQ(Pub_GetPolledConv(pObj, &fVolts, &bDigIn), NOT_CONNECTED);
    // The loss is remembered: later calls keep answering NOT_CONNECTED until the board is opened
    // again.
    EXPECT_EQ(Pub_GetLastError(pObj), NOT_CONNECTED);
    EXPECT_EQ(Pub_GetPolledConv(pObj, &fVolts, &bDigIn), NOT_CONNECTED);
    ASSERT_TRUE(m_Board.WaitForDisconnect(2000));
    // The board is known to be disconnected: it can be opened again at once.
    ASSERT_TRUE(Pub_OpenConnection(pObj, "127.0.0.1", m_Board.Port()));
    // The same registered record works again after a lost connection and, below, after a
    // deliberate close.
    EXPECT_EQ(Pub_GetPolledConv(pObj, &fVolts, &bDigIn), OK);
    Pub_CloseConnection(pObj);
    ASSERT_TRUE(Pub_OpenConnection(pObj, "127.0.0.1", m_Board.Port()));
    EXPECT_EQ(Pub_GetPolledConv(pObj, &fVolts, &bDigIn), OK);
}

TEST_F(Link, ResetConnectionIsNotConnected)
{
    SSCAN_OBJ* pObj = Connect(m_Board);
    // A reset makes the receive fail, whereas an orderly close ends the stream; both must lead to
    // NOT_CONNECTED. 0x82 is the command of Pub_OfsCal.
    m_Board.AddAnswerFault({sim::EAnswerFault::RESET, 0x82, 0, false});
    double fVolts = 0.0;
    EXPECT_EQ(Pub_OfsCal(pObj, &fVolts), NOT_CONNECTED);
    EXPECT_EQ(Pub_GetLastError(pObj), NOT_CONNECTED);
}

TEST_F(Link, ModeSettingsAreRefusedOnceConnected)
{
    SSCAN_OBJ* pObj = Connect(m_Board);
    EXPECT_FALSE(Pub_NoCallback(pObj));
    EXPECT_FALSE(Pub_NetworkEventThread(pObj));
    EXPECT_FALSE(Pub_SetCallBackFunc(pObj, [] {}));
    // With a connection, ending a scan that is not running succeeds; without one the same call
    // gives NOT_CONNECTED.
    EXPECT_EQ(Pub_EndScan(pObj), OK);  // not scanning
    EXPECT_EQ(Pub_GetLastError(pObj), OK);
}

TEST_F(Link, AddressTextsThatCannotBeABoard)
{
    SSCAN_OBJ* pObj = Register();
    // Far longer than any dotted IPv4 address, which needs at most 15 characters.
    const std::string strLong(100, '1');
    EXPECT_FALSE(Pub_OpenConnection(pObj, strLong.c_str(), 23));
    EXPECT_FALSE(Pub_OpenConnection(pObj, nullptr, 23));
    // The ending .invalid is reserved and never names a real host, so the look-up must fail.
    EXPECT_FALSE(Pub_OpenConnection(pObj, "no-such-host.invalid", 23));
    EXPECT_EQ(Pub_GetLastError(pObj), NOT_CONNECTED);
}

TEST_F(Link, HostNamesAreResolved)
{
    // Port 0 lets the system pick a free port, which Port() then supplies. The board listens on
    // the IPv4 loopback address only, so localhost has to lead there.
    ASSERT_TRUE(m_Board.Start("127.0.0.1", 0));
    SSCAN_OBJ* pObj = Register();
    ASSERT_TRUE(Pub_OpenConnection(pObj, "localhost", m_Board.Port()));
    EXPECT_EQ(Pub_GetLastError(pObj), OK);
}

}  // namespace
