// The board's pace and its own time limits; each case waits a second or so.
// Bounds are generous sanity limits, not measurements.
#include "SimFixture.h"
#include "sim/BoardEngine.h"

#include <fcntl.h>
#include <poll.h>
#include <thread>

namespace simtest {
namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

class BoardTimingTest : public CSimFixture {};

// The steady clock does not follow changes to the system time, so a clock adjustment in the middle
// of a test cannot bend the measured span.
double Seconds(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

TEST_F(BoardTimingTest, PacketsComeAtTheStatedRates)
{
    SetRate("100.0");
    // A converter shared by several positions divides the rate further: 100 conversions a second
    // give 100 / (5 * 4) = 5 scans for four positions and 100 / (5 * 2) = 10 for two entries.
    const struct {
        const char* pszName;
        uint8_t bCmd;
        Bytes vData;
        std::size_t nPointsPerScan;
        double fScansPerSec;
    } cases[] = {
        {"single channel", 0x87, {0x00, 0x32, 0}, 1, 100.0},
        {"multi channel, 4 positions", 0x88, {0x00, 0x14, 4}, 4, 100.0 / 20.0},
        {"extended, 2 entries", 0xA2, {0, 1, 0xFF, 0, 0, 0, 0}, 2, 100.0 / 10.0},
    };
    for (const auto& c : cases) {
        ASSERT_GT(StartScan(c.bCmd, c.vData), 0);
        const auto t0 = Clock::now();
        // The byte limit lies far above what a second can bring (about 500 bytes at 100 points a
        // second), so it is the time that ends the read.
        const Bytes v = m_client.Read(1 << 20, 1000);   // whatever comes within a second
        const double fScans = static_cast<double>(v.size()) / 5.0 / static_cast<double>(c.nPointsPerScan);
        // Scaled by the time that really passed, so a slow machine raises the expectation along
        // with the count. For 100 expected scans the bounds below are 40 and 160.
        const double fExpected = c.fScansPerSec * Seconds(t0);
        EXPECT_GE(fScans, fExpected * 0.5 - 10) << c.pszName;
        EXPECT_LE(fScans, fExpected * 1.5 + 10) << c.pszName;
        StopScan();
    }
}

TEST_F(BoardTimingTest, IncompleteFrameIsDroppedAfterTheCommandTimeout)
{
    // The length byte counts the whole frame, command and checksum included: nine bytes are
    // promised and four sent.
    m_client.SendRaw({0x8C, 0x09, '1', '0'});
    const auto t0 = Clock::now();
    // The board waits for the rest, then gives up and logs it.
    while (m_board.LogRecords().empty() && Seconds(t0) < 5.0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto vLog = m_board.LogRecords();
    ASSERT_EQ(vLog.size(), 1u);
    EXPECT_EQ(vLog[0].bCode, sim::LOG_CMD_TIMEOUT);
    EXPECT_GE(Seconds(t0), sim::CMD_TIMEOUT_MS / 1000.0 * 0.5);
    EXPECT_TRUE(m_board.Received().empty());
    ExpectInStep();
}

TEST_F(BoardTimingTest, DelayedReplyAndSplitPacket)
{
    m_board.AddAnswerFault({sim::EAnswerFault::DELAY, 0xA6, 600});
    m_client.SendFrame(0xA6);
    // Finding nothing here consumes nothing, so the next read still gets the whole reply.
    EXPECT_TRUE(m_client.Read(3, 200).empty()) << "not yet";
    EXPECT_EQ(m_client.Read(3, 3000), (Bytes{0xA6, 0x00, 0xA6}));

    SetRate("1000.0");
    sim::SStreamFaults f;
    f.ulSplitAtByte = 23;
    f.ulSplitPauseMs = 600;
    m_board.SetStreamFaults(f);
    // 0x0019 asks for packets of 25 bytes, five points each. The split after byte 23 leaves two
    // bytes for after the pause.
    ASSERT_EQ(StartScan(0x87, {0x00, 0x19, 0}), 25);
    EXPECT_EQ(m_client.Read(25, 400).size(), 23u) << "the packet stops short for a while";
    EXPECT_EQ(m_client.Read(2, 3000).size(), 2u);
    m_board.SetStreamFaults({});
    StopScan();
}

TEST(BoardUnreachableTest, ConnectTimesOutUntilTheBoardTakesConnectionsAgain)
{
    sim::CSimBoard board;
    ASSERT_TRUE(board.Start("127.0.0.1", 0));
    board.SetUnreachable(true);
    auto Connects = [&](int nTimeoutMs) {
        // Non-blocking, so connect returns at once and poll can bound the wait for its outcome.
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(board.Port());
        inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
        connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        pollfd p{fd, POLLOUT, 0};
        int nErr = -1;
        // A socket turns writable when the attempt ends, in success or failure; SO_ERROR tells
        // which. On a time-out nErr keeps its -1 and the result is false.
        if (poll(&p, 1, nTimeoutMs) == 1) {
            socklen_t n = sizeof nErr;
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &nErr, &n);
        }
        close(fd);
        return nErr == 0;
    };
    EXPECT_FALSE(Connects(700)) << "neither accepted nor refused";
    EXPECT_EQ(board.ConnectionsAccepted(), 0u);
    board.SetUnreachable(false);
    CRawClient client(board.Port());
    ASSERT_TRUE(board.WaitForConnection(3000));
    client.SendFrame(0xA6);
    EXPECT_EQ(client.Read(3).size(), 3u);
    // The attempt given up above must not be counted as a connection.
    EXPECT_EQ(board.ConnectionsAccepted(), 1u);
}

}  // namespace
}  // namespace simtest
