#include "ScanTestUtil.h"

#include "scan/MemoryByteSource.h"
#include "scan/ScanPacketReader.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace {

// One call of the reader: the bytes the board has sent by then (none, a
// chunk, a read error or a close), the tick of the call, what it must return.
struct SCall {
    enum EKind { QUIET, BYTES, ERROR, CLOSE } eKind;
    Bytes bytes;
    uint32_t dwNow;
    int nResult;
    bool bStopToken;
};

struct SPacketCase {
    const char* pszName;
    uint32_t ulSndPkgSize;
    bool bEndScanIssued;
    bool bSingleChannel;
    std::vector<SCall> calls;
    Bytes expectRing;    // the points stored, in order
    const char* pszTrace;  // a line the reader must have traced, or null
};

std::vector<uint8_t> RingBytes(CCircularBuffer& ring)
{
    uint32_t n = ring.TotalDataPoints();
    std::vector<uint8_t> out(static_cast<std::size_t>(n) * POINT_BYTES);
    if (n) ring.Remove(&n, out.data());
    return out;
}

class PacketReaderCases : public ::testing::TestWithParam<SPacketCase> {};

TEST_P(PacketReaderCases, Reads)
{
    const SPacketCase& c = GetParam();
    CTraceCapture trace(1);
    auto ring = std::make_unique<CCircularBuffer>();
    CScanPacketReader reader;
    reader.Reset();
    CMemoryByteSource src;
    for (std::size_t i = 0; i < c.calls.size(); ++i) {
        const SCall& call = c.calls[i];
        switch (call.eKind) {
        case SCall::QUIET: break;
        case SCall::BYTES: src.Chunk(call.bytes); break;
        case SCall::ERROR: src.Error(104); break;
        case SCall::CLOSE: src.Close(); break;
        }
        const SPacketReadParams p{c.ulSndPkgSize, c.bEndScanIssued, c.bSingleChannel, call.dwNow};
        bool bStop = !call.bStopToken;
        const int nReads = src.Reads();
        EXPECT_EQ(reader.ReadScanPacket(src, *ring, p, &bStop), call.nResult) << "call " << i;
        EXPECT_EQ(bStop, call.bStopToken) << "call " << i;
        // A reader never spins: a few reads per call at most.
        EXPECT_LE(src.Reads() - nReads, 3) << "call " << i;
    }
    EXPECT_EQ(RingBytes(*ring), c.expectRing);
    if (c.pszTrace) {
        EXPECT_TRUE(trace.Has(c.pszTrace)) << trace.Text();
    }
}

CPointStream g_Board;
const Bytes P5 = g_Board.Points(5);            // one packet of 5 points
const Bytes P5B = g_Board.Points(5, 0x123456);  // the next one
const Bytes PART23 = Concat(Bytes(P5.begin(), P5.begin() + 22), {0x8A});
const Bytes FIRST4(P5.begin(), P5.begin() + 20);
const Bytes P2 = g_Board.Points(2);
const Bytes BIG = g_Board.Points(68);  // two buffers full

