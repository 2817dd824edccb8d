#include "ScanTestUtil.h"

#include "scan/Count2Volt.h"
#include "scan/ScanDecoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Volts record first, so its doubles are 8-byte aligned for the checks;
// the misaligned case has a test of its own.
struct SRecords {
    SSCAN_VOLTS_BUFF volts{};
    SSCAN_OBJ obj{};
    SStatsState st{};
};

// A single-channel record on channel 0 without averaging.
std::unique_ptr<SRecords> SingleChannel(uint8_t bChan = 0)
{
    auto r = std::make_unique<SRecords>();
    ResetScanDataObj(r->obj, r->volts, SINGLE_CHANNEL_SCAN, bChan, 0, 100.0);
    r->st.RestartAverages();
    return r;
}

struct SCountCase {
    int32_t lCount;
    uint8_t bRange;
    double fVolts;
};

class Count2VoltCases : public ::testing::TestWithParam<SCountCase> {};

TEST_P(Count2VoltCases, Converts)
{
    const SCountCase& c = GetParam();
    // Relative 1e-10: the rounded figures pass, an exact power of two for the
    // decimal factors (5 V / 2^23) would not.
    EXPECT_NEAR(Count2Volt(c.lCount, c.bRange), c.fVolts, 1e-18 + 1e-10 * std::abs(c.fVolts));
}

INSTANTIATE_TEST_SUITE_P(Ranges, Count2VoltCases,
                         ::testing::Values(SCountCase{8388609, 0, 5.9604645e-7},
                                           SCountCase{8388608, 0, 0.0},
                                           SCountCase{0, 0, -5.0000000188},
                                           SCountCase{0xFFFFFF, 0, 8388607 * 5.9604645e-7},
                                           SCountCase{0, 1, -5.0000000188},
                                           SCountCase{0, 9, -5.0000000188},  // above 7: the +-5 V factor
                                           SCountCase{0, 255, -5.0000000188},
                                           SCountCase{0, 2, -1.00000000376},
                                           SCountCase{0, 3, -0.1},
                                           SCountCase{0, 4, -0.2},
                                           SCountCase{0, 5, -0.045},
                                           SCountCase{8388609, 6, 8.3446503e-7},
                                           SCountCase{0xFFFFFF, 7, 2.0 * 8388607 / 8388608}));

TEST(ScanDecoder, DecodesCountAndDigitalInputs)
{
    auto r = SingleChannel();
    const Bytes point{0x05, 0x80, 0x00, 0x01, 0x06};  // running sum 0x86
    ProcessRcvdScanData(r->obj, r->volts, r->st, point.data(), 5);
    EXPECT_EQ(r->obj.ulRecvDataPoints, 1u);
    EXPECT_EQ(r->obj.lRawCounts[0], 8388609);
    EXPECT_EQ(r->obj.bDigIn[0], 0x05);  // inputs 0 and 2
    EXPECT_DOUBLE_EQ(r->volts.fVolts[0][0], 5.9604645e-7);
    EXPECT_EQ(r->obj.bChkSumError, 0);
    EXPECT_EQ(r->obj.ulScansCompleted, 1u);
}

struct SCheckCase {
    const char* pszName;
    Bytes bytes;
    uint8_t bSumAfter;
    uint8_t bChkSumError, bBufferOverflow, bADChipCorrupted;
    int32_t lLastCount;  // delivered even when a flag is set
};

class CheckValueCases : public ::testing::TestWithParam<SCheckCase> {};

