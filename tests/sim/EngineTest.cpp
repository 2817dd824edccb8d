// The board's inner working on a clock of the test's own: pacing, held
// points, command time-out and timed faults, exactly and without waiting.
#include "RawClient.h"
#include "sim/BoardEngine.h"

#include <gtest/gtest.h>

namespace sim {
namespace {

using Bytes = std::vector<uint8_t>;
using std::chrono::milliseconds;

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_t0 = Clock::now();
        m_engine.OnConnect(m_t0);
    }
    void Send(uint8_t bCmd, const Bytes& vData, TimePoint t)
    {
        const Bytes v = simtest::CRawClient::Frame(bCmd, vData);
        m_engine.OnBytes(v.data(), v.size(), t);
    }
    // What the board has put out by time t.
    Bytes Drain(TimePoint t)
    {
        m_engine.OnTime(t);
        Bytes v;
        COutQueue& q = m_engine.Out();
        while (!q.Empty() && q.Front().tNotBefore <= t) {
            const SOutChunk& c = q.Front();
            v.insert(v.end(), c.vBytes.begin() + static_cast<std::ptrdiff_t>(c.nSent), c.vBytes.end());
            q.PopFront();
        }
        return v;
    }
    void Rate(const char* psz, TimePoint t)
    {
        Bytes vText(6, 0);
        for (int i = 0; psz[i]; ++i) vText[i] = static_cast<uint8_t>(psz[i]);
        Send(0x8C, vText, t);
        ASSERT_EQ(Drain(t).size(), 18u);
    }
    TimePoint At(int nMs) const { return m_t0 + milliseconds(nMs); }

    CBoardEngine m_engine;
    TimePoint m_t0;
};

TEST_F(EngineTest, StreamsAtTheStatedRates)
{
    const struct {
        const char* pszName;
        const char* pszRate;
        uint8_t bCmd;
        Bytes vData;
        std::size_t nPacket;               // points
        std::vector<std::pair<int, std::size_t>> vAt;   // ms after the start, points out by then
    } cases[] = {
        // 100.0079 conversions per second, 10 a packet
        {"single", "100.0", 0x87, {0x00, 0x32, 0}, 10, {{99, 0}, {100, 10}, {999, 90}, {1000, 100}, {10000, 1000}}},
        // one scan of 4 per packet, at 100 / (5 * 4) scans per second
        {"multi", "100.0", 0x88, {0x00, 0x14, 4}, 4, {{199, 0}, {200, 4}, {1000, 20}, {10000, 200}}},
        // 1000 / (5 * 5) = 40 scans per second
        {"extended", "1000.0", 0xA2, {0, 3, 0xFF, 0, 0, 1, 0}, 5, {{24, 0}, {25, 5}, {1000, 200}}},
    };
    for (const auto& c : cases) {
        Rate(c.pszRate, m_t0);
        Send(c.bCmd, c.vData, m_t0);
        const Bytes vStart = Drain(m_t0);
        ASSERT_EQ(vStart.size(), 6u) << c.pszName;
        EXPECT_EQ(frame::Be16(vStart.data() + 3), 5 * c.nPacket);
        std::size_t nBytes = 0;
        for (const auto& [nMs, nPoints] : c.vAt) {
            nBytes += Drain(At(nMs)).size();
            EXPECT_EQ(nBytes, 5 * nPoints) << c.pszName << " at " << nMs << " ms";
            EXPECT_GT(m_engine.NextWake(At(nMs)), At(nMs)) << c.pszName;
        }
        Send(0x8A, {}, At(c.vAt.back().first));
        Drain(At(c.vAt.back().first));
        ASSERT_FALSE(m_engine.Scanning());
        m_t0 = At(c.vAt.back().first);
    }
}

TEST_F(EngineTest, StopSendsTheHeldPointsThenTheToken)
{
    Rate("10.0", m_t0);
    Send(0x87, {0x00, 0x32, 0}, m_t0);
    ASSERT_EQ(Drain(m_t0).size(), 6u);
    EXPECT_TRUE(Drain(At(450)).empty()) << "four points converted, none sent";
    Send(0x8A, {}, At(450));
    const Bytes v = Drain(At(450));
    ASSERT_EQ(v.size(), 4u * 5u + 1u);
    EXPECT_EQ(v.back(), 0x8A);

    // A multi-channel scan drops the scan the stop cut short.
    Send(0x88, {0x00, 0x0A, 2}, At(1000));
    ASSERT_EQ(Drain(At(1000)).size(), 6u);
    Send(0x8A, {}, At(1000 + 1600));   // 2 points a second: one scan of 2 sent, a third point converted
    EXPECT_EQ(Drain(At(2600)).size(), 2u * 5u + 1u);
}

