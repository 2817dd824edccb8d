#include "ScanTestUtil.h"

#include "scan/Count2Volt.h"
#include "scan/ScanDecoder.h"
#include "scan/ScanStats.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

const double F0 = 5.9604645e-7;  // volts per count, range code 0

// Volts record first, so its doubles are 8-byte aligned for the checks;
// the misaligned case has a test of its own.
struct SRecords {
    SSCAN_VOLTS_BUFF volts{};
    SSCAN_OBJ obj{};
    SStatsState st{};
};

std::unique_ptr<SRecords> Reset(uint8_t bType, uint8_t bChan, uint8_t bAvg)
{
    auto r = std::make_unique<SRecords>();
    ResetScanDataObj(r->obj, r->volts, bType, bChan, bAvg, 1000.0);
    r->st.RestartAverages();
    return r;
}

struct SResetCase {
    uint8_t bType, bChan;
    double fRate;
    double fScanRate;
    uint8_t bNumOfDataChan;
};

class ResetCases : public ::testing::TestWithParam<SResetCase> {};

TEST_P(ResetCases, DescribesScanAndClearsStatistics)
{
    const SResetCase& c = GetParam();
    auto r = std::make_unique<SRecords>();
    std::memset(&r->obj, 0x5A, sizeof r->obj);
    std::memset(&r->volts, 0x5A, sizeof r->volts);
    ResetScanDataObj(r->obj, r->volts, c.bType, c.bChan, 8, c.fRate);
    EXPECT_EQ(r->obj.bScanType, c.bType);
    EXPECT_EQ(r->obj.bSelChanOrNumOfChan, c.bChan);
    EXPECT_EQ(r->obj.bNumOfDataChan, c.bNumOfDataChan);
    EXPECT_EQ(r->obj.bAvg, 8);
    EXPECT_DOUBLE_EQ(double{r->obj.fRate}, c.fRate);  // packed: copy, not a reference
    EXPECT_DOUBLE_EQ(double{r->obj.fScanRate}, c.fScanRate);
    EXPECT_EQ(r->obj.bScanStopped, 1);
    EXPECT_EQ(r->obj.bChanSettled, 1);
    EXPECT_EQ(r->obj.bRunningChkSum | r->obj.bChkSumError | r->obj.bBufferOverflow | r->obj.bADChipCorrupted, 0);
    EXPECT_EQ(r->obj.bEffBitsSamples, 40);
    for (int row = 0; row < 8; ++row) {
        EXPECT_EQ(r->volts.fMax[row], -10.1);
        EXPECT_EQ(r->volts.fMin[row], 10.1);
        EXPECT_EQ(r->volts.fStdDev[row] + r->volts.fEffBits[row] + r->volts.fSDSum[row], 0.0);
        EXPECT_EQ(r->volts.lSDCnt[row], 0);
    }
    // The averaging ring and the sample block are left alone.
    uint8_t b5A[sizeof(double)];
    std::memset(b5A, 0x5A, sizeof b5A);
    EXPECT_EQ(std::memcmp(&r->volts.fAvgBuff[7][254], b5A, sizeof b5A), 0);
    EXPECT_EQ(std::memcmp(&r->volts.fSDBuff[0][0], b5A, sizeof b5A), 0);
}

INSTANTIATE_TEST_SUITE_P(Types, ResetCases,
                         ::testing::Values(SResetCase{0x87, 3, 100.0, 100.0, 3},
                                           SResetCase{0x88, 4, 1000.0, 50.0, 4},
                                           SResetCase{0x89, 3, 300.0, 20.0, 2},
                                           SResetCase{0x88, 0, 300.0, 300.0, 0}));

struct SAvgCase {
    const char* pszName;
    uint8_t bAvg;
    std::vector<std::vector<double>> deliveries;
    std::vector<double> expected;  // all deliveries in order
};

class AverageCases : public ::testing::TestWithParam<SAvgCase> {};