const SPacketCase PACKET_CASES[] = {
    {"WholePacket", 5, false, true, {{SCall::BYTES, P5, 1000, 1, false}}, P5, nullptr},
    {"PartialCompletedLater",
     5,
     false,
     true,
     {{SCall::BYTES, Bytes(P5.begin(), P5.begin() + 7), 1000, 0, false},
      {SCall::QUIET, {}, 1100, 0, false},
      {SCall::BYTES, Bytes(P5.begin() + 7, P5.end()), 2900, 1, false}},
     P5,
     nullptr},
    // The deadline is set on the call after the first part: 1000 + 2000.
    {"StopTokenAfterQuietSingleChannel",
     5,
     true,
     true,
     {{SCall::BYTES, PART23, 1000, 0, false},
      {SCall::QUIET, {}, 1000, 0, false},
      {SCall::QUIET, {}, 3000, 0, false},
      {SCall::QUIET, {}, 3001, 1, true}},
     FIRST4,
     nullptr},
    {"OutOfSyncDroppedThenResumes",
     5,
     false,
     true,
     {{SCall::BYTES, PART23, 1000, 0, false},
      {SCall::QUIET, {}, 1000, 0, false},
      {SCall::QUIET, {}, 3001, 0, false},
      {SCall::BYTES, P5B, 3100, 1, false}},
     P5B,
     "\n In SCAN_INTRA_TIMEOUT, OUT OF SYNC, EndScanIssued = 0, Last byte = 138"},
    {"PartialMultiChannelScanBeforeTokenDropped",
     4,
     true,
     false,
     {{SCall::BYTES, Concat(Bytes(P5.begin(), P5.begin() + 10), {0x8A}), 50, 0, false},
      {SCall::QUIET, {}, 50, 0, false},
      {SCall::QUIET, {}, 2051, 0, true}},
     {},
     nullptr},
    {"LoneTokenStops",
     1,
     true,
     true,
     {{SCall::BYTES, {0x8A}, 50, 0, false}, {SCall::QUIET, {}, 50, 0, false}, {SCall::QUIET, {}, 2051, 0, true}},
     {},
     nullptr},
    {"NoTokenWithoutEndScan",
     1,
     false,
     true,
     {{SCall::BYTES, {0x8A}, 50, 0, false}, {SCall::QUIET, {}, 50, 0, false}, {SCall::QUIET, {}, 2051, 0, false}},
     {},
     "OUT OF SYNC, EndScanIssued = 0, Last byte = 138"},
    {"ClosedSocketNoSpin",
     5,
     false,
     true,
     {{SCall::CLOSE, {}, 10, 0, false}, {SCall::QUIET, {}, 20, 0, false}},
     {},
     "\nSocket error, code 0"},
    {"SocketErrorDropsPartialPacket",
     2,
     false,
     true,
     {{SCall::BYTES, Bytes(P2.begin(), P2.begin() + 3), 10, 0, false},
      {SCall::ERROR, {}, 20, 0, false},
      {SCall::BYTES, P5B, 30, 1, false}},
     Bytes(P5B.begin(), P5B.begin() + 10),
     "\nSocket error, code 104"},
    // A packet size beyond the packet buffer is read in buffer-sized pieces.
    {"OversizedPacketCappedAtBuffer",
     100,
     false,
     true,
     {{SCall::BYTES, BIG, 10, 1, false}, {SCall::QUIET, {}, 20, 1, false}},
     BIG,
     nullptr},
    {"ZeroPacketSizeReadsNothing", 0, false, true, {{SCall::BYTES, P5, 10, 0, false}}, {}, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Stream, PacketReaderCases, ::testing::ValuesIn(PACKET_CASES),
                         CaseName());

TEST(PacketReader, FullRingKeepsPacketForLaterCall)
{
    auto ring = std::make_unique<CCircularBuffer>();
    CPointStream board;
    const Bytes fill = board.Points(19997);
    uint32_t n = 19997;
    ASSERT_TRUE(ring->Insert(&n, fill.data()));  // room for 2 points
    CScanPacketReader reader;
    reader.Reset();
    CMemoryByteSource src;
    const Bytes pkt = board.Points(3, 0xABCDEF);
    src.Chunk(pkt);
    const SPacketReadParams p{3, false, true, 100};
    bool bStop = false;
    EXPECT_EQ(reader.ReadScanPacket(src, *ring, p, &bStop), 2);
    EXPECT_EQ(reader.State(), SCAN_PKT_COMPLETE);
    EXPECT_EQ(reader.ReadScanPacket(src, *ring, p, &bStop), 2);
    EXPECT_EQ(ring->TotalDataPoints(), 19997u);

    std::vector<uint8_t> out(19997 * POINT_BYTES);
    n = 19997;
    ASSERT_TRUE(ring->Remove(&n, out.data()));
    EXPECT_EQ(reader.ReadScanPacket(src, *ring, p, &bStop), 1);
    EXPECT_EQ(RingBytes(*ring), pkt);
}

TEST(PacketReader, FullRingKeepsPointsBeforeToken)
{
    auto ring = std::make_unique<CCircularBuffer>();
    CPointStream board;
    const Bytes fill = board.Points(19999);
    uint32_t n = 19999;
    ASSERT_TRUE(ring->Insert(&n, fill.data()));
    CScanPacketReader reader;
    reader.Reset();
    CMemoryByteSource src;
    const Bytes tail = Concat(board.Points(2), {0x8A});
    src.Chunk(tail);
    bool bStop = false;
    SPacketReadParams p{5, true, true, 100};
    EXPECT_EQ(reader.ReadScanPacket(src, *ring, p, &bStop), 0);
    EXPECT_EQ(reader.ReadScanPacket(src, *ring, p, &bStop), 0);
    p.dwNow = 2101;
    EXPECT_EQ(reader.ReadScanPacket(src, *ring, p, &bStop), 2);
    EXPECT_FALSE(bStop);

    std::vector<uint8_t> out(19999 * POINT_BYTES);
    ASSERT_TRUE(ring->Remove(&n, out.data()));
    EXPECT_EQ(reader.ReadScanPacket(src, *ring, p, &bStop), 1);
    EXPECT_TRUE(bStop);
    EXPECT_EQ(RingBytes(*ring), Bytes(tail.begin(), tail.begin() + 10));
}

struct STickCase {
    uint32_t dwFirst;   // tick of the call that starts the intra-packet timer
    uint32_t dwLater;   // tick of a later quiet call
    int nStateAfterFirst;
    bool bTimedOut;     // the later call dropped the partial packet
};

class PacketTickCases : public ::testing::TestWithParam<STickCase> {};

TEST_P(PacketTickCases, IntraPacketDeadline)
{
    const STickCase& c = GetParam();
    auto ring = std::make_unique<CCircularBuffer>();
    CScanPacketReader reader;
    reader.Reset();
    CMemoryByteSource src;
    CPointStream board;
    src.Chunk(Bytes(7, 0x11));
    bool bStop = false;
    SPacketReadParams p{2, false, true, c.dwFirst};
    EXPECT_EQ(reader.ReadScanPacket(src, *ring, p, &bStop), 0);  // part of a packet
    EXPECT_EQ(reader.ReadScanPacket(src, *ring, p, &bStop), 0);
    EXPECT_EQ(reader.State(), c.nStateAfterFirst);
    p.dwNow = c.dwLater;
    EXPECT_EQ(reader.ReadScanPacket(src, *ring, p, &bStop), 0);
    EXPECT_EQ(reader.State() == SCAN_PKT_START, c.bTimedOut);
}

INSTANTIATE_TEST_SUITE_P(
    Ticks, PacketTickCases,
    ::testing::Values(STickCase{1000, 3000, SCAN_PKT_RECV_REST, false},
                      STickCase{1000, 3001, SCAN_PKT_RECV_REST, true},
                      // Less than 3000 ms before the wrap the timer waits.
                      STickCase{0xFFFFF448, 0xFFFFFFFF, SCAN_INTRA_TIMER, false},
                      STickCase{0xFFFFF447, 0xFFFFFC17, SCAN_PKT_RECV_REST, false},
                      STickCase{0xFFFFF447, 0xFFFFFC18, SCAN_PKT_RECV_REST, true},
                      // A tick that wrapped past the deadline between calls.
                      STickCase{0xFFFFF447, 5, SCAN_PKT_RECV_REST, true}));

}  // namespace

