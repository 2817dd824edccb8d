// The scan stream as a board sends it: the decoder on whatever state the
// application's records hold, the poll thread's packet reader and the event
// thread's point reader fed arbitrary chunks, would-blocks, errors and closes
// with arbitrary packet sizes, stop flags and ticks, and the trigger wait
// over an arbitrary ring.
//
// Input: one byte picks the piece (modulo 4), then its fields in the order
// read below.
#include "FuzzInput.h"

#include "base/Trace.h"
#include "ravix/ravix.h"
#include "scan/CircularBuffer.h"
#include "scan/MemoryByteSource.h"
#include "scan/PointReader.h"
#include "scan/ScanDecoder.h"
#include "scan/ScanPacketReader.h"
#include "scan/ScanStats.h"
#include "scan/TriggerWait.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr uint8_t SCAN_TYPES[] = {SINGLE_CHANNEL_SCAN, MULTI_CHANNEL_SCAN, MULTI_CHANNEL_CALIB_SCAN, EXTENDED_SCAN};
constexpr int MAX_CALLS = 300;

// The ring is 100 kB: one for the whole run, emptied per input.
CCircularBuffer& Ring()
{
    static CCircularBuffer* pRing = new CCircularBuffer;
    pRing->Clear();
    return *pRing;
}

// Fills the ring with ulCount points of a known pattern and returns them.
std::vector<uint8_t> Prefill(CCircularBuffer& ring, uint32_t ulCount)
{
    std::vector<uint8_t> points(ulCount * POINT_BYTES);
    for (std::size_t i = 0; i < points.size(); ++i) points[i] = static_cast<uint8_t>(i * 7 + 3);
    if (ulCount > 0) FUZZ_CHECK(ring.Insert(&ulCount, points.data()));
    return points;
}

// A script of chunks, would-blocks, errors and closes; the chunks' bytes in
// order are what a reader can have been served.
std::vector<uint8_t> BuildScript(CFuzzInput& in, CMemoryByteSource& src)
{
    std::vector<uint8_t> stream;
    const int nSteps = in.U8();
    for (int i = 0; i < nSteps && !in.Empty(); ++i) {
        const uint8_t bKind = in.U8();
        switch (bKind % 8) {
        case 5: src.WouldBlock(); break;
        case 6: src.Error(static_cast<int>(bKind)); break;
        case 7: src.Close(); break;
        default: {
            std::vector<uint8_t> chunk = in.Piece();
            stream.insert(stream.end(), chunk.begin(), chunk.end());
            src.Chunk(std::move(chunk));
            break;
        }
        }
    }
    return stream;
}

bool SameBytes(const uint8_t* p, const uint8_t* q, std::size_t n) { return n == 0 || std::memcmp(p, q, n) == 0; }

// Ticks: either an absolute value (the wrap included) or a step forward.
uint32_t NextTick(CFuzzInput& in, uint32_t dwNow)
{
    const uint32_t ulValue = in.U32();
    return (ulValue & 0x80000000u) ? ulValue << 1 : dwNow + (ulValue & 0x3FFF);
}

