#include "scan/ExtendedScan.h"

#include "base/Trace.h"
#include "scan/Count2Volt.h"
#include "scan/PointCheck.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int64_t EX_MEAN_LIMIT = 1 << 24;

// Entries of one multiplexed input, as far as the table has room. Entries are
// formed in 8 bits (base + sub-channel) as the board numbers them.
void AddMuxEntries(SExtendedPlan& plan, uint8_t bBase, int32_t lStart, int32_t lEnd)
{
    if (lStart < 0) return;
    for (int64_t n = lStart; n <= lEnd && plan.bTableLen < MAX_EX_TABLE; ++n)
        plan.bTable[plan.bTableLen++] = static_cast<uint8_t>(bBase + n);
}

// end - start + 1, counted in 8 bits like the board's own count.
uint8_t MuxEntryCount(int32_t lStart, int32_t lEnd)
{
    if (lStart < 0) return 0;
    return static_cast<uint8_t>(static_cast<uint32_t>(lEnd) - static_cast<uint32_t>(lStart) + 1u);
}

}  // namespace

bool PlanExtendedScan(const SExtendedRequest& request, SExtendedPlan* pPlan)
{
    if (!pPlan) return false;
    SExtendedPlan plan{};
    const bool bCalibration = request.bCalibration != 0;
    // The offset input AD7 is what calibration subtracts, so it and AD6 are always scanned then.
    const uint8_t bAd6 = bCalibration ? 1 : request.bAd6;
    const uint8_t bAd7 = bCalibration ? 1 : request.bAd7;
    plan.bScanType = bCalibration ? EXTENDED_CALIB_SCAN : EXTENDED_SCAN;

    uint8_t bCount = static_cast<uint8_t>(MuxEntryCount(request.lAd0Start, request.lAd0End) +
                                          MuxEntryCount(request.lAd1Start, request.lAd1End));
    if (bAd6) ++bCount;
    if (bAd7) ++bCount;
    plan.bEntryCount = bCount;

    AddMuxEntries(plan, 0x00, request.lAd0Start, request.lAd0End);
    AddMuxEntries(plan, 0x10, request.lAd1Start, request.lAd1End);
    if (bAd6 && plan.bTableLen < MAX_EX_TABLE) plan.bTable[plan.bTableLen++] = EX_ENTRY_AD6;
    if (bAd7 && plan.bTableLen < MAX_EX_TABLE) plan.bTable[plan.bTableLen++] = EX_ENTRY_AD7;

    plan.bCmdData[0] = request.lAd0Start < 0 ? EX_NO_START : static_cast<uint8_t>(request.lAd0Start);
    plan.bCmdData[1] = static_cast<uint8_t>(request.lAd0End);
    plan.bCmdData[2] = request.lAd1Start < 0 ? EX_NO_START : static_cast<uint8_t>(request.lAd1Start);
    plan.bCmdData[3] = static_cast<uint8_t>(request.lAd1End);
    plan.bCmdData[4] = bAd6;
    plan.bCmdData[5] = bAd7;
    plan.bCmdData[6] = request.bMuxInverted;

    *pPlan = plan;
    return bCount != 0;
}

CExtendedScan::CExtendedScan() { ResetExStats(); }

bool CExtendedScan::Begin(const SExtendedPlan& plan, uint32_t ulAnnouncedPoints)
{
    const uint32_t ulTableLen = plan.bTableLen > MAX_EX_TABLE ? MAX_EX_TABLE : plan.bTableLen;
    if (ulAnnouncedPoints == 0 || ulAnnouncedPoints > MAX_EX_TABLE || ulAnnouncedPoints > ulTableLen) return false;

    m_ulExPointsPerScan = ulAnnouncedPoints;
    m_ulExPktBytes = ulAnnouncedPoints * POINT_BYTES;
    m_bExRunningChkSum = 0;
    std::memset(m_ExScanTable, 0, sizeof m_ExScanTable);
    std::memcpy(m_ExScanTable, plan.bTable, ulTableLen);
    m_bExTableLen = static_cast<uint8_t>(ulTableLen);
    m_bExStatEntry = m_ExScanTable[ulTableLen - 1];

    if (TraceOn(1)) {
        TraceLevel(1, "EXTENDED SCAN TABLE");
        for (uint32_t k = 0; k < ulTableLen; ++k) TraceLevel(1, "%04x", m_ExScanTable[k]);
    }
    return true;
}