namespace {

// Arbitrary bytes, chunking, times and packet sizes (also beyond the packet
// buffer): the reader stays in its states and stores only bytes it was sent.
TEST(PacketReader, ArbitraryStreamStaysInBounds)
{
    std::mt19937 rng(777);
    for (int nRun = 0; nRun < 300; ++nRun) {
        auto ring = std::make_unique<CCircularBuffer>();
        CScanPacketReader reader;
        reader.Reset();
        CMemoryByteSource src;
        const SPacketReadParams base{static_cast<uint32_t>(rng() % 60), rng() % 2 == 0, rng() % 2 == 0, 0};
        uint32_t dwNow = rng() % 2 ? 0xFFFFF000 + rng() % 0x1000 : rng() % 100000;
        bool bStopped = false;
        for (int nCall = 0; nCall < 60; ++nCall) {
            switch (rng() % 6) {
            case 0: src.WouldBlock(); break;
            case 1: src.Error(static_cast<int>(rng() % 200)); break;
            default: {
                Bytes chunk(rng() % 400);
                for (uint8_t& b : chunk) b = rng() % 4 ? static_cast<uint8_t>(rng()) : 0x8A;
                src.Chunk(chunk);
            }
            }
            dwNow += rng() % 3000;
            SPacketReadParams p = base;
            p.dwNow = dwNow;
            bool bStop = false;
            const int nResult = reader.ReadScanPacket(src, *ring, p, &bStop);
            ASSERT_GE(nResult, 0);
            ASSERT_LE(nResult, 2);
            ASSERT_GE(reader.State(), SCAN_PKT_START);
            ASSERT_LE(reader.State(), SCAN_PKT_COMPLETE);
            ASSERT_LE(reader.m_bPktLen, PKT_BUFF_SIZE);
            bStopped = bStopped || bStop;
        }
        EXPECT_LE(ring->TotalDataPoints() * POINT_BYTES, src.Served());
        EXPECT_TRUE(!bStopped || base.bEndScanIssued) << "stop token without a stop";
    }
}

}  // namespace