void FuzzDecoder(CFuzzInput& in)
{
    auto pObj = std::make_unique<SSCAN_OBJ>();
    auto pVolts = std::make_unique<SSCAN_VOLTS_BUFF>();
    SSCAN_OBJ& obj = *pObj;
    SSCAN_VOLTS_BUFF& volts = *pVolts;
    // Whatever the application left in its records: one fill byte for all
    // of them (0xFF makes every double a NaN), then the fields that steer.
    const uint8_t bFill = in.U8();
    std::memset(&obj, bFill, sizeof obj);
    std::memset(&volts, bFill, sizeof volts);
    const uint8_t bType = in.U8();
    obj.bScanType = (bType & 0x80) ? bType : SCAN_TYPES[bType % 4];
    obj.bSelChanOrNumOfChan = in.U8();
    obj.bAvg = in.U8();
    obj.bEffBitsSamples = in.U8();
    obj.bChanSettled = in.U8();
    obj.bADRange = in.U8();
    obj.bRunningChkSum = in.U8();
    obj.ulScansCompleted = in.U32();
    for (int32_t& l : volts.lSDCnt) l = in.I32();
    SStatsState st{};
    const uint8_t bRestart = in.U8();
    for (int c = 0; c < MAX_CHAN_ROWS; ++c) {
        st.m_bAvgRestart[c] = (bRestart >> c) & 1;
        st.m_bAvgIdx[c] = in.U8();
    }
    st.m_ulSettleCnt = in.U32();
    g_nDebugLevel = in.U8() % 5;  // the level-guarded paths, without a trace file

    const SSCAN_OBJ before = obj;
    while (!in.Empty()) {
        // One delivery: up to 300 points (more than the records hold) and a
        // tail of an incomplete point.
        const uint32_t ulWanted = in.U16() % 301;
        const std::vector<uint8_t> bytes = in.Bytes(ulWanted * POINT_BYTES + in.U8() % 5);
        const uint8_t bOldSum = obj.bRunningChkSum, bOldChk = obj.bChkSumError;
        const uint8_t bOldOvf = obj.bBufferOverflow, bOldAd = obj.bADChipCorrupted;
        const uint32_t ulOldScans = obj.ulScansCompleted;
        auto p = Exact(bytes);
        ProcessRcvdScanData(obj, volts, st, p.get(), static_cast<uint32_t>(bytes.size()));

        const uint32_t n = static_cast<uint32_t>(bytes.size() / POINT_BYTES < MAX_DATA_POINTS
                                                     ? bytes.size() / POINT_BYTES
                                                     : MAX_DATA_POINTS);
        FUZZ_CHECK(obj.ulRecvDataPoints == n);
        uint8_t bSum = bOldSum;
        bool bChk = false, bOvf = false, bAd = false;
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* b = &bytes[i * POINT_BYTES];
            FUZZ_CHECK(obj.lRawCounts[i] >= 0 && obj.lRawCounts[i] <= 0xFFFFFF);
            FUZZ_CHECK(obj.lRawCounts[i] == (b[1] << 16 | b[2] << 8 | b[3]));
            FUZZ_CHECK(obj.bDigIn[i] == b[0]);
            bSum = static_cast<uint8_t>(bSum + b[0] + b[1] + b[2] + b[3]);
            bChk |= ((bSum ^ b[4]) & 0x3F) != 0;
            bOvf |= (b[4] & 0x40) != 0;
            bAd |= (b[4] & 0x80) != 0;
        }
        FUZZ_CHECK(obj.bRunningChkSum == bSum);
        FUZZ_CHECK(obj.bChkSumError == (bChk ? 1 : bOldChk));
        FUZZ_CHECK(obj.bBufferOverflow == (bOvf ? 1 : bOldOvf));
        FUZZ_CHECK(obj.bADChipCorrupted == (bAd ? 1 : bOldAd));
        const uint32_t M = obj.bSelChanOrNumOfChan;
        if (obj.bScanType == SINGLE_CHANNEL_SCAN)
            FUZZ_CHECK(obj.ulScansCompleted == ulOldScans + n);
        else
            FUZZ_CHECK(obj.ulScansCompleted == ulOldScans + (M ? n / M : 0));
        // What describes the scan is the application's; decoding leaves it.
        FUZZ_CHECK(obj.bScanType == before.bScanType && obj.bSelChanOrNumOfChan == before.bSelChanOrNumOfChan);
        FUZZ_CHECK(obj.bAvg == before.bAvg && obj.bEffBitsSamples == before.bEffBitsSamples);
        FUZZ_CHECK(obj.bADRange == before.bADRange && obj.lBoardIndex == before.lBoardIndex);
        FUZZ_CHECK(std::memcmp(&obj.fRate, &before.fRate, sizeof obj.fRate) == 0);
        FUZZ_CHECK(obj.bChanSettled == before.bChanSettled || obj.bChanSettled == 1);
        for (int c = 0; c < MAX_CHAN_ROWS; ++c) FUZZ_CHECK(st.m_bAvgRestart[c] == 0 || st.m_bAvgRestart[c] == 1);
    }
    g_nDebugLevel = 0;
}