TEST_P(CheckValueCases, SetsStickyFlags)
{
    const SCheckCase& c = GetParam();
    auto r = SingleChannel();
    ProcessRcvdScanData(r->obj, r->volts, r->st, c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
    const uint32_t n = static_cast<uint32_t>(c.bytes.size() / 5);
    EXPECT_EQ(r->obj.ulRecvDataPoints, n);
    EXPECT_EQ(r->obj.bRunningChkSum, c.bSumAfter);
    EXPECT_EQ(r->obj.bChkSumError, c.bChkSumError);
    EXPECT_EQ(r->obj.bBufferOverflow, c.bBufferOverflow);
    EXPECT_EQ(r->obj.bADChipCorrupted, c.bADChipCorrupted);
    EXPECT_EQ(r->obj.lRawCounts[n - 1], c.lLastCount);

    // A clean delivery afterwards leaves the flags as they were.
    const Bytes clean{0x00, 0x80, 0x00, 0x00, static_cast<uint8_t>((r->obj.bRunningChkSum + 0x80) & 0x3F)};
    ProcessRcvdScanData(r->obj, r->volts, r->st, clean.data(), 5);
    EXPECT_EQ(r->obj.bChkSumError, c.bChkSumError);
    EXPECT_EQ(r->obj.bBufferOverflow, c.bBufferOverflow);
    EXPECT_EQ(r->obj.bADChipCorrupted, c.bADChipCorrupted);
}

INSTANTIATE_TEST_SUITE_P(
    Points, CheckValueCases,
    ::testing::Values(
        SCheckCase{"RunningSum", {0x01, 0x80, 0x00, 0x02, 0x03, 0x00, 0x00, 0x00, 0x3F, 0x02}, 0xC2, 0, 0, 0, 0x3F},
        SCheckCase{"WrongCheckStillDelivered", {0x01, 0x80, 0x00, 0x02, 0x03, 0x00, 0x00, 0x00, 0x3F, 0x03},
                   0xC2, 1, 0, 0, 0x3F},
        // Only bits 0..5 are the check value.
        SCheckCase{"OverflowBit", {0x01, 0x80, 0x00, 0x02, 0x43}, 0x83, 0, 1, 0, 0x800002},
        SCheckCase{"ADChipBit", {0x01, 0x80, 0x00, 0x02, 0x83}, 0x83, 0, 0, 1, 0x800002},
        SCheckCase{"BothBitsAndWrongCheck", {0x01, 0x80, 0x00, 0x02, 0xC4}, 0x83, 1, 1, 1, 0x800002}),
    CaseName());

TEST(ScanDecoder, DeliveryLeavesLaterSlotsUntouched)
{
    auto r = SingleChannel(3);
    for (int i = 0; i < MAX_DATA_POINTS; ++i) {
        r->obj.lRawCounts[i] = -7;
        r->obj.bDigIn[i] = 0xEE;
        r->volts.fVolts[3][i] = 99.0;
    }
    CPointStream board;
    const Bytes bytes = Concat(board.Points(3), {0x12, 0x34});  // trailing bytes of a partial point
    ProcessRcvdScanData(r->obj, r->volts, r->st, bytes.data(), static_cast<uint32_t>(bytes.size()));
    EXPECT_EQ(r->obj.ulRecvDataPoints, 3u);
    EXPECT_EQ(r->obj.lRawCounts[2], 0x800002);
    EXPECT_NE(r->volts.fVolts[3][2], 99.0);
    for (int i = 3; i < MAX_DATA_POINTS; ++i) {
        ASSERT_EQ(r->obj.lRawCounts[i], -7) << i;
        ASSERT_EQ(r->obj.bDigIn[i], 0xEE) << i;
        ASSERT_EQ(r->volts.fVolts[3][i], 99.0) << i;
    }
    EXPECT_EQ(r->obj.bChkSumError, 0);
}

TEST(ScanDecoder, TakesAtMost255Points)
{
    auto r = SingleChannel();
    CPointStream board;
    const Bytes bytes = board.Points(300);
    const SSCAN_OBJ before = r->obj;
    ProcessRcvdScanData(r->obj, r->volts, r->st, bytes.data(), static_cast<uint32_t>(bytes.size()));
    EXPECT_EQ(r->obj.ulRecvDataPoints, 255u);
    EXPECT_EQ(r->obj.lRawCounts[254], 0x800000 + 254);
    EXPECT_EQ(r->obj.ulScansCompleted, 255u);
    // Nothing of the record after the arrays is overwritten by points.
    EXPECT_EQ(r->obj.bScanType, before.bScanType);
    EXPECT_EQ(r->obj.bSelChanOrNumOfChan, before.bSelChanOrNumOfChan);
}

}  // namespace