TEST_P(AverageCases, DeliversMeanOfLastN)
{
    const SAvgCase& c = GetParam();
    auto r = Reset(0x87, 5, c.bAvg);
    std::vector<double> got;
    for (const auto& values : c.deliveries) {
        for (std::size_t i = 0; i < values.size(); ++i) r->volts.fVolts[5][i] = values[i];
        r->volts.fVolts[5][values.size()] = 42.0;
        AvgCalculation(r->obj, r->volts, r->st, 5, static_cast<uint32_t>(values.size()));
        EXPECT_EQ(r->volts.fVolts[5][values.size()], 42.0) << "slot past the delivery written";
        got.insert(got.end(), r->volts.fVolts[5], r->volts.fVolts[5] + values.size());
    }
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_DOUBLE_EQ(got[i], c.expected[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, AverageCases,
    ::testing::Values(SAvgCase{"N4", 4, {{1, 2, 3, 4, 5}}, {1, 1.25, 1.75, 2.5, 3.5}},
                      SAvgCase{"N4AcrossDeliveries", 4, {{1, 2}, {3, 4, 5}}, {1, 1.25, 1.75, 2.5, 3.5}},
                      SAvgCase{"N2", 2, {{2, 4, 6}}, {2, 3, 5}},
                      SAvgCase{"N1Unchanged", 1, {{1, 2, 3}}, {1, 2, 3}},
                      SAvgCase{"N0Unchanged", 0, {{1, 2, 3}}, {1, 2, 3}},
                      SAvgCase{"N255", 255, {{255, 0}}, {255, 254}}),
    CaseName());

TEST(Average, StaleRingIndexRestartsAtZero)
{
    // A ring position past the length (from a longer average, or a record
    // that never saw a start) must not be used.
    auto r = Reset(0x87, 2, 4);
    r->st.m_bAvgRestart[2] = false;
    for (int k = 0; k < 4; ++k) r->volts.fAvgBuff[2][k] = 1.0;
    r->volts.fAvgSum[2] = 4.0;
    r->st.m_bAvgIdx[2] = 200;
    r->volts.fAvgBuff[2][200] = 77.0;
    r->volts.fVolts[2][0] = 5.0;
    AvgCalculation(r->obj, r->volts, r->st, 2, 1);
    EXPECT_DOUBLE_EQ(r->volts.fVolts[2][0], 2.0);
    EXPECT_EQ(r->volts.fAvgBuff[2][200], 77.0);
    EXPECT_EQ(r->st.m_bAvgIdx[2], 1);
}

constexpr double UNCHANGED = -1;

struct SDevCase {
    const char* pszName;
    uint8_t bRange;
    uint8_t bBlock;      // bEffBitsSamples
    int32_t lStartCnt;   // lSDCnt before
    uint32_t ulValues;   // values delivered
    double fAmplitude;   // counts: values alternate +a, -a around 0.25 V (0 = constant)
    double fStdDevCounts;
    double fEffBits;
    int32_t lCntAfter;
};

class DeviationCases : public ::testing::TestWithParam<SDevCase> {};

TEST_P(DeviationCases, BlocksOfSamples)
{
    const SDevCase& c = GetParam();
    auto r = Reset(0x87, 3, 0);
    r->obj.bADRange = c.bRange;
    r->obj.bEffBitsSamples = c.bBlock;
    r->volts.lSDCnt[3] = c.lStartCnt;
    r->volts.fStdDev[3] = 0.5;  // the last block's figures
    r->volts.fEffBits[3] = 7.0;
    r->volts.fSDBuff[4][0] = 42.0;
    const double fCount = Count2Volt(MID_SCALE_COUNT + 1, c.bRange);
    for (uint32_t i = 0; i < c.ulValues; ++i)
        r->volts.fVolts[3][i] = 0.25 + (i % 2 ? -1 : 1) * c.fAmplitude * fCount;

    StandardDevCal(r->obj, r->volts, 3, c.ulValues);

    if (c.fStdDevCounts == UNCHANGED) {
        EXPECT_EQ(r->volts.fStdDev[3], 0.5);
        EXPECT_EQ(r->volts.fEffBits[3], 7.0);
    } else {
        EXPECT_NEAR(r->volts.fStdDev[3] / fCount, c.fStdDevCounts, 1e-6);
        EXPECT_NEAR(r->volts.fEffBits[3], c.fEffBits, 1e-10);
    }
    EXPECT_EQ(r->volts.lSDCnt[3], c.lCntAfter);
    EXPECT_EQ(r->volts.fSDBuff[4][0], 42.0) << "block ran into the next row";
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, DeviationCases,
    ::testing::Values(SDevCase{"ConstantIs24Bits", 0, 40, 0, 40, 0, 0.0, 24.0, 0},
                      SDevCase{"FourCounts", 0, 40, 0, 40, 4, 4.0, 22.00000005668, 0},
                      SDevCase{"FourCountsOnOneVoltRange", 2, 40, 0, 40, 4, 4.0, 22.00000005668, 0},
                      SDevCase{"BelowOneCountRaisedToOne", 0, 40, 0, 40, 0.5, 0.5, 24.0, 0},
                      SDevCase{"IncompleteBlockKeepsLastFigures", 0, 40, 0, 39, 4, UNCHANGED, 0, 39},
                      SDevCase{"SecondBlockStarted", 0, 40, 0, 45, 4, 4.0, 22.00000005668, 5},
                      SDevCase{"GarbageCountRestartsBlock", 0, 40, 300, 40, 4, 4.0, 22.00000005668, 0},
                      SDevCase{"NegativeCountRestartsBlock", 0, 40, -3, 40, 4, 4.0, 22.00000005668, 0},
                      SDevCase{"CountAtBlockLengthRestarts", 0, 40, 40, 40, 4, 4.0, 22.00000005668, 0},
                      SDevCase{"NoBlockLengthNoStatistics", 0, 0, 0, 40, 4, UNCHANGED, 0, 0}),
    CaseName());

TEST(MinMax, KeepsExtremesAcrossDeliveries)
{
    auto r = Reset(0x87, 0, 0);
    const double first[] = {0.5, -0.25, 3.0};
    std::copy(std::begin(first), std::end(first), r->volts.fVolts[1]);
    CatchMinMax(r->volts, 1, 3);
    r->volts.fVolts[1][0] = 1.0;
    r->volts.fVolts[1][1] = -9.0;  // past n: not looked at
    CatchMinMax(r->volts, 1, 1);
    EXPECT_EQ(r->volts.fMin[1], -0.25);
    EXPECT_EQ(r->volts.fMax[1], 3.0);
    EXPECT_EQ(r->volts.fMin[0], 10.1);
    ResetMinMaxRows(r->volts);
    EXPECT_EQ(r->volts.fMin[1], 10.1);
    EXPECT_EQ(r->volts.fMax[1], -10.1);
}

// Points of count 0x800000 + lCounts[i] through the decoder.
void Deliver(SRecords& r, const std::vector<int32_t>& lCounts)
{
    CPointStream board;
    r.obj.bRunningChkSum = 0;  // in step with the helper's fresh sum
    Bytes bytes;
    for (int32_t l : lCounts) bytes = Concat(bytes, board.Point(0, static_cast<uint32_t>(0x800000 + l)));
    ProcessRcvdScanData(r.obj, r.volts, r.st, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

TEST(SingleChannel, SettlesAfterMoreThanSixPoints)
{
    auto r = Reset(0x87, 2, 4);
    r->obj.bChanSettled = 0;  // a channel change
    Deliver(*r, {10, 20, 30});
    Deliver(*r, {40, 50, 60});
    // Plain volts, no statistics yet.
    EXPECT_EQ(r->obj.bChanSettled, 0);
    EXPECT_DOUBLE_EQ(r->volts.fVolts[2][2], 60 * F0);
    EXPECT_EQ(r->volts.fMin[2], 10.1);
    EXPECT_EQ(r->volts.lSDCnt[2], 0);

    Deliver(*r, {100, 200});
    EXPECT_EQ(r->obj.bChanSettled, 1);
    EXPECT_EQ(r->st.m_ulSettleCnt, 0u);
    // The ring starts as four copies of the first settled value.
    EXPECT_DOUBLE_EQ(r->volts.fVolts[2][0], 100 * F0);
    EXPECT_DOUBLE_EQ(r->volts.fVolts[2][1], (3 * 100 + 200) * F0 / 4);
    EXPECT_DOUBLE_EQ(r->volts.fMin[2], 100 * F0);
    EXPECT_EQ(r->volts.lSDCnt[2], 2);
    EXPECT_EQ(r->obj.ulScansCompleted, 8u);
    EXPECT_EQ(r->obj.bChkSumError, 0);
}

TEST(SingleChannel, ChannelWithoutRowWritesNoVolts)
{
    auto r = Reset(0x87, 9, 4);
    auto before = std::make_unique<SSCAN_VOLTS_BUFF>(r->volts);
    Deliver(*r, {1, 2, 3});
    EXPECT_EQ(std::memcmp(&r->volts, before.get(), sizeof r->volts), 0);
    EXPECT_EQ(r->obj.ulRecvDataPoints, 3u);
    EXPECT_EQ(r->obj.ulScansCompleted, 3u);
}

struct SMultiCase {
    const char* pszName;
    uint8_t bType;
    uint8_t bPositions;
    uint32_t ulPoints;
    std::vector<int> rows;  // row of each position, -1 = none
    uint32_t ulScans;
};

class MultiChannelCases : public ::testing::TestWithParam<SMultiCase> {};

TEST_P(MultiChannelCases, PositionsToRows)
{
    const SMultiCase& c = GetParam();
    auto r = Reset(c.bType, c.bPositions, 0);
    for (auto& row : r->volts.fVolts)
        for (double& v : row) v = 99.0;
    // Position p of scan s: 1000 * (p + 1) + s counts.
    std::vector<int32_t> counts;
    for (uint32_t i = 0; i < c.ulPoints; ++i) counts.push_back(1000 * static_cast<int32_t>(i % c.bPositions + 1) +
                                                               static_cast<int32_t>(i / c.bPositions));
    Deliver(*r, counts);
    EXPECT_EQ(r->obj.ulScansCompleted, c.ulScans);

    const bool bOffset = c.bType == 0x89;
    bool bUsed[8] = {};
    for (uint32_t p = 0; p < c.bPositions; ++p) {
        const int row = c.rows[p];
        if (row < 0) continue;
        bUsed[row] = true;
        for (uint32_t s = 0; s < c.ulScans; ++s) {
            double fExpect = (1000.0 * (p + 1) + s) * F0;
            if (bOffset && row != 7) fExpect -= (1000.0 * c.bPositions + s) * F0;
            EXPECT_NEAR(r->volts.fVolts[row][s], fExpect, 1e-12) << "position " << p << " scan " << s;
        }
        EXPECT_EQ(r->volts.fVolts[row][c.ulScans], 99.0);
        EXPECT_EQ(r->volts.lSDCnt[row], static_cast<int32_t>(c.ulScans % 40)) << "statistics of row " << row;
    }
    for (int row = 0; row < 8; ++row) {
        if (bUsed[row]) continue;
        EXPECT_EQ(r->volts.fVolts[row][0], 99.0) << "row " << row;
        EXPECT_EQ(r->volts.lSDCnt[row], 0) << "row " << row;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scans, MultiChannelCases,
    ::testing::Values(SMultiCase{"Offset3", 0x89, 3, 6, {0, 1, 7}, 2},
                      SMultiCase{"Offset4", 0x89, 4, 8, {0, 1, 6, 7}, 2},
                      SMultiCase{"Multi4", 0x88, 4, 8, {0, 1, 6, 7}, 2},
                      SMultiCase{"Multi1", 0x88, 1, 3, {0}, 3},
                      SMultiCase{"TrailingPartialScanIgnored", 0x88, 3, 7, {0, 1, 6}, 2},
                      SMultiCase{"MaxDelivery", 0x88, 3, 255, {0, 1, 6}, 85},
                      // More than 4 positions: the extra ones have no row.
                      SMultiCase{"Multi6", 0x88, 6, 12, {0, 1, 6, 7, -1, -1}, 2},
                      SMultiCase{"Offset6", 0x89, 6, 12, {0, 1, 6, -1, -1, 7}, 2},
                      SMultiCase{"Extended34", 0xA2, 34, 34, {0, 1, 6, 7, -1, -1, -1, -1, -1, -1, -1, -1,
                                                              -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                                              -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}, 1}),
    CaseName());

TEST(MultiChannel, NoPositionsDoesNothing)
{
    auto r = Reset(0x88, 0, 0);
    Deliver(*r, {1, 2});
    EXPECT_EQ(r->obj.ulScansCompleted, 0u);
    EXPECT_EQ(r->obj.ulRecvDataPoints, 2u);
}

}  // namespace

namespace {

// The application may place its records anywhere a 4-byte packed record can
// be: a volts record on a 4-byte boundary gets the same results.
#pragma pack(push, 4)
struct SMisaligned {
    uint32_t ulPad;
    SSCAN_VOLTS_BUFF volts;
};
#pragma pack(pop)

TEST(Records, MisalignedVoltsSameResults)
{
    auto aligned = Reset(0x89, 4, 4);
    auto holder = std::make_unique<SMisaligned>();
    auto obj = std::make_unique<SSCAN_OBJ>();
    SStatsState st{};
    ResetScanDataObj(*obj, holder->volts, 0x89, 4, 4, 1000.0);
    st.RestartAverages();
    ASSERT_NE(reinterpret_cast<uintptr_t>(&holder->volts) % 8, 0u);

    CPointStream board;
    const Bytes bytes = board.Points(252, 0x7FFF00);
    ProcessRcvdScanData(aligned->obj, aligned->volts, aligned->st, bytes.data(), 252 * 5);
    ProcessRcvdScanData(*obj, holder->volts, st, bytes.data(), 252 * 5);
    EXPECT_EQ(std::memcmp(&aligned->volts, &holder->volts, sizeof(SSCAN_VOLTS_BUFF)), 0);
}

}  // namespace