void FuzzPacketReader(CFuzzInput& in)
{
    CCircularBuffer& ring = Ring();
    Prefill(ring, in.U16() % MAX_CIRC_BUFF_SIZE);
    CMemoryByteSource src;
    BuildScript(in, src);
    CScanPacketReader reader;
    reader.Reset();

    uint32_t dwNow = in.U32();
    uint32_t ulStoredPoints = 0;
    SPacketReadParams params{};
    // A token seen while the stop was asked is reported once the ring takes
    // the points before it, perhaps at a later call: the stop must have been
    // asked at some call, not necessarily at this one.
    bool bEndEverIssued = false;
    for (int nCall = 0; nCall < MAX_CALLS; ++nCall) {
        if (!in.Empty()) {
            params.ulSndPkgSize = in.U8();
            const uint8_t bFlags = in.U8();
            params.bEndScanIssued = bFlags & 1;
            bEndEverIssued = bEndEverIssued || params.bEndScanIssued;
            params.bSingleChannel = bFlags & 2;
            dwNow = NextTick(in, dwNow);
            if (bFlags & 4) {  // the consumer takes some points
                static uint8_t sink[MAX_CIRC_BUFF_SIZE * POINT_BYTES];
                uint32_t ulTake = in.U16();
                ring.Remove(&ulTake, sink);
            }
        } else if (src.Drained()) {
            break;
        } else {
            dwNow += SCAN_INTRA_TIMEOUT_MS + 1;  // the rest of the script, timing packets out
        }
        params.dwNow = dwNow;
        const uint32_t ulBefore = ring.TotalDataPoints();
        const int nStateBefore = reader.State();
        bool bStop = true;
        const int nResult = reader.ReadScanPacket(src, ring, params, &bStop);
        const uint32_t ulAfter = ring.TotalDataPoints();

        FUZZ_CHECK(nResult >= 0 && nResult <= 2);
        FUZZ_CHECK(reader.m_bPktLen <= PKT_BUFF_SIZE);
        if (params.ulSndPkgSize == 0) {
            // No packet size, no scan: nothing read, a pending packet kept.
            FUZZ_CHECK(nResult == 0 && ulAfter == ulBefore && reader.State() == nStateBefore);
            continue;
        }
        FUZZ_CHECK(reader.State() >= SCAN_PKT_START && reader.State() <= SCAN_STOP_TOKEN);
        FUZZ_CHECK((nResult == 2) == (reader.State() == SCAN_PKT_COMPLETE || reader.State() == SCAN_STOP_TOKEN));
        FUZZ_CHECK(!bStop || bEndEverIssued);
        if (nResult == 1) {
            FUZZ_CHECK(ulAfter >= ulBefore && ulAfter - ulBefore <= PKT_BUFF_SIZE / POINT_BYTES);
            ulStoredPoints += ulAfter - ulBefore;
        } else {
            FUZZ_CHECK(ulAfter == ulBefore);
        }
        // The reader cannot store more than it was served.
        FUZZ_CHECK(static_cast<std::size_t>(ulStoredPoints) * POINT_BYTES <= src.Served());
    }
}

void FuzzPointReader(CFuzzInput& in)
{
    CCircularBuffer& ring = Ring();
    const std::vector<uint8_t> prefill = Prefill(ring, in.U16() % MAX_CIRC_BUFF_SIZE);
    CMemoryByteSource src;
    const std::vector<uint8_t> stream = BuildScript(in, src);
    CPointReader reader;
    uint32_t dwNow = in.U32();
    reader.Reset(dwNow);

    // Everything taken from the ring, in order: the prefill, then the stream.
    std::vector<uint8_t> taken;
    auto take = [&](uint32_t ulCount) {
        if (ulCount > ring.TotalDataPoints()) ulCount = ring.TotalDataPoints();
        std::vector<uint8_t> out(static_cast<std::size_t>(ulCount) * POINT_BYTES);
        if (ulCount == 0 || !ring.Remove(&ulCount, out.data())) return;
        taken.insert(taken.end(), out.begin(), out.begin() + ulCount * POINT_BYTES);
    };
    for (int nCall = 0; nCall < MAX_CALLS; ++nCall) {
        if (!in.Empty()) {
            dwNow = NextTick(in, dwNow);
            take(in.U16());
        } else if (src.Drained()) {
            break;
        } else {
            take(MAX_CIRC_BUFF_SIZE);  // a consumer that keeps up
        }
        const int nResult = reader.ReadDataPointsFromNetwork(src, ring, dwNow, "10.0.0.1");
        FUZZ_CHECK(nResult >= 0 && nResult <= 2);
        FUZZ_CHECK(reader.bDataPointCnt <= POINT_BYTES);
        FUZZ_CHECK(reader.bDataPointCnt < POINT_BYTES || nResult == 2);
        FUZZ_CHECK(nResult != 2 || ring.SpaceAvailable() == 0);
        FUZZ_CHECK(!reader.StopTokenPending(dwNow));
        FUZZ_CHECK(reader.StopTokenPending(dwNow + STOP_TOKEN_QUIET_MS + 1) ==
                   (reader.bDataPointCnt == 1 && reader.m_PartialPoint[0] == STOP_SCAN));
    }

    // Nothing lost, nothing invented, nothing reordered: the ring's points
    // and the pending part are exactly the bytes served after the prefill.
    take(MAX_CIRC_BUFF_SIZE);
    const std::size_t nServed = src.Served();
    FUZZ_CHECK(nServed <= stream.size());
    FUZZ_CHECK(taken.size() + reader.bDataPointCnt == prefill.size() + nServed);
    FUZZ_CHECK(SameBytes(taken.data(), prefill.data(), prefill.size()));
    FUZZ_CHECK(SameBytes(taken.data() + prefill.size(), stream.data(), taken.size() - prefill.size()));
    FUZZ_CHECK(SameBytes(reader.m_PartialPoint, stream.data() + (taken.size() - prefill.size()), reader.bDataPointCnt));
}

