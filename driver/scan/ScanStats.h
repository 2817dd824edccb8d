// Volts and statistics of the normal scans: running averages, standard
// deviation and effective bits over blocks of bEffBitsSamples values, and
// minimum/maximum per channel row. Everything lives in the application's
// records except the per-row ring state kept by the driver.
#pragma once

#include "ravix/ravix.h"

#include <cstdint>

constexpr double EFF_BITS_LOG2_FACTOR = 1.442695;  // 1/ln 2 truncated; the figures depend on exactly this
constexpr uint8_t EFF_BITS_BLOCK = 40;
constexpr uint32_t SETTLE_POINTS = 6;  // more than this many points after a channel change
constexpr double MIN_MAX_START = 10.1;

struct SStatsState {
    bool m_bAvgRestart[MAX_CHAN_ROWS];
    uint8_t m_bAvgIdx[MAX_CHAN_ROWS];
    uint32_t m_ulSettleCnt;
    // Scan start: every row refills its ring from its next value.
    void RestartAverages();
};

// Steps 1-6 of a record reset (scan description, flags, rates, min/max rows,
// block length 40). Writes no trace line; the export writes its own.
void ResetScanDataObj(SSCAN_OBJ& obj, SSCAN_VOLTS_BUFF& volts, uint8_t bType, uint8_t bChanOrCount, uint8_t bAvg,
                      double fRate);
// The per-row part of a min/max reset; the averaging ring and the sample
// block contents stay. Writes no trace line (ResetMinMax writes it).
void ResetMinMaxRows(SSCAN_VOLTS_BUFF& volts);

// Row of multi-channel position p in a scan of M positions of this type, or
// -1 for a position without a row (a fifth and later position).
int RowOfPosition(uint8_t bScanType, uint32_t p, uint32_t M);

// The processing after the decoder filled ulRecvDataPoints points.
void SingleChanScanDataProc(SSCAN_OBJ& obj, SSCAN_VOLTS_BUFF& volts, SStatsState& st);
void MultiChanScanDataProc(SSCAN_OBJ& obj, SSCAN_VOLTS_BUFF& volts, SStatsState& st);

// The statistics of the first n values of row c (c < 8, n <= 255).
void AvgCalculation(const SSCAN_OBJ& obj, SSCAN_VOLTS_BUFF& volts, SStatsState& st, int c, uint32_t n);
void StandardDevCal(const SSCAN_OBJ& obj, SSCAN_VOLTS_BUFF& volts, int c, uint32_t n);
void CatchMinMax(SSCAN_VOLTS_BUFF& volts, int c, uint32_t n);