void CExtendedScan::ResetSelectedStats()
{
    m_fExMax = -100.0;
    m_fExMin = 100.0;
    m_fExEffBits = 0.0;
    m_llExSDSum = 0;
    m_llExSDSumSq = 0;
    m_ulExSDCnt = 0;
}

void CExtendedScan::ResetExStats()
{
    for (int i = 0; i < EX_INPUTS; ++i) {
        for (int s = 0; s < EX_SUB_CHANNELS; ++s) {
            m_lExAvgIdx[i][s] = -1;
            m_llExAvgSum[i][s] = 0;
        }
    }
    ResetSelectedStats();
}

void CExtendedScan::SelectStatEntry(uint8_t bEntry)
{
    m_bExStatEntry = bEntry;
    ResetSelectedStats();
}

int32_t CExtendedScan::Ex_AvgCalculation(int nInput, int nSub, int32_t lCount, uint8_t bAvg)
{
    if (nInput < 0 || nInput >= EX_INPUTS || nSub < 0 || nSub >= EX_SUB_CHANNELS || bAvg == EX_AVG_OFF) {
        if (TraceOn(1)) TraceLevel(1, "Ex_AvgCalculation(%d,%d,%d) invalid parameters", nInput, nSub, bAvg);
        return lCount;
    }
    // A ring of no slots has no mean: the count goes through as it came.
    if (bAvg == 0) return lCount;

    int32_t* pRing = m_lExAvgRing[nInput][nSub];
    int64_t& llSum = m_llExAvgSum[nInput][nSub];
    int32_t& lIdx = m_lExAvgIdx[nInput][nSub];
    if (lIdx < 0 || lIdx >= EX_AVG_SLOTS) {
        for (int j = 0; j < bAvg; ++j) pRing[j] = lCount;
        llSum = static_cast<int64_t>(bAvg) * lCount;
        lIdx = 0;
    }
    llSum += static_cast<int64_t>(lCount) - pRing[lIdx];
    pRing[lIdx] = lCount;
    // A shorter bAvg set mid-scan leaves lIdx above it for one step; the
    // ring has room for it and the modulo brings it back.
    lIdx = (lIdx + 1) % bAvg;
    // A mean of counts lies within the counts' range (25 bits with the
    // calibration's differences). A ring summed under another bAvg, set in
    // the record behind the driver's back, can leave it until the next
    // reset; it is held there so the conversion after it cannot overflow.
    const int64_t llMean = llSum / bAvg;
    return static_cast<int32_t>(std::clamp<int64_t>(llMean, -EX_MEAN_LIMIT, EX_MEAN_LIMIT));
}

void CExtendedScan::ExMinMaxUpdate(double fVolts)
{
    if (fVolts > m_fExMax) m_fExMax = fVolts;
    if (fVolts < m_fExMin) m_fExMin = fVolts;
}

void CExtendedScan::ExEffBitsUpdate(int32_t lCount, uint8_t bEffBitsSamples)
{
    const uint32_t ulBlock = bEffBitsSamples;
    if (ulBlock == 0) return;  // no block length, no figure
    if (m_ulExSDCnt >= ulBlock) {
        // A block begun under a longer length (bEffBitsSamples changed in
        // the record) starts afresh: summed on, it would hold more counts
        // than the length divides by, and its squares could overflow.
        m_ulExSDCnt = 0;
        m_llExSDSum = 0;
    }
    m_lExSDBuff[m_ulExSDCnt] = lCount;
    m_llExSDSum += lCount;
    m_ulExSDCnt = (m_ulExSDCnt + 1) % ulBlock;
    if (m_ulExSDCnt != 0) return;

    const int64_t llMean = m_llExSDSum / static_cast<int64_t>(ulBlock);
    m_llExSDSumSq = 0;
    for (uint32_t j = 0; j < ulBlock; ++j) {
        const int64_t llDev = llMean - m_lExSDBuff[j];
        m_llExSDSumSq += llDev * llDev;
    }
    // Whole counts: the mean square is truncated before the root.
    double fSD = std::trunc(std::sqrt(static_cast<double>(m_llExSDSumSq / static_cast<int64_t>(ulBlock))));
    if (fSD < 1.0) fSD = 1.0;
    m_llExSDSum = 0;
    m_ulExSDCnt = 0;
    m_fExEffBits = 24.0 - std::log(fSD) * 1.442695;
}

