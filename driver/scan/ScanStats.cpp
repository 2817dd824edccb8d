#include "scan/ScanStats.h"

#include "base/Trace.h"
#include "scan/Count2Volt.h"
#include "scan/ScanFlags.h"

#include <algorithm>
#include <cmath>

// The records are 4-byte packed, so their doubles may sit on 4-byte
// boundaries: they are reached through the records' members here, never
// through a double pointer or reference, which would claim 8-byte alignment.

namespace {

constexpr int OFFSET_ROW = 7;
constexpr uint32_t MAX_MULTI_POSITIONS = 4;

// Count2Volt for a whole delivery: the range factor is looked up once. With
// trace level 3 on, every conversion goes through Count2Volt for its line.
class CVoltConverter {
public:
    explicit CVoltConverter(uint8_t bADRange)
        : m_fFactor(RangeFactor(bADRange)), m_bADRange(bADRange), m_bTrace(TraceOn(3))
    {
    }
    double operator()(int32_t lCount) const
    {
        if (m_bTrace) return Count2Volt(lCount, m_bADRange);
        return static_cast<double>(static_cast<int32_t>(lCount - MID_SCALE_COUNT)) * m_fFactor;
    }

private:
    double m_fFactor;
    uint8_t m_bADRange;
    bool m_bTrace;
};

}  // namespace

void SStatsState::RestartAverages()
{
    for (bool& b : m_bAvgRestart) b = true;
}

void ResetMinMaxRows(SSCAN_VOLTS_BUFF& volts)
{
    for (int c = 0; c < MAX_CHAN_ROWS; ++c) {
        volts.fMax[c] = -MIN_MAX_START;
        volts.fMin[c] = MIN_MAX_START;
        volts.fStdDev[c] = 0;
        volts.fEffBits[c] = 0;
        volts.fSDSum[c] = 0;
        volts.lSDCnt[c] = 0;
    }
}

void ResetScanDataObj(SSCAN_OBJ& obj, SSCAN_VOLTS_BUFF& volts, uint8_t bType, uint8_t bChanOrCount, uint8_t bAvg,
                      double fRate)
{
    obj.bScanType = bType;
    obj.bSelChanOrNumOfChan = bChanOrCount;
    obj.fRate = fRate;

    obj.bADChipCorrupted = 0;
    SetScanStopped(obj, true);
    obj.bChanSettled = 1;
    obj.bNumOfDataChan = bType == MULTI_CHANNEL_CALIB_SCAN ? static_cast<uint8_t>(bChanOrCount - 1) : bChanOrCount;

    obj.bBufferOverflow = 0;
    obj.bRunningChkSum = 0;
    obj.bChkSumError = 0;
    obj.bAvg = bAvg;

    obj.fScanRate = (bType != SINGLE_CHANNEL_SCAN && bChanOrCount != 0) ? fRate / bChanOrCount * 0.2 : fRate;

    ResetMinMaxRows(volts);
    obj.bEffBitsSamples = EFF_BITS_BLOCK;
}

int RowOfPosition(uint8_t bScanType, uint32_t p, uint32_t M)
{
    if (p >= M) return -1;
    if (bScanType == MULTI_CHANNEL_CALIB_SCAN) {
        if (p == M - 1) return OFFSET_ROW;
        // Data positions of an offset scan may not reach the offset row.
        if (p >= MAX_MULTI_POSITIONS - 1) return -1;
    } else if (p >= MAX_MULTI_POSITIONS) {
        return -1;
    }
    return p < 2 ? static_cast<int>(p) : static_cast<int>(p) + 4;
}

void AvgCalculation(const SSCAN_OBJ& obj, SSCAN_VOLTS_BUFF& volts, SStatsState& st, int c, uint32_t n)
{
    if (TraceOn(2)) TraceLevel(2, "Averaging row %d, point %d", c, static_cast<int>(n));
    if (n == 0) return;
    const uint32_t N = obj.bAvg;
    if (st.m_bAvgRestart[c]) {
        for (uint32_t k = 0; k < N; ++k) volts.fAvgBuff[c][k] = volts.fVolts[c][0];
        volts.fAvgSum[c] = N * volts.fVolts[c][0];
        st.m_bAvgIdx[c] = 0;
        st.m_bAvgRestart[c] = false;
    }
    if (N <= 1) return;

    // A ring position left from a longer average (or never set) restarts at 0.
    uint32_t idx = st.m_bAvgIdx[c] < N ? st.m_bAvgIdx[c] : 0;
    double fSum = volts.fAvgSum[c];
    for (uint32_t i = 0; i < n; ++i) {
        fSum = volts.fVolts[c][i] + fSum - volts.fAvgBuff[c][idx];
        volts.fAvgBuff[c][idx] = volts.fVolts[c][i];
        volts.fVolts[c][i] = fSum / N;
        if (++idx == N) idx = 0;
    }
    volts.fAvgSum[c] = fSum;
    st.m_bAvgIdx[c] = static_cast<uint8_t>(idx);
}