TEST_F(EngineTest, IncompleteFrameTimesOut)
{
    const Bytes vPart = {0x8D, 0x04};
    m_engine.OnBytes(vPart.data(), vPart.size(), m_t0);
    EXPECT_EQ(m_engine.NextWake(m_t0), At(CMD_TIMEOUT_MS));
    m_engine.OnTime(At(CMD_TIMEOUT_MS - 1));
    EXPECT_TRUE(m_engine.Log().Records().empty());
    m_engine.OnTime(At(CMD_TIMEOUT_MS));
    ASSERT_EQ(m_engine.Log().Records().size(), 1u);
    EXPECT_EQ(m_engine.Log().Records()[0].bCode, LOG_CMD_TIMEOUT);
    // The next frame is read from its own first byte.
    Send(0xA6, {}, At(CMD_TIMEOUT_MS + 1));
    EXPECT_EQ(Drain(At(CMD_TIMEOUT_MS + 1)), (Bytes{0xA6, 0x00, 0xA6}));
}

TEST_F(EngineTest, DelayBurstAndSplit)
{
    m_engine.Settings().faults.vAnswer.push_back({EAnswerFault::DELAY, 0xA6, 250});
    Send(0xA6, {}, m_t0);
    EXPECT_TRUE(Drain(At(249)).empty());
    EXPECT_EQ(Drain(At(250)).size(), 3u);

    Rate("100.0", At(250));
    m_t0 = At(250);
    m_engine.Settings().faults.stream.ulBurstPackets = 3;
    Send(0x87, {0x00, 0x32, 0}, m_t0);
    ASSERT_EQ(Drain(m_t0).size(), 6u);
    EXPECT_TRUE(Drain(At(250)).empty()) << "two packets due, held for the burst";
    EXPECT_EQ(Drain(At(300)).size(), 3u * 50u);
    // The stop sends the two packets held for the burst, the five points
    // converted since, and the token.
    Send(0x8A, {}, At(550));
    EXPECT_EQ(Drain(At(550)).size(), 2u * 50u + 5u * 5u + 1u);

    m_engine.Settings().faults.stream = {};
    m_engine.Settings().faults.stream.ulSplitAtByte = 23;
    m_engine.Settings().faults.stream.ulSplitPauseMs = 500;
    m_t0 = At(1000);
    Send(0x87, {0x00, 0x19, 0}, m_t0);
    ASSERT_EQ(Drain(m_t0).size(), 6u);
    EXPECT_EQ(Drain(At(50)).size(), 23u);
    EXPECT_EQ(Drain(At(549)).size(), 0u);
    EXPECT_GE(Drain(At(550)).size(), 2u);
}

TEST_F(EngineTest, SlowAndStalledStream)
{
    Rate("100.0", m_t0);
    m_engine.Settings().faults.stream.fRateFactor = 0.5;
    Send(0x87, {0x00, 0x32, 0}, m_t0);
    ASSERT_EQ(Drain(m_t0).size(), 6u);
    EXPECT_EQ(Drain(At(1000)).size(), 50u * 5u) << "half the points";
    m_engine.Settings().faults.stream.fRateFactor = 0.0;
    EXPECT_TRUE(Drain(At(5000)).empty()) << "a stalled stream sends nothing";
    EXPECT_EQ(m_engine.NextWake(At(5000)), TimePoint::max());
    EXPECT_TRUE(m_engine.Scanning());
}

TEST_F(EngineTest, UnsentStreamOverflowsTheBoardsBuffer)
{
    // Nobody drains the queue: the board keeps what fits and flags the loss.
    Rate("1000.0", m_t0);
    m_engine.Settings().signals.aChannel[0] = SSignal::Ramp(0, 1);
    Send(0x87, {0x00, 0x32, 0}, m_t0);
    for (int nMs = 0; nMs <= 120000; nMs += 1000) m_engine.OnTime(At(nMs));
    EXPECT_LE(m_engine.Out().Bytes(), BOARD_BUFFER_BYTES + 6 + 50);
    ASSERT_FALSE(m_engine.Log().Records().empty());
    EXPECT_EQ(m_engine.Log().Records()[0].bCode, LOG_BUFFER_OVERFLOW);
    m_engine.Out().Clear();
    const Bytes v = Drain(At(121000));
    ASSERT_GE(v.size(), 5u);
    EXPECT_EQ(v[4] & 0x40, 0x40) << "the first point after the loss carries the overflow bit";
    EXPECT_GT(frame::Be24(v.data() + 1), 100000u) << "lost points are not sent late";
}

}  // namespace
}  // namespace sim
