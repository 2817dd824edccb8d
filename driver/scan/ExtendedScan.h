// Extended scans: up to 34 inputs per scan (the 16 sub-channels of AD0 and
// of AD1 behind their multiplexers, AD6, AD7). The request becomes a scan
// table and the start command's data; afterwards whole scans are taken from
// the ring, averaged per (input, sub-channel) in counts, and one selected
// table entry feeds a minimum, maximum and effective-bits statistic.
#pragma once

#include "ravix/ravix.h"
#include "scan/CircularBuffer.h"

#include <cstdint>
#include <functional>

constexpr uint32_t MAX_EX_TABLE = 34;    // 16 + 16 + AD6 + AD7
constexpr uint32_t EX_CMD_DATA_LEN = 7;
constexpr int EX_INPUTS = 8;
constexpr int EX_SUB_CHANNELS = 16;
constexpr int EX_AVG_SLOTS = 255;
constexpr uint8_t EX_AVG_OFF = 255;      // bAvg 255: averaging switched off
constexpr uint8_t EX_NO_START = 0xFF;    // start byte of an input left out

// Table entry: high nibble the analog input, low nibble the sub-channel.
constexpr uint8_t EX_ENTRY_AD6 = 0x60;
constexpr uint8_t EX_ENTRY_AD7 = 0x70;

struct SExtendedRequest {
    int32_t lAd0Start, lAd0End, lAd1Start, lAd1End;  // start < 0: input left out
    uint8_t bAd6, bAd7, bCalibration, bMuxInverted;
};

struct SExtendedPlan {
    uint8_t bScanType;    // EXTENDED_SCAN, or EXTENDED_CALIB_SCAN with AD6 and AD7 forced on
    uint8_t bEntryCount;  // into bSelChanOrNumOfChan; counted in 8 bits as the board does
    uint8_t bTable[MAX_EX_TABLE];
    uint8_t bTableLen;
    uint8_t bCmdData[EX_CMD_DATA_LEN];  // AD0 start, end, AD1 start, end, AD6, AD7, mux inverted
};

// The scan type, entry count, table and command data of a request. False
// when the request counts no entries (nothing is to be sent then).
bool PlanExtendedScan(const SExtendedRequest& request, SExtendedPlan* pPlan);

// A point's count relative to mid-scale: (byte1 - 128) * 65536 + byte2 * 256 + byte3.
inline int32_t ExPointCount(const uint8_t* pPoint)
{
    return (static_cast<int32_t>(pPoint[1]) - 128) * 65536 + static_cast<int32_t>(pPoint[2]) * 256 + pPoint[3];
}

class CExtendedScan {
public:
    CExtendedScan();

    // After the board's reply to the start: P = announced points per scan.
    // False, with nothing changed, when P is 0, above 34 or above the table
    // length: such a scan would not fit the scan buffer or the caller's
    // arrays, and the start is refused.
    bool Begin(const SExtendedPlan& plan, uint32_t ulAnnouncedPoints);

    // Running averages and the statistics of the selected entry (ResetMinMax).
    void ResetExStats();
    // The channel command during a running extended scan: another entry feeds
    // the statistics; min, max and effective bits restart, the rings stay.
    void SelectStatEntry(uint8_t bEntry);

    // Running mean of the last bAvg counts of (input, sub-channel). 255, and
    // an input or sub-channel out of range, pass the count through with the
    // invalid-parameters trace; 0 passes it through silently.
    int32_t Ex_AvgCalculation(int nInput, int nSub, int32_t lCount, uint8_t bAvg);
    void ExMinMaxUpdate(double fVolts);
    // Effective bits from blocks of bEffBitsSamples counts (0: nothing kept).
    void ExEffBitsUpdate(int32_t lCount, uint8_t bEffBitsSamples);

    // Takes up to ulMaxScans whole scans from the ring. Scan s, entry k goes to
    // index s * P + k of pfOut (volts) or plOut (counts relative to mid-scale;
    // the one of them that is non-null) and of pbDigIn. ulMaxScans 0 only
    // reports the scans held. onRemoved (may be empty) runs after each scan is
    // taken from the ring. False for missing output pointers.
    bool ReadExScanData(SSCAN_OBJ& obj, CCircularBuffer& ring, double* pfOut, int32_t* plOut, uint8_t* pbDigIn,
                        uint32_t ulMaxScans, uint32_t* pulScansRead, uint32_t* pulScansHeld,
                        const std::function<void()>& onRemoved);

    void GetMinMaxEffBits(double* pMin, double* pMax, double* pEff) const;

    uint8_t m_ExScanTable[MAX_EX_TABLE] = {};
    uint8_t m_bExTableLen = 0;
    uint8_t m_bExStatEntry = 0;
    uint32_t m_ulExPointsPerScan = 0;
    uint32_t m_ulExPktBytes = 0;
    uint8_t m_bExRunningChkSum = 0;

    int32_t m_lExAvgRing[EX_INPUTS][EX_SUB_CHANNELS][EX_AVG_SLOTS] = {};
    int64_t m_llExAvgSum[EX_INPUTS][EX_SUB_CHANNELS] = {};
    int32_t m_lExAvgIdx[EX_INPUTS][EX_SUB_CHANNELS] = {};  // -1: refill from the next count

    double m_fExMax = -100.0;
    double m_fExMin = 100.0;
    int32_t m_lExSDBuff[EX_AVG_SLOTS] = {};
    int64_t m_llExSDSum = 0;
    int64_t m_llExSDSumSq = 0;
    uint32_t m_ulExSDCnt = 0;
    double m_fExEffBits = 0.0;

private:
    void ResetSelectedStats();
    // Averaging, conversion, statistics and storing of one decoded point.
    void DeliverPoint(const SSCAN_OBJ& obj, uint32_t k, int32_t lCount, uint32_t ulIndex, double* pfOut,
                      int32_t* plOut);
};
