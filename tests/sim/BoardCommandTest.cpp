// Every command exchange of the board, over a real connection.
#include "SimFixture.h"
#include "sim/BoardClock.h"
#include "sim/DemoSignals.h"
#include "sim/ErrorLog.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <string>

namespace simtest {
namespace {

using Bytes = std::vector<uint8_t>;

class BoardCommandTest : public CSimFixture {};

Bytes RawFrame(uint8_t bCmd, const Bytes& vData)
{
    return CRawClient::Frame(bCmd, vData);
}

std::string TextOf(const Bytes& v, std::size_t nFrom)
{
    return std::string(v.begin() + static_cast<std::ptrdiff_t>(nFrom), v.end());
}

TEST_F(BoardCommandTest, EchoAndReplyOfEachCommand)
{
    struct SCase {
        uint8_t bCmd;
        Bytes vData;
        std::size_t nAnswer;   // echo + reply
    } const cases[] = {
        {0x81, {}, 8},
        {0x82, {}, 7},
        {0x83, {}, 7},
        {0x8C, {'1', '0', '0', '.', '0', 0}, 18},
        {0xA4, {}, 16},
        {0xA6, {}, 3},
    };
    // Each case reads exactly its answer; the next one starting with its own
    // echo shows that nothing more came.
    for (const SCase& c : cases) {
        const Bytes v = Command(c.bCmd, c.vData, c.nAnswer);
        ASSERT_EQ(v.size(), c.nAnswer) << std::hex << int(c.bCmd);
        EXPECT_EQ(v[0], c.bCmd);
        EXPECT_EQ(v[1], 0) << std::hex << int(c.bCmd);
        EXPECT_TRUE(SumOk(v, 0, 3));
        if (c.nAnswer > 3) {
            EXPECT_TRUE(SumOk(v, 3, c.nAnswer - 3)) << std::hex << int(c.bCmd);
        }
    }
    ExpectInStep();
}

TEST_F(BoardCommandTest, ConversionReadsTheChannelAndInputs)
{
    m_board.SetSignal(3, sim::SSignal::Counts(0x123456));
    m_board.SetDigitalInputs(0xA5);
    m_client.SendFrame(0x8D, {3});
    const Bytes v = Command(0x81, {}, 8);
    ASSERT_EQ(v.size(), 8u);
    EXPECT_EQ(Bytes(v.begin() + 3, v.begin() + 7), (Bytes{0x12, 0x34, 0x56, 0xA5}));
    EXPECT_EQ(m_board.Channel(), 3);

    m_board.SetCalibrationCounts(0x800010, 0xF00000);
    EXPECT_EQ(Command(0x82, {}, 7), (Bytes{0x82, 0x00, 0x82, 0x80, 0x00, 0x10, 0x90}));
    const Bytes vFs = Command(0x83, {}, 7);
    EXPECT_EQ(Bytes(vFs.begin() + 3, vFs.begin() + 6), (Bytes{0xF0, 0x00, 0x00}));
}

// The boards put up for a first look read something on every channel, each
// board its own levels, and the ramp of channel 2 climbs from one reading to
// the next.
TEST_F(BoardCommandTest, DemoSignalsShowOnEveryChannel)
{
    struct SReading {
        int32_t lCounts = 0;   // from mid-scale
        uint8_t bInputs = 0;
    };
    auto Read = [&](uint8_t bChannel) {
        m_client.SendFrame(0x8D, {bChannel});
        const Bytes v = Command(0x81, {}, 8);
        SReading r;
        EXPECT_EQ(v.size(), 8u);
        if (v.size() == 8) r = {int32_t(v[3] << 16 | v[4] << 8 | v[5]) - 0x800000, v[6]};
        return r;
    };
    int32_t aFirstBoard[8] = {};
    for (std::size_t nBoard : {0u, 1u}) {
        sim::ApplyDemoSignals(nBoard, m_board);
        for (uint8_t c = 0; c < 8; ++c) {
            // A sine may pass 0 V: of two readings one is off it.
            const SReading a = Read(c), b = Read(c);
            EXPECT_TRUE(std::abs(a.lCounts) > 100 || std::abs(b.lCounts) > 100)
                << "board " << nBoard << " channel " << int(c);
            EXPECT_EQ(std::popcount(a.bInputs), 1) << "one digital input high at a time";
            if (c == 2) {
                EXPECT_EQ(b.lCounts - a.lCounts, 0x4000 * int32_t(nBoard + 1)) << "one ramp step per reading";
            }
            if (nBoard == 0) aFirstBoard[c] = a.lCounts;
            if (nBoard == 1 && (c == 3 || c == 4)) {
                EXPECT_GT(std::abs(a.lCounts - aFirstBoard[c]), 10000) << "channel " << int(c);
            }
        }
    }
    ExpectInStep();
}

TEST_F(BoardCommandTest, RateReplyCarriesTheBoardsConfiguration)
{
    m_board.SetInputRange(6);
    m_board.SetBoardCfg({0x11, 0x22, 0x33});
    const Bytes v = Command(0x8C, {'1', '0', '0', '0', '.', '0'}, 18);
    ASSERT_EQ(v.size(), 18u);
    EXPECT_EQ(Bytes(v.begin() + 7, v.begin() + 11), (Bytes{6, 0x11, 0x22, 0x33}));
    EXPECT_NEAR(m_board.Rate(), 307200.0 / 307 * 1.0000789486, 1e-6);

    // A text that is no rate of the board is refused with SET_RATE_FAILURE.
    EXPECT_EQ(Command(0x8C, {'a', 'b', 'c', 0, 0, 0}, 3), (Bytes{0x8C, 0x08, 0x94}));
    m_board.SetFirmwareDate("06-01-2005");
    ASSERT_EQ(Command(0x8C, {'1', '0', '0', '0', '.', '0'}, 18).size(), 18u);
    EXPECT_NEAR(m_board.Rate(), 997.4025974, 1e-6) << "old firmware divides by one more";
    ExpectInStep();
}

TEST_F(BoardCommandTest, SelfTestReports)
{
    m_board.SetClockOffset(-90);
    const Bytes v = Command(0x92, {}, 6);
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(Bytes(v.begin(), v.begin() + 3), (Bytes{0x92, 0x00, 0x92}));
    EXPECT_TRUE(SumOk(v, 3, 3));
    const std::size_t nLen = frame::Be16(v.data() + 3);
    const Bytes vText = m_client.Read(nLen + 1);
    ASSERT_EQ(vText.size(), nLen + 1);
    EXPECT_TRUE(SumOk(vText, 0, nLen + 1));
    const std::string s(vText.begin(), vText.end() - 1);
    EXPECT_NE(s.find("FIRMWARE VERSION 01-29-2008\n"), std::string::npos);
    EXPECT_NE(s.find("\nIP addr. 127.0.0.1\n"), std::string::npos) << "the listening address by default";
    // The board's clock, 90 s behind the PC's (a second of slack).
    const std::size_t nRtc = s.find("RTC Reading: ");
    ASSERT_NE(nRtc, std::string::npos);
    const std::string strRtc = s.substr(nRtc + 13, 19);
    const int64_t llNow = sim::LocalNaiveNow().llSec;
    EXPECT_TRUE(strRtc == sim::FormatRtc(llNow - 90) || strRtc == sim::FormatRtc(llNow - 91)) << strRtc;

    const Bytes v2 = Command(0xA5, {}, 6);
    ASSERT_EQ(v2.size(), 6u);
    const Bytes vText2 = m_client.Read(frame::Be16(v2.data() + 3) + 1u);
    EXPECT_NE(TextOf(vText2, 0).find("Self test report 2"), std::string::npos);

    // The second report came with the firmware of 05-02-2007.
    m_board.SetFirmwareDate("05-01-2007");
    EXPECT_EQ(Command(0xA5, {}, 3), (Bytes{0xA5, 0x0A, 0xAF}));
    ExpectInStep();
}

TEST_F(BoardCommandTest, SelfTestOverrideAndAnnouncedLength)
{
    m_board.SetSelfTestText("short\n");
    m_board.SetSelfTestLength(3000);
    const Bytes v = Command(0x92, {}, 6);
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(frame::Be16(v.data() + 3), 3000);
    const Bytes vText = m_client.Read(3001);
    ASSERT_EQ(vText.size(), 3001u);
    EXPECT_EQ(TextOf(vText, 0).substr(0, 6), "short\n");
    EXPECT_TRUE(SumOk(vText, 0, 3001));
    ExpectInStep();
}

TEST_F(BoardCommandTest, CommandsWithoutAnswerTakeEffect)
{
    const Bytes vNet = {192, 168, 1, 10, 255, 255, 0, 0, 192, 168, 1, 1, 45, 7, 9, 8, 7};
    const struct {
        uint8_t bCmd;
        Bytes vData;
    } cmds[] = {{0x00, {}},   {0x8D, {5}},           {0x8F, {0x5A}}, {0x91, vNet}, {0x93, {0, 10, 108, 21, 20, 0}},
                {0x96, {}},   {0x95, {}},            {0x97, {}}};
    for (const auto& c : cmds) m_client.SendFrame(c.bCmd, c.vData);
    ExpectInStep();   // no answer came before this echo
    EXPECT_EQ(m_board.Channel(), 5);
    EXPECT_EQ(m_board.DigitalOutputs(), 0x5A);
    const sim::SNetSettings net = m_board.NetSettings();
    EXPECT_EQ(net.ulIp, 0xC0A8010Au);
    EXPECT_EQ(net.ulMask, 0xFFFF0000u);
    EXPECT_EQ(net.ulGateway, 0xC0A80101u);
    EXPECT_EQ(net.bDhcpTimeout, 45);
    EXPECT_EQ(m_board.InputRange(), 7);
    EXPECT_EQ(m_board.BoardCfg(), (std::array<uint8_t, 3>{9, 8, 7}));
    EXPECT_FALSE(m_board.LogEnabled());
    EXPECT_NEAR(static_cast<double>(m_board.ClockOffset()),
                static_cast<double>(1200000000 - sim::LocalNaiveNow().llSec), 2.0);

    const Bytes v = Command(0x92, {}, 6);
    ASSERT_EQ(v.size(), 6u);
    const std::string s = TextOf(m_client.Read(frame::Be16(v.data() + 3) + 1u), 0);
    for (const char* psz : {"\nIP addr. 192.168.1.10\n", "\nNet mask. 255.255.0.0\n", "\nGateway IP. 192.168.1.1\n",
                            "\nDHCP timeout. 45\n", "\nA/D Full scale: 2.0\n", "\nRTC Reading: 01/10/2008 21:2"})
        EXPECT_NE(s.find(psz), std::string::npos) << psz;
}

TEST_F(BoardCommandTest, PinTestStatus)
{
    EXPECT_EQ(Command(0xA6, {}, 3), (Bytes{0xA6, 0x00, 0xA6}));
    m_board.SetPinTestFails(true);
    EXPECT_EQ(Command(0xA6, {}, 3), (Bytes{0xA6, 25, 0xBF}));
}

TEST_F(BoardCommandTest, ScanTimesFromTheBoardClock)
{
    m_board.SetClockOffset(-90);
    ASSERT_EQ(StartScan(0x87, {0, 5, 0}), 5);
    StopScan();
    const Bytes v = Command(0xA4, {}, 16);
    ASSERT_EQ(v.size(), 16u);
    uint64_t ullStart = 0, ullStop = 0;
    for (int i = 5; i >= 0; --i) {
        ullStart = ullStart << 8 | v[3 + i];
        ullStop = ullStop << 8 | v[9 + i];
    }
    EXPECT_LE(ullStart, ullStop);
    EXPECT_LT(ullStop - ullStart, 10u * 32768u);
    const int64_t llExpected = sim::LocalNaiveNow().llSec - 90 - sim::NAIVE_1980;
    EXPECT_NEAR(static_cast<double>(ullStart / 32768), static_cast<double>(llExpected), 3.0);

    m_board.SetFirmwareDate("07-31-2006");
    EXPECT_EQ(Command(0xA4, {}, 3), (Bytes{0xA4, 0x0A, 0xAE}));
}

TEST_F(BoardCommandTest, ErrorLogTransferAndCommands)
{
    sim::SLogRecord r;
    r.bMonth = 3;
    r.bCode = 0xF1;
    r.usData = 7;
    r.strText = "overflow";
    ASSERT_TRUE(m_board.AddLogRecord(r));
    r.strText.clear();
    ASSERT_TRUE(m_board.AddLogRecord(r));
    m_client.SendFrame(0x94);
    const Bytes v = m_client.Read(7 + 18 + 10);
    EXPECT_EQ(v, sim::BuildLogTransfer(m_board.LogRecords(), {}));
    EXPECT_EQ(frame::Be16(v.data()), 2);

    m_client.SendFrame(0x95);
    m_client.SendFrame(0x94);
    EXPECT_EQ(m_client.Read(7), Bytes(7, 0));
    EXPECT_TRUE(m_board.LogRecords().empty());
    ExpectInStep();
}

TEST_F(BoardCommandTest, BadFramesAreNotAnsweredButLogged)
{
    const struct {
        const char* pszName;
        Bytes vBytes;
        uint8_t bLogCode;
    } cases[] = {
        {"wrong checksum", {0x81, 0x03, 0x00}, sim::LOG_CMD_CHKSUM},
        {"length byte 0", {0x81, 0x00}, sim::LOG_CMD_CHKSUM},
        {"length byte 2", {0x92, 0x02}, sim::LOG_CMD_CHKSUM},
        {"data length wrong", RawFrame(0x8F, {1, 2}), sim::LOG_RUN_TIME_ERROR},
        {"channel out of range", RawFrame(0x8D, {9}), sim::LOG_RUN_TIME_ERROR},
    };
    for (const auto& c : cases) {
        m_board.ClearLog();
        m_client.SendRaw(c.vBytes);
        ExpectInStep();
        const auto vLog = m_board.LogRecords();
        ASSERT_EQ(vLog.size(), 1u) << c.pszName;
        EXPECT_EQ(vLog[0].bCode, c.bLogCode) << c.pszName;
    }
    EXPECT_EQ(m_board.Channel(), 0);
}

TEST_F(BoardCommandTest, UnknownCommandGetsInvalidCommandStatus)
{
    EXPECT_EQ(Command(0x42, {1, 2}, 3), (Bytes{0x42, 0x0A, 0x4C}));
    EXPECT_EQ(Command(0x81, {1}, 3), (Bytes{0x81, 0x0A, 0x8B})) << "known command, data it does not take";
    ExpectInStep();
}

TEST_F(BoardCommandTest, LogDisabledKeepsTheBoardsOwnFaultsOut)
{
    m_board.SetLogEnabled(false);
    m_client.SendRaw({0x81, 0x03, 0x00});
    ExpectInStep();
    EXPECT_TRUE(m_board.LogRecords().empty());
}

TEST_F(BoardCommandTest, RecordsEveryFrameWithItsTime)
{
    m_client.SendFrame(0x8F, {0x12});
    m_client.SendRaw({0x81, 0x03, 0x99});
    ExpectInStep();
    ASSERT_TRUE(m_board.WaitForFrames(3, 2000));
    const auto v = m_board.Received();
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0].vBytes, (Bytes{0x8F, 0x04, 0x12, 0xA5}));
    EXPECT_TRUE(v[0].bChecksumOk);
    EXPECT_EQ(v[1].vBytes, (Bytes{0x81, 0x03, 0x99}));
    EXPECT_FALSE(v[1].bChecksumOk);
    EXPECT_EQ(v[2].vBytes, (Bytes{0x81, 0x03, 0x84}));
    EXPECT_LE(v[0].tWhen, v[2].tWhen);
    EXPECT_TRUE(m_board.WaitForCommand(0x8F, 0));
    EXPECT_FALSE(m_board.WaitForCommand(0x92, 0));
    m_board.ClearReceived();
    EXPECT_TRUE(m_board.Received().empty());
}