void FuzzTriggerWait(CFuzzInput& in)
{
    CCircularBuffer& ring = Ring();
    STriggerState trig;
    trig.Disarm();
    trig.Arm(in.U8(), in.U8());
    trig.m_bTrigFirstSample = in.Bool();
    trig.m_bTrigLastDigIn = in.U8();
    if (in.Bool()) trig.m_bTrigMask = in.U8();  // any mask the state could hold
    const uint32_t ulPerScan = in.U16() % 300;
    uint8_t bSum = in.U8();

    std::vector<uint8_t> held;  // the ring's content, oldest first
    while (!in.Empty()) {
        std::vector<uint8_t> more = in.Bytes(static_cast<std::size_t>(in.U8()) * POINT_BYTES);
        uint32_t ulMore = static_cast<uint32_t>(more.size() / POINT_BYTES);
        more.resize(ulMore * POINT_BYTES);
        if (ulMore > 0 && ring.Insert(&ulMore, more.data())) held.insert(held.end(), more.begin(), more.end());

        const bool bArmed = trig.m_bTrigArmed;
        const uint32_t ulScansBefore = trig.m_ulScansBeforeTrig;
        const uint8_t bOldSum = bSum;
        const uint32_t ulBefore = ring.TotalDataPoints();
        RunTriggerWait(trig, ring, ulPerScan, bSum);
        const uint32_t ulAfter = ring.TotalDataPoints();

        FUZZ_CHECK(ulAfter <= ulBefore && ulBefore == held.size() / POINT_BYTES);
        const uint32_t ulRemoved = ulBefore - ulAfter;
        const bool bValid = bArmed && ulPerScan >= 1 && ulPerScan <= TRIG_MAX_SCAN_POINTS;
        if (!bValid) {
            FUZZ_CHECK(ulRemoved == 0 && trig.m_bTrigArmed == bArmed && bSum == bOldSum);
            continue;
        }
        // Whole scans only, counted, and their check bytes kept in step.
        FUZZ_CHECK(ulRemoved % ulPerScan == 0);
        const bool bFired = !trig.m_bTrigArmed;
        FUZZ_CHECK(trig.m_ulScansBeforeTrig == ulScansBefore + ulRemoved / ulPerScan + (bFired ? 1 : 0));
        uint8_t bExpected = bOldSum;
        for (uint32_t i = 0; i < ulRemoved * POINT_BYTES; ++i)
            if (i % POINT_BYTES != 4) bExpected = static_cast<uint8_t>(bExpected + held[i]);
        FUZZ_CHECK(bSum == bExpected);
        // Armed still: every whole scan was looked at. Fired: its scan stays.
        FUZZ_CHECK(bFired ? ulAfter >= ulPerScan : ulAfter < ulPerScan);
        held.erase(held.begin(), held.begin() + ulRemoved * POINT_BYTES);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, std::size_t nSize)
{
    CFuzzInput in(pData, nSize);
    switch (in.U8() % 4) {
    case 0: FuzzDecoder(in); break;
    case 1: FuzzPacketReader(in); break;
    case 2: FuzzPointReader(in); break;
    case 3: FuzzTriggerWait(in); break;
    }
    return 0;
}