void StandardDevCal(const SSCAN_OBJ& obj, SSCAN_VOLTS_BUFF& volts, int c, uint32_t n)
{
    if (TraceOn(3)) TraceLevel(3, "Standard deviation of row %d, point %d", c, static_cast<int>(n));
    const int32_t B = obj.bEffBitsSamples;
    if (B == 0) return;  // no block length: no statistics rather than a division by zero
    // The block's count and sum stay in locals over the loop.
    int32_t k = volts.lSDCnt[c];
    double fSum = volts.fSDSum[c];

    for (uint32_t i = 0; i < n; ++i) {
        if (k < 0 || k >= B) {
            // A count that no block of this length can have (a record never
            // reset): start a fresh block.
            k = 0;
            fSum = 0;
        }
        const double v = volts.fVolts[c][i];
        volts.fSDBuff[c][k] = v;
        fSum += v;
        if (k < B - 1) {
            ++k;
            continue;
        }

        const double fMean = fSum / B;
        double fSq = 0;
        for (int32_t j = 0; j < B; ++j) fSq += (fMean - volts.fSDBuff[c][j]) * (fMean - volts.fSDBuff[c][j]);
        volts.fStdDev[c] = std::sqrt(fSq / B);

        double r = volts.fStdDev[c] / Count2Volt(MID_SCALE_COUNT + 1, obj.bADRange);
        if (r < 1) r = 1;
        volts.fEffBits[c] = 24 - std::log(r) * EFF_BITS_LOG2_FACTOR;
        k = 0;
        fSum = 0;
    }
    volts.lSDCnt[c] = k;
    volts.fSDSum[c] = fSum;
}

void CatchMinMax(SSCAN_VOLTS_BUFF& volts, int c, uint32_t n)
{
    if (TraceOn(3)) TraceLevel(3, "Minimum and maximum of row %d, point %d", c, static_cast<int>(n));
    double fMin = volts.fMin[c];
    double fMax = volts.fMax[c];
    for (uint32_t i = 0; i < n; ++i) {
        const double v = volts.fVolts[c][i];
        if (v < fMin) fMin = v;
        if (v > fMax) fMax = v;
    }
    volts.fMin[c] = fMin;
    volts.fMax[c] = fMax;
}

void SingleChanScanDataProc(SSCAN_OBJ& obj, SSCAN_VOLTS_BUFF& volts, SStatsState& st)
{
    if (TraceOn(3)) TraceLevel(3, "Statistics of a single-channel delivery");
    const uint32_t n = std::min<uint32_t>(obj.ulRecvDataPoints, MAX_DATA_POINTS);
    const int c = obj.bSelChanOrNumOfChan;
    // A channel number without a row gets no volts or statistics.
    const bool bHasRow = c < MAX_CHAN_ROWS;

    if (bHasRow) {
        const CVoltConverter toVolts(obj.bADRange);
        for (uint32_t i = 0; i < n; ++i) volts.fVolts[c][i] = toVolts(obj.lRawCounts[i]);
    }
    if (obj.bChanSettled == 0) {
        st.m_ulSettleCnt += n;
        if (st.m_ulSettleCnt > SETTLE_POINTS) {
            obj.bChanSettled = 1;
            st.m_ulSettleCnt = 0;
        }
    }
    if (obj.bChanSettled == 1 && bHasRow) {
        AvgCalculation(obj, volts, st, c, n);
        StandardDevCal(obj, volts, c, n);
        CatchMinMax(volts, c, n);
    }
    obj.ulScansCompleted += n;
}

void MultiChanScanDataProc(SSCAN_OBJ& obj, SSCAN_VOLTS_BUFF& volts, SStatsState& st)
{
    if (TraceOn(3)) TraceLevel(3, "Statistics of a multi-channel delivery");
    const uint32_t M = obj.bSelChanOrNumOfChan;
    if (M == 0) return;
    const uint32_t n = std::min<uint32_t>(obj.ulRecvDataPoints, MAX_DATA_POINTS);
    const uint32_t S = n / M;
    const bool bOffset = obj.bScanType == MULTI_CHANNEL_CALIB_SCAN;
    const CVoltConverter toVolts(obj.bADRange);

    for (uint32_t s = 0; s < S; ++s) {
        // Last position first, so the offset row is converted before the
        // rows it is subtracted from.
        for (uint32_t p = M; p-- > 0;) {
            const int row = RowOfPosition(obj.bScanType, p, M);
            if (row < 0) continue;
            double v = toVolts(obj.lRawCounts[s * M + p]);
            if (bOffset && row != OFFSET_ROW) v -= volts.fVolts[OFFSET_ROW][s];
            volts.fVolts[row][s] = v;
        }
        obj.ulScansCompleted += 1;
    }
    for (uint32_t p = 0; p < M; ++p) {
        const int row = RowOfPosition(obj.bScanType, p, M);
        if (row < 0) continue;
        AvgCalculation(obj, volts, st, row, S);
        StandardDevCal(obj, volts, row, S);
        CatchMinMax(volts, row, S);
    }
}