TEST_F(BoardCommandTest, SecondClientIsClosedAtOnce)
{
    CRawClient second(m_board.Port());
    EXPECT_TRUE(second.Read(1, 2000).empty());
    EXPECT_TRUE(second.Closed());
    EXPECT_EQ(m_board.ConnectionsRejected(), 1u);
    ExpectInStep();

    // Once the first client leaves, the next one is served.
    m_client.Close();
    ASSERT_TRUE(m_board.WaitForDisconnect(2000));
    ASSERT_TRUE(m_client.Connect(m_board.Port()));
    ASSERT_TRUE(m_board.WaitForConnection(2000));
    ExpectInStep();
    EXPECT_EQ(m_board.ConnectionsAccepted(), 2u);
}

TEST_F(BoardCommandTest, ClientThatClosesAndReconnectsAtOnceIsServed)
{
    // The old connection's FIN is queued before the new SYN: the board must
    // see it gone rather than take the new client for a second one.
    for (int i = 0; i < 50; ++i) {
        m_client.Close();
        ASSERT_TRUE(m_client.Connect(m_board.Port()));
        ExpectInStep();
    }
    EXPECT_EQ(m_board.ConnectionsRejected(), 0u);
}

TEST(BoardAddressTest, ManyBoardsEachOnItsOwnAddress)
{
    sim::CSimBoard a, b, c;
    ASSERT_TRUE(a.Start("127.0.0.2", 0)) << a.StartError();
    ASSERT_TRUE(b.Start("127.0.0.3", 0)) << b.StartError();
    ASSERT_TRUE(c.Start("127.0.0.3", 0)) << c.StartError();
    a.SetSignal(0, sim::SSignal::Counts(0x000002));
    b.SetSignal(0, sim::SSignal::Counts(0x000003));
    c.SetSignal(0, sim::SSignal::Counts(0x000004));
    const struct {
        sim::CSimBoard* p;
        const char* pszAddr;
        uint8_t bCount;
    } boards[] = {{&a, "127.0.0.2", 2}, {&b, "127.0.0.3", 3}, {&c, "127.0.0.3", 4}};
    for (const auto& x : boards) {
        CRawClient client;
        ASSERT_TRUE(client.Connect(x.p->Port(), x.pszAddr));
        client.SendFrame(0x81);
        const Bytes v = client.Read(8);
        ASSERT_EQ(v.size(), 8u);
        EXPECT_EQ(v[5], x.bCount);
    }

    sim::CSimBoard d;
    EXPECT_FALSE(d.Start("127.0.0.2", a.Port()));
    EXPECT_EQ(d.StartErrno(), EADDRINUSE);
    EXPECT_NE(d.StartError().find("already uses this port"), std::string::npos) << d.StartError();
    EXPECT_FALSE(d.Start("not-an-address", 0));
    EXPECT_FALSE(d.Running());
}

TEST(BoardLifeTest, StopClosesAndRestartServesAgain)
{
    sim::CSimBoard board;
    ASSERT_TRUE(board.Start("127.0.0.1", 0));
    CRawClient client(board.Port());
    ASSERT_TRUE(board.WaitForConnection(2000));
    board.Stop();
    EXPECT_TRUE(client.Read(1, 2000).empty());
    EXPECT_TRUE(client.Closed());
    ASSERT_TRUE(board.Start("127.0.0.1", 0));
    CRawClient again(board.Port());
    again.SendFrame(0xA6);
    EXPECT_EQ(again.Read(3).size(), 3u);
}

}  // namespace
}  // namespace simtest