void CExtendedScan::DeliverPoint(const SSCAN_OBJ& obj, uint32_t k, int32_t lCount, uint32_t ulIndex, double* pfOut,
                                 int32_t* plOut)
{
    const uint8_t bEntry = m_ExScanTable[k];
    lCount = Ex_AvgCalculation(bEntry >> 4, bEntry & 0x0F, lCount, obj.bAvg);
    const double fVolts = Count2Volt(lCount + MID_SCALE_COUNT, obj.bADRange);
    if (bEntry == m_bExStatEntry) {
        ExEffBitsUpdate(lCount, obj.bEffBitsSamples);
        ExMinMaxUpdate(fVolts);
    }
    if (pfOut)
        pfOut[ulIndex] = fVolts;
    else
        plOut[ulIndex] = lCount;
}

bool CExtendedScan::ReadExScanData(SSCAN_OBJ& obj, CCircularBuffer& ring, double* pfOut, int32_t* plOut,
                                   uint8_t* pbDigIn, uint32_t ulMaxScans, uint32_t* pulScansRead,
                                   uint32_t* pulScansHeld, const std::function<void()>& onRemoved)
{
    if (!pulScansRead || !pulScansHeld) return false;
    // Begin keeps P within the table and the 34-point scan buffer; a scan
    // that was never begun holds no scans.
    const uint32_t ulPoints =
        (m_ulExPointsPerScan <= m_bExTableLen && m_ulExPointsPerScan <= MAX_EX_TABLE) ? m_ulExPointsPerScan : 0;
    uint32_t ulHeld = ulPoints ? ring.TotalDataPoints() / ulPoints : 0;
    *pulScansHeld = ulHeld;
    if (ulMaxScans == 0) {
        *pulScansRead = 0;
        return true;
    }
    if ((!pfOut && !plOut) || !pbDigIn) return false;

    const uint32_t ulScans = ulMaxScans < ulHeld ? ulMaxScans : ulHeld;
    const bool bCalibration = obj.bScanType == EXTENDED_CALIB_SCAN;
    uint32_t ulRead = 0;
    *pulScansRead = 0;
    for (uint32_t s = 0; s < ulScans; ++s) {
        uint8_t scan[MAX_EX_TABLE * POINT_BYTES] = {};
        int32_t lCounts[MAX_EX_TABLE];
        uint32_t ulTaken = ulPoints;
        const bool bTaken = ring.Remove(&ulTaken, scan);
        if (bTaken && onRemoved) onRemoved();
        if (!bTaken || ulTaken != ulPoints) {
            // Only another consumer could have emptied the ring; a short
            // scan is not delivered as if it were whole.
            TraceLevel(1, "\n TRACE----- APP CALLS FOR DATA POINTS WHEN THERE ARE NONE ???? ");
            break;
        }
        --ulHeld;
        *pulScansHeld = ulHeld;

        const uint32_t ulBase = ulRead * ulPoints;
        for (uint32_t k = 0; k < ulPoints; ++k) {
            const uint8_t* pPoint = scan + k * POINT_BYTES;
            pbDigIn[ulBase + k] = pPoint[0];
            CheckScanPoint(pPoint, m_bExRunningChkSum, obj);
            lCounts[k] = ExPointCount(pPoint);
            if (!bCalibration) DeliverPoint(obj, k, lCounts[k], ulBase + k, pfOut, plOut);
        }
        if (bCalibration) {
            // The last point is the offset input AD7, taken in the same scan.
            const uint32_t ulLast = ulPoints - 1;
            for (uint32_t k = 0; k < ulLast; ++k) lCounts[k] -= lCounts[ulLast];
            for (uint32_t k = 0; k < ulPoints; ++k) DeliverPoint(obj, k, lCounts[k], ulBase + k, pfOut, plOut);
        }
        *pulScansRead = ++ulRead;
    }
    return true;
}

void CExtendedScan::GetMinMaxEffBits(double* pMin, double* pMax, double* pEff) const
{
    if (pMin) *pMin = m_fExMin;
    if (pMax) *pMax = m_fExMax;
    if (pEff) *pEff = m_fExEffBits;
}
