// Each fault switch of the board doing what it says.
#include "SimFixture.h"

#include <poll.h>

namespace simtest {
namespace {

using Bytes = std::vector<uint8_t>;
using sim::EAnswerFault;

class BoardFaultTest : public CSimFixture {};

// The normal answer to 0x81 with the channel reading 0x800000 and inputs 0.
const Bytes CONVERSION = {0x81, 0x00, 0x81, 0x80, 0x00, 0x00, 0x00, 0x80};

TEST_F(BoardFaultTest, AnswerFaultsOfAPolledConversion)
{
    m_board.SetSignal(0, sim::SSignal::Counts(0x800000));
    const struct {
        const char* pszName;
        sim::SAnswerFault fault;
        Bytes vAnswer;
    } cases[] = {
        {"echo checksum", {EAnswerFault::ECHO_CHECKSUM, 0x81}, {0x81, 0x00, 0x82, 0x80, 0x00, 0x00, 0x00, 0x80}},
        {"echo status 9", {EAnswerFault::ECHO_STATUS, 0x81, 9}, {0x81, 0x09, 0x8A}},
        {"echo status 0 is a normal answer", {EAnswerFault::ECHO_STATUS, 0x81, 0}, CONVERSION},
        {"echo of the next code", {EAnswerFault::ECHO_COMMAND, 0x81}, {0x82, 0x00, 0x82, 0x80, 0x00, 0x00, 0x00, 0x80}},
        {"echo of a chosen code", {EAnswerFault::ECHO_COMMAND, 0x81, 0x8C}, {0x8C, 0x00, 0x8C, 0x80, 0x00, 0x00, 0x00, 0x80}},
        {"reply checksum", {EAnswerFault::REPLY_CHECKSUM, 0x81}, {0x81, 0x00, 0x81, 0x80, 0x00, 0x00, 0x00, 0x81}},
        {"no reply", {EAnswerFault::NO_REPLY, 0x81}, {0x81, 0x00, 0x81}},
        {"cut after 5", {EAnswerFault::CUT, 0x81, 5}, {0x81, 0x00, 0x81, 0x80, 0x00}},
        {"stray bytes", {EAnswerFault::STRAY_BYTES, 0x81, 2}, {0xEE, 0xEE, 0x81, 0x00, 0x81, 0x80, 0x00, 0x00, 0x00, 0x80}},
        {"any command", {EAnswerFault::ECHO_STATUS, sim::ANY_COMMAND, 12}, {0x81, 0x0C, 0x8D}},
        {"another command", {EAnswerFault::ECHO_STATUS, 0x82, 12}, CONVERSION},
    };
    for (const auto& c : cases) {
        m_board.ClearFaults();
        m_board.AddAnswerFault(c.fault);
        m_client.SendFrame(0x8F, {0});   // unanswered: an ANY_COMMAND fault waits for the next answer
        EXPECT_EQ(Command(0x81, {}, c.vAnswer.size()), c.vAnswer) << c.pszName;
        EXPECT_EQ(Command(0x81, {}, 8), CONVERSION) << c.pszName << ": a fault for one command is used up";
    }
}

TEST_F(BoardFaultTest, NoAnswerAndPersistentFaults)
{
    m_board.AddAnswerFault({EAnswerFault::NO_ANSWER, 0x81});
    m_client.SendFrame(0x81);
    EXPECT_EQ(Command(0xA6, {}, 3), (Bytes{0xA6, 0x00, 0xA6})) << "nothing came for 0x81";

    m_board.AddAnswerFault({EAnswerFault::ECHO_STATUS, 0xA6, 25, true});
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Command(0xA6, {}, 3), (Bytes{0xA6, 25, 0xBF}));
    EXPECT_EQ(m_board.Faults().vAnswer.size(), 1u);
    m_board.ClearFaults();
    EXPECT_EQ(Command(0xA6, {}, 3), (Bytes{0xA6, 0x00, 0xA6}));
}

TEST_F(BoardFaultTest, RefusedStartDoesNotScan)
{
    m_board.AddAnswerFault({EAnswerFault::ECHO_STATUS, 0x87, 9});
    EXPECT_EQ(Command(0x87, {0, 50, 0}, 3), (Bytes{0x87, 0x09, 0x90}));
    EXPECT_FALSE(m_board.Scanning());
    ExpectInStep();
}

TEST_F(BoardFaultTest, SelfTestHeaderAndTextChecksums)
{
    const struct {
        EAnswerFault eKind;
        bool bHeaderOk;
        bool bTextOk;
    } cases[] = {{EAnswerFault::HEADER_CHECKSUM, false, true}, {EAnswerFault::REPLY_CHECKSUM, true, false}};
    for (const auto& c : cases) {
        m_board.AddAnswerFault({c.eKind, 0x92});
        const Bytes v = Command(0x92, {}, 6);
        ASSERT_EQ(v.size(), 6u);
        EXPECT_TRUE(SumOk(v, 0, 3));
        EXPECT_EQ(SumOk(v, 3, 3), c.bHeaderOk);
        const std::size_t nLen = frame::Be16(v.data() + 3);
        const Bytes vText = m_client.Read(nLen + 1);
        ASSERT_EQ(vText.size(), nLen + 1);
        EXPECT_EQ(SumOk(vText, 0, nLen + 1), c.bTextOk);
    }
}

TEST_F(BoardFaultTest, CloseOrResetWhenACommandArrives)
{
    m_board.AddAnswerFault({EAnswerFault::RESET, 0x82});
    m_client.SendFrame(0x82);
    EXPECT_TRUE(m_client.Read(1).empty());
    EXPECT_TRUE(m_client.Closed());
    EXPECT_EQ(m_client.LastErrno(), ECONNRESET);
    ASSERT_TRUE(m_board.WaitForDisconnect(2000));

    ASSERT_TRUE(m_client.Connect(m_board.Port()));
    ASSERT_TRUE(m_board.WaitForConnection(2000));
    m_board.AddAnswerFault({EAnswerFault::CLOSE, 0x81});
    m_client.SendFrame(0x81);
    CRawClient& c = m_client;
    EXPECT_TRUE(c.Read(1).empty());
    EXPECT_TRUE(c.Closed());
    EXPECT_EQ(c.LastErrno(), 0) << "an orderly close";
}

TEST_F(BoardFaultTest, DropAndInjectFromTheTest)
{
    m_board.AddAnswerFault({EAnswerFault::DELAY, 0xA6, 60000});
    m_client.SendFrame(0xA6);
    ASSERT_TRUE(m_board.WaitForCommand(0xA6, 2000));
    EXPECT_FALSE(m_board.WaitForOutputSent(100)) << "the delayed echo is still held";
    m_board.DropConnection(false);
    EXPECT_TRUE(m_board.WaitForOutputSent(0)) << "a closed connection holds nothing";
    ASSERT_TRUE(m_client.Connect(m_board.Port()));
    ASSERT_TRUE(m_board.WaitForConnection(2000));

    m_board.InjectBytes({0x01, 0x02, 0x03});
    EXPECT_TRUE(m_board.WaitForOutputSent(2000));
    EXPECT_EQ(m_client.Read(3), (Bytes{0x01, 0x02, 0x03}));
    m_board.DropConnection(true);
    EXPECT_TRUE(m_client.Read(1).empty());
    EXPECT_EQ(m_client.LastErrno(), ECONNRESET);
    EXPECT_FALSE(m_board.Connected());
}

TEST_F(BoardFaultTest, SilentBoardRecordsButNeverAnswers)
{
    m_board.SetSilent(true);
    m_client.SendFrame(0x81);
    m_client.SendFrame(0x87, {0, 50, 0});
    ASSERT_TRUE(m_board.WaitForFrames(2, 2000));
    EXPECT_TRUE(m_client.Read(1, 300).empty());
    EXPECT_FALSE(m_client.Closed());
    EXPECT_FALSE(m_board.Scanning());
    m_board.SetSilent(false);
    ExpectInStep();
}

TEST_F(BoardFaultTest, ErrorLogTransferFaults)
{
    sim::SLogFaults f;
    f.lAnnounceRecords = 1500;
    m_board.SetLogFaults(f);
    m_board.AddLogRecord({});
    m_client.SendFrame(0x94);
    const Bytes v = m_client.Read(7 + 10);
    ASSERT_EQ(v.size(), 17u);
    EXPECT_EQ(frame::Be16(v.data()), 1500);
    EXPECT_TRUE(m_client.Read(1, 300).empty()) << "only the one record held follows";

    m_board.AddAnswerFault({EAnswerFault::CUT, 0x94, 9});
    m_client.SendFrame(0x94);
    EXPECT_EQ(m_client.Read(100, 300).size(), 9u);
}

class BoardStreamFaultTest : public CSimFixture {
protected:
    void SetUp() override
    {
        CSimFixture::SetUp();
        SetRate("1000.0");
    }
    // A single-channel scan of 10-point packets, stopped after n points.
    Bytes ScanPoints(std::size_t nPoints)
    {
        if (StartScan(0x87, {0x00, 0x32, 0}) != 50) return {};
        Bytes v = m_client.Read(5 * nPoints);
        return StopScan(v, !m_board.Faults().stream.bNoStopToken);
    }
};

TEST_F(BoardStreamFaultTest, PointFlagsOnChosenPoints)
{
    const struct {
        const char* pszName;
        sim::SPointRange sim::SStreamFaults::*pRange;
        uint8_t bMask;
    } cases[] = {
        {"check value", &sim::SStreamFaults::badCheck, 0x00},
        {"overflow", &sim::SStreamFaults::overflowBit, 0x40},
        {"converter fault", &sim::SStreamFaults::adFaultBit, 0x80},
    };
    for (const auto& c : cases) {
        sim::SStreamFaults f;
        f.*c.pRange = {5, 3};
        m_board.SetStreamFaults(f);
        const Bytes v = ScanPoints(20);
        ASSERT_GE(v.size(), 100u);
        uint8_t bSum = 0;
        for (std::size_t i = 0; i < 20; ++i) {
            const uint8_t* p = v.data() + 5 * i;
            bSum = static_cast<uint8_t>(bSum + p[0] + p[1] + p[2] + p[3]);
            const bool bHit = i >= 5 && i < 8;
            const bool bBadCheck = (bSum & 0x3F) != (p[4] & 0x3F);
            EXPECT_EQ(bBadCheck, bHit && c.bMask == 0) << c.pszName << " point " << i;
            EXPECT_EQ(p[4] & 0xC0, bHit ? c.bMask : 0) << c.pszName << " point " << i;
        }
    }
}

TEST_F(BoardStreamFaultTest, CloseOrResetAfterPoints)
{
    for (const bool bReset : {false, true}) {
        sim::SStreamFaults f;
        f.ullCloseAfterPoints = 23;
        f.bResetNotClose = bReset;
        m_board.SetStreamFaults(f);
        ASSERT_EQ(StartScan(0x87, {0x00, 0x32, 0}), 50);
        const Bytes v = m_client.Read(1000);
        EXPECT_TRUE(m_client.Closed());
        EXPECT_EQ(m_client.LastErrno(), bReset ? ECONNRESET : 0);
        if (!bReset) {
            EXPECT_EQ(v.size(), 23u * 5u) << "exactly the points before the close";
        }
        EXPECT_EQ(m_board.PointsStreamed(), 23u);
        ASSERT_TRUE(m_board.WaitForDisconnect(2000));
        ASSERT_TRUE(m_client.Connect(m_board.Port()));
        ASSERT_TRUE(m_board.WaitForConnection(2000));
        SetRate("1000.0");
    }
}

TEST_F(BoardStreamFaultTest, NoStopToken)
{
    sim::SStreamFaults f;
    f.bNoStopToken = true;
    m_board.SetStreamFaults(f);
    const Bytes v = ScanPoints(10);
    EXPECT_EQ(v.size() % 5, 0u);
    EXPECT_FALSE(m_board.Scanning());
    ExpectInStep();
}

TEST_F(BoardStreamFaultTest, AnnouncedPacketSizeIsTheOneUsed)
{
    sim::SStreamFaults f;
    f.lAnnouncePoints = 40;
    m_board.SetStreamFaults(f);
    EXPECT_EQ(StartScan(0x87, {0x00, 0x32, 0}), 200);
    ASSERT_TRUE(m_board.WaitForPoints(80, 3000));
    EXPECT_EQ(m_board.PointsStreamed() % 40, 0u);
    m_client.Read(5 * 80);
    StopScan();

    f.lAnnouncePoints = 0;   // an announcement of 0, while the board sends its own packets
    m_board.SetStreamFaults(f);
    EXPECT_EQ(StartScan(0x88, {0x00, 0x14, 4}), 0);
    ASSERT_TRUE(m_board.WaitForPoints(4, 3000));
    StopScan();
}

TEST_F(BoardStreamFaultTest, BurstsHoldPacketsBack)
{
    sim::SStreamFaults f;
    f.ulBurstPackets = 3;
    m_board.SetStreamFaults(f);
    ASSERT_EQ(StartScan(0x87, {0x00, 0x32, 0}), 50);
    ASSERT_TRUE(m_board.WaitForPoints(60, 3000));
    EXPECT_EQ(m_board.PointsStreamed() % 30, 0u);
    const Bytes v = StopScan(m_client.Read(5 * 60));
    EXPECT_EQ(v.back(), 0x8A);
    EXPECT_EQ(FirstBadCheck(v, v.size() / 5), -1);
}

TEST_F(BoardStreamFaultTest, FloodIgnoresTheRate)
{
    SetRate("10.0");
    m_board.SetSignal(0, sim::SSignal::Ramp(0, 1));
    sim::SStreamFaults f;
    f.bFlood = true;
    m_board.SetStreamFaults(f);
    ASSERT_EQ(StartScan(0x87, {0x00, 0x32, 0}), 50);
    // At 10 points per second a paced stream would need hours for this.
    const std::size_t nPoints = 100000;
    Bytes v = m_client.Read(5 * nPoints, 20000);
    ASSERT_EQ(v.size(), 5 * nPoints);
    EXPECT_EQ(FirstBadCheck(v, nPoints), -1);
    for (std::size_t i = 0; i < nPoints; i += 997) ASSERT_EQ(CountOf(v, i), i & 0xFFFFFF);
    m_board.SetStreamFaults({});
    m_client.SendFrame(0x8A);
    const Bytes vRest = m_client.ReadUntilQuiet(500, 64 << 20);
    ASSERT_FALSE(vRest.empty());
    EXPECT_EQ(vRest.back(), 0x8A);
    EXPECT_EQ((v.size() + vRest.size()) % 5, 1u);
}

}  // namespace
}  // namespace simtest
