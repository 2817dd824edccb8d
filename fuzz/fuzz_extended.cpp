// Extended scans: the plan from any request the application can pass, the
// start with any number of points the board announces, and the reads of
// whole scans from a ring of arbitrary points with whatever averaging,
// range and statistics settings the records hold.
//
// Input: the request (four int32, four bytes), the announced points
// (uint16), the records' settings, then rounds of points and reads.
#include "FuzzInput.h"

#include "base/Trace.h"
#include "ravix/ravix.h"
#include "scan/CircularBuffer.h"
#include "scan/ExtendedScan.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t MAX_SCANS_WANTED = 600;

bool InMuxRange(int32_t lStart, int32_t lEnd) { return lStart < 0 || (lStart <= lEnd && lEnd < 16); }

void CheckPlan(const SExtendedRequest& request, const SExtendedPlan& plan, bool bPlanned)
{
    const bool bCalibration = request.bCalibration != 0;
    FUZZ_CHECK(plan.bScanType == (bCalibration ? EXTENDED_CALIB_SCAN : EXTENDED_SCAN));
    FUZZ_CHECK(plan.bTableLen <= MAX_EX_TABLE);
    FUZZ_CHECK(bPlanned == (plan.bEntryCount != 0));
    FUZZ_CHECK(plan.bCmdData[0] == (request.lAd0Start < 0 ? EX_NO_START : static_cast<uint8_t>(request.lAd0Start)));
    FUZZ_CHECK(plan.bCmdData[2] == (request.lAd1Start < 0 ? EX_NO_START : static_cast<uint8_t>(request.lAd1Start)));
    FUZZ_CHECK(!bCalibration || (plan.bCmdData[4] == 1 && plan.bCmdData[5] == 1));
    // A request within the multiplexers' 16 sub-channels is the table the
    // board will announce: AD0 entries, AD1 entries, AD6, AD7, in that order.
    if (!InMuxRange(request.lAd0Start, request.lAd0End) || !InMuxRange(request.lAd1Start, request.lAd1End)) return;
    FUZZ_CHECK(plan.bTableLen == plan.bEntryCount);
    uint8_t expected[MAX_EX_TABLE];
    uint32_t n = 0;
    if (request.lAd0Start >= 0)
        for (int32_t s = request.lAd0Start; s <= request.lAd0End; ++s) expected[n++] = static_cast<uint8_t>(s);
    if (request.lAd1Start >= 0)
        for (int32_t s = request.lAd1Start; s <= request.lAd1End; ++s) expected[n++] = static_cast<uint8_t>(0x10 + s);
    if (bCalibration || request.bAd6) expected[n++] = EX_ENTRY_AD6;
    if (bCalibration || request.bAd7) expected[n++] = EX_ENTRY_AD7;
    FUZZ_CHECK(n == plan.bTableLen && std::memcmp(expected, plan.bTable, n) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, std::size_t nSize)
{
    CFuzzInput in(pData, nSize);
    SExtendedRequest request{};
    request.lAd0Start = in.I32();
    request.lAd0End = in.I32();
    request.lAd1Start = in.I32();
    request.lAd1End = in.I32();
    request.bAd6 = in.U8();
    request.bAd7 = in.U8();
    request.bCalibration = in.U8();
    request.bMuxInverted = in.U8();
    SExtendedPlan plan;
    std::memset(&plan, 0xA5, sizeof plan);
    const bool bPlanned = PlanExtendedScan(request, &plan);
    CheckPlan(request, plan, bPlanned);

    // Now and then a plan no request makes: any table length and entries.
    const uint8_t bSetup = in.U8();
    if (bSetup & 1) {
        plan.bTableLen = in.U8();
        in.Fill(plan.bTable, sizeof plan.bTable);
    }
    const uint32_t ulAnnounced = in.U16() / 5;

    auto pEx = std::make_unique<CExtendedScan>();
    CExtendedScan& ex = *pEx;
    const bool bBegun = ex.Begin(plan, ulAnnounced);
    const uint32_t ulTableLen = plan.bTableLen < MAX_EX_TABLE ? plan.bTableLen : MAX_EX_TABLE;
    FUZZ_CHECK(bBegun == (ulAnnounced >= 1 && ulAnnounced <= ulTableLen));
    if (bBegun) {
        FUZZ_CHECK(ex.m_ulExPointsPerScan == ulAnnounced && ex.m_ulExPktBytes == ulAnnounced * POINT_BYTES);
        FUZZ_CHECK(ex.m_bExTableLen == ulTableLen && ex.m_bExStatEntry == plan.bTable[ulTableLen - 1]);
        FUZZ_CHECK(std::memcmp(ex.m_ExScanTable, plan.bTable, ulTableLen) == 0);
    } else {
        FUZZ_CHECK(ex.m_ulExPointsPerScan == 0 && ex.m_ulExPktBytes == 0 && ex.m_bExTableLen == 0);
    }
    const uint32_t P = bBegun ? ulAnnounced : 0;

    auto pObj = std::make_unique<SSCAN_OBJ>();
    SSCAN_OBJ& obj = *pObj;
    std::memset(&obj, 0, sizeof obj);
    obj.bScanType = (bSetup & 2) ? in.U8() : plan.bScanType;
    obj.bAvg = in.U8();
    obj.bADRange = in.U8();
    obj.bEffBitsSamples = in.U8();
    if (bSetup & 4) ex.SelectStatEntry(in.U8());
    g_nDebugLevel = in.U8() % 3;  // the level-guarded paths, without a trace file
    const bool bCalibration = obj.bScanType == EXTENDED_CALIB_SCAN;
    // Only a reset sets bAvg and bEffBitsSamples; changed behind the driver's
    // back, the averages and deviations may leave the counts' range until the
    // next reset, though never the buffers.
    bool bSettingsKept = true;

    static CCircularBuffer* pRing = new CCircularBuffer;
    CCircularBuffer& ring = *pRing;
    ring.Clear();
    std::vector<uint8_t> held;  // the ring's points, oldest first
    uint8_t bSum = 0;

    while (!in.Empty()) {
        const uint8_t bRound = in.U8();
        std::vector<uint8_t> more = in.Bytes(static_cast<std::size_t>(in.U8()) * POINT_BYTES);
        uint32_t ulMore = static_cast<uint32_t>(more.size() / POINT_BYTES);
        more.resize(ulMore * POINT_BYTES);
        if (ulMore > 0 && ring.Insert(&ulMore, more.data())) held.insert(held.end(), more.begin(), more.end());
        if (bRound & 1) {
            obj.bAvg = in.U8();
            bSettingsKept = false;
        }
        if (bRound & 2) {
            obj.bEffBitsSamples = in.U8();
            bSettingsKept = false;
        }
        if (bRound & 4) ex.SelectStatEntry(in.U8());
        if (bRound & 8) {
            ex.ResetExStats();
            bSettingsKept = true;
        }

        const uint32_t W = in.U16() % MAX_SCANS_WANTED;
        const bool bCounts = bRound & 0x10;
        const std::size_t nOut = static_cast<std::size_t>(W) * P;
        std::unique_ptr<double[]> pfOut(bCounts ? nullptr : new double[nOut ? nOut : 1]);
        std::unique_ptr<int32_t[]> plOut(bCounts ? new int32_t[nOut ? nOut : 1] : nullptr);
        std::unique_ptr<uint8_t[]> pbDigIn(new uint8_t[nOut ? nOut : 1]);
        const uint32_t ulHeldBefore = P ? ring.TotalDataPoints() / P : 0;
        uint32_t ulRead = 0xDEAD, ulHeld = 0xDEAD, ulRemovedCalls = 0;
        const bool bOk = ex.ReadExScanData(obj, ring, pfOut.get(), plOut.get(), pbDigIn.get(), W, &ulRead, &ulHeld,
                                           [&] { ++ulRemovedCalls; });

        FUZZ_CHECK(bOk);
        FUZZ_CHECK(ulRead <= W && ulRead <= ulHeldBefore && ulHeld == ulHeldBefore - ulRead);
        FUZZ_CHECK(ulRemovedCalls == ulRead);
        FUZZ_CHECK(ring.TotalDataPoints() * POINT_BYTES == held.size() - static_cast<std::size_t>(ulRead) * P * POINT_BYTES);
        if (W > 0) FUZZ_CHECK(ulRead == (W < ulHeldBefore ? W : ulHeldBefore));
        for (std::size_t i = 0; i < static_cast<std::size_t>(ulRead) * P; ++i) {
            const uint8_t* pPoint = &held[i * POINT_BYTES];
            FUZZ_CHECK(pbDigIn[i] == pPoint[0]);
            bSum = static_cast<uint8_t>(bSum + pPoint[0] + pPoint[1] + pPoint[2] + pPoint[3]);
            if (bCounts) {
                const int32_t lLimit = bCalibration ? (1 << 24) : (1 << 23);
                if (bSettingsKept) FUZZ_CHECK(plOut[i] >= -lLimit && plOut[i] <= lLimit);
            } else {
                FUZZ_CHECK(std::isfinite(pfOut[i]));
                if (bSettingsKept) FUZZ_CHECK(std::fabs(pfOut[i]) <= 14.001);
            }
        }
        FUZZ_CHECK(ex.m_bExRunningChkSum == bSum);
        held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(ulRead) * P * POINT_BYTES);

        double fMin, fMax, fEff;
        ex.GetMinMaxEffBits(&fMin, &fMax, &fEff);
        FUZZ_CHECK(std::isfinite(fMin) && std::isfinite(fMax));
        FUZZ_CHECK(std::isfinite(fEff) && fEff <= 24.0);
        if (bSettingsKept) FUZZ_CHECK(fEff >= -0.001);  // a deviation within the counts' range
    }
    g_nDebugLevel = 0;
    return 0;
}
