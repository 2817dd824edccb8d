/*
 * Runs extended scans from plan to delivered arrays, with a simulated board stream in place of
 * hardware. PlanExtendedScan turns channel settings into entries, Begin fixes how many points make
 * one scan, CBoardStream produces points that carry a running check sum, and InsertPoints puts
 * them in the ring from which ReadExScanData takes whole scans. The stream and the reader keep
 * separate sums, so points must enter the ring in the order they were made and both sums must
 * start afresh together. Settings and sticky error flags live in the SSCAN_OBJ handed to the read.
 */
#include "scan/ExtendedScan.h"

#include "BoardStream.h"
#include "scan/Count2Volt.h"
#include "scan/TriggerWait.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Lies far above the largest value delivered in these tests, so a slot that still holds it was not
// written.
constexpr int32_t GUARD = 0x5EEDBEEF;

class ExtendedRead : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Obj.bScanType = EXTENDED_SCAN;
        // A mean over 1 count is the count itself, so tests see raw counts unless they raise this.
        m_Obj.bAvg = 1;
        // The expected voltages pass the same 3 to Count2Volt; the two must change together.
        m_Obj.bADRange = 3;
        // No test here reads 40 scans, so no effective-bits block completes and only minimum and
        // maximum are checked.
        m_Obj.bEffBitsSamples = 40;
    }

    // AD0 0..3 and AD7: entries 00 01 02 03 70.
    void BeginAd0To3AndAd7(uint32_t ulAnnounced = 5)
    {
        SExtendedPlan plan{};
        // A failing ASSERT leaves only this helper; the calling test would carry on.
        ASSERT_TRUE(PlanExtendedScan({0, 3, -1, 0, 0, 1, 0, 0}, &plan));
        ASSERT_TRUE(m_pEx->Begin(plan, ulAnnounced));
    }

    // One scan of the given counts and digital inputs.
    void SendScan(const std::vector<int32_t>& counts, uint8_t bDigIn = 0)
    {
        std::vector<SPoint> points;
        // Next moves the board's running sum on, so points are made in the order in which they
        // enter the ring.
        for (int32_t l : counts) points.push_back(m_Board.Next(bDigIn, l));
        InsertPoints(*m_pRing, points);
    }

    bool ReadCounts(uint32_t ulMaxScans, std::vector<int32_t>& counts, std::vector<uint8_t>& digIns)
    {
        // The null voltage array selects delivery as counts. Both output arrays need one slot per
        // point for each scan that is both wanted and held.
        return m_pEx->ReadExScanData(m_Obj, *m_pRing, nullptr, counts.data(), digIns.data(), ulMaxScans, &m_ulRead,
                                     &m_ulHeld, {});
    }

    std::unique_ptr<CCircularBuffer> m_pRing = std::make_unique<CCircularBuffer>();
    std::unique_ptr<CExtendedScan> m_pEx = std::make_unique<CExtendedScan>();
    SSCAN_OBJ m_Obj{};
    CBoardStream m_Board;
    // Starts at 99, so an expected 0 proves that the read wrote the count.
    uint32_t m_ulRead = 99;
    uint32_t m_ulHeld = 99;
};

// The 13 points make 2 whole scans of 5, with 3 points left over. Because 0 scans are wanted, the
// null output arrays are accepted and the ring keeps its 13 points.
TEST_F(ExtendedRead, NoScansWantedOnlyReportsScansHeld)
{
    BeginAd0To3AndAd7();
    SendScan({1, 2, 3, 4, 5});
    SendScan({1, 2, 3, 4, 5});
    SendScan({1, 2, 3});  // an incomplete scan is not held
    EXPECT_TRUE(m_pEx->ReadExScanData(m_Obj, *m_pRing, nullptr, nullptr, nullptr, 0, &m_ulRead, &m_ulHeld, {}));
    EXPECT_EQ(m_ulRead, 0u);
    EXPECT_EQ(m_ulHeld, 2u);
    EXPECT_EQ(m_pRing->TotalDataPoints(), 13u);
}

// Begin has not run, so the 5 points cannot be divided into scans. The read still succeeds,
// reports 0 read and 0 held, and leaves the ring as it was.
TEST_F(ExtendedRead, NothingHeldBeforeAStart)
{
    SendScan({1, 2, 3, 4, 5});
    std::vector<int32_t> counts(5);
    std::vector<uint8_t> digIns(5);
    EXPECT_TRUE(ReadCounts(1, counts, digIns));
    EXPECT_EQ(m_ulRead, 0u);
    EXPECT_EQ(m_ulHeld, 0u);
    EXPECT_EQ(m_pRing->TotalDataPoints(), 5u);
}

// Scan s, entry k lands at s * P + k, in either form, and nothing is written
// beyond most-scans-wanted times P.
TEST_F(ExtendedRead, ScanAndEntryIndexInBothForms)
{
    for (const bool bVolts : {true, false}) {
        SCOPED_TRACE(bVolts ? "volts" : "counts");
        // The second pass needs a clean start: an empty ring, a board whose sum begins again, and
        // a new Begin so that the reader's sum begins again too. A leftover sum would show up in
        // bChkSumError at the end.
        m_pRing->Clear();
        m_Board = CBoardStream();
        BeginAd0To3AndAd7();
        // Gives each slot its own negative count, for example s = 1, k = 2: 1000 + 20 - 5000 =
        // -3980. The cast comes before the subtraction, which would otherwise wrap in unsigned
        // arithmetic.
        auto Count = [](uint32_t s, uint32_t k) { return static_cast<int32_t>(1000 * s + 10 * k) - 5000; };
        for (uint8_t s = 0; s < 3; ++s) {
            std::vector<SPoint> points;
            // The digital input labels the slot as well, with the scan in the high four bits and
            // the entry in the low four: s = 2, k = 4 gives 36.
            for (uint32_t k = 0; k < 5; ++k)
                points.push_back(m_Board.Next(static_cast<uint8_t>(16 * s + k), Count(s, k)));
            InsertPoints(*m_pRing, points);
        }
        // Room for 3 scans although the first read wants 2, so slots 10 to 14 show whether
        // anything is written past the limit.
        std::vector<double> volts(15, -999.0);
        std::vector<int32_t> counts(15, GUARD);
        std::vector<uint8_t> digIns(15, 0xEE);
        int nRemoved = 0;
        // The read calls this once for each scan it removes, so two scans read must give 2.
        const auto onRemoved = [&] { ++nRemoved; };
        EXPECT_TRUE(m_pEx->ReadExScanData(m_Obj, *m_pRing, bVolts ? volts.data() : nullptr,
                                          bVolts ? nullptr : counts.data(), digIns.data(), 2, &m_ulRead, &m_ulHeld,
                                          onRemoved));
        EXPECT_EQ(m_ulRead, 2u);
        EXPECT_EQ(m_ulHeld, 1u);
        EXPECT_EQ(nRemoved, 2);
        for (uint32_t i = 0; i < 15; ++i) {
            // Splits the flat index back into scan and entry, for example i = 7 into s = 1, k = 2.
            const uint32_t s = i / 5, k = i % 5;
            SCOPED_TRACE(i);
            if (s < 2) {
                EXPECT_EQ(digIns[i], 16 * s + k);
                if (bVolts)
                    EXPECT_DOUBLE_EQ(volts[i], Count2Volt(Count(s, k) + MID_SCALE_COUNT, 3));
                else
                    EXPECT_EQ(counts[i], Count(s, k));
            } else {
                EXPECT_EQ(digIns[i], 0xEE);
                EXPECT_EQ(volts[i], -999.0);
                EXPECT_EQ(counts[i], GUARD);
            }
        }
        // More wanted than held: only the held scan, into the first slots.
        EXPECT_TRUE(m_pEx->ReadExScanData(m_Obj, *m_pRing, bVolts ? volts.data() : nullptr,
                                          bVolts ? nullptr : counts.data(), digIns.data(), 3, &m_ulRead, &m_ulHeld,
                                          onRemoved));
        EXPECT_EQ(m_ulRead, 1u);
        EXPECT_EQ(m_ulHeld, 0u);
        // Scan 2 lands in slots 0 to 4, not 10 to 14: the output index starts from 0 at each call,
        // whatever earlier calls delivered.
        EXPECT_EQ(digIns[4], 16 * 2 + 4);
        EXPECT_EQ(m_pRing->TotalDataPoints(), 0u);
        EXPECT_EQ(m_Obj.bChkSumError, 0);
    }
}

// The announced number of points sets the scan length, not the plan's 5 entries. With 3 announced,
// two scans fill slots 0 to 5 without gaps and the seventh slot keeps its guard.
TEST_F(ExtendedRead, FewerAnnouncedPointsThanEntries)
{
    BeginAd0To3AndAd7(3);
    SendScan({7, 8, 9});
    SendScan({10, 11, 12});
    std::vector<int32_t> counts(7, GUARD);
    std::vector<uint8_t> digIns(7, 0xEE);
    EXPECT_TRUE(ReadCounts(2, counts, digIns));
    EXPECT_EQ(m_ulRead, 2u);
    EXPECT_EQ(counts, (std::vector<int32_t>{7, 8, 9, 10, 11, 12, GUARD}));
    EXPECT_EQ(digIns[6], 0xEE);
}

// The last entry of a scan, 70, is subtracted from the entries before it and is itself delivered
// unchanged. The first scan gives 1000 - 200 = 800 and 500 - 200 = 300; the second gives -50 -
// (-100) = 50. Since the offset arrives last, the earlier entries cannot be finished until the
// whole scan is there.
TEST_F(ExtendedRead, CalibrationSubtractsTheOffsetInputOfTheSameScan)
{
    SExtendedPlan plan{};
    ASSERT_TRUE(PlanExtendedScan({2, 2, -1, 0, 0, 0, 1, 0}, &plan));
    ASSERT_TRUE(m_pEx->Begin(plan, 3));  // 02 60 70
    m_Obj.bScanType = EXTENDED_CALIB_SCAN;
    SendScan({1000, 500, 200});
    SendScan({-50, 0, -100});
    SendScan({-8388608, 8388607, 8388607});  // the difference needs more than 24 bits
    std::vector<int32_t> counts(9);
    std::vector<uint8_t> digIns(9);
    EXPECT_TRUE(ReadCounts(3, counts, digIns));
    EXPECT_EQ(counts, (std::vector<int32_t>{800, 300, 200, 50, 100, -100, -16777215, 0, 8388607}));

    // The statistics entry is the last one, AD7, after its own values.
    double fMin = 0, fMax = 0;
    // AD7 held 200, -100 and 8388607, so the range runs from -100 to 8388607. The differences,
    // such as -16777215, belong to other entries and stay out of it.
    m_pEx->GetMinMaxEffBits(&fMin, &fMax, nullptr);
    EXPECT_DOUBLE_EQ(fMin, Count2Volt(-100 + MID_SCALE_COUNT, 3));
    EXPECT_DOUBLE_EQ(fMax, Count2Volt(8388607 + MID_SCALE_COUNT, 3));
}

// Each entry's ring of 4 is filled with its first count. Entry 0 gives (3 * 100 + 104) / 4 = 101,
// then (2 * 100 + 104 + 108) / 4 = 103; AD7 gives -20 / 4 = -5, then -28 / 4 = -7.
TEST_F(ExtendedRead, AveragingPerEntryAcrossScans)
{
    BeginAd0To3AndAd7();
    m_Obj.bAvg = 4;
    SendScan({100, 0, 0, 0, -4});
    SendScan({104, 0, 0, 0, -8});
    SendScan({108, 0, 0, 0, -12});
    std::vector<int32_t> counts(15);
    std::vector<uint8_t> digIns(15);
    EXPECT_TRUE(ReadCounts(3, counts, digIns));
    EXPECT_EQ((std::vector<int32_t>{counts[0], counts[5], counts[10]}), (std::vector<int32_t>{100, 101, 103}));
    EXPECT_EQ((std::vector<int32_t>{counts[4], counts[9], counts[14]}), (std::vector<int32_t>{-4, -5, -7}));
}

// Without a selection the last entry, AD7, is followed. The 900000-count values of the first two
// entries would dominate the range if they were let in.
TEST_F(ExtendedRead, StatisticsFollowTheSelectedEntry)
{
    BeginAd0To3AndAd7();
    SendScan({-900000, 900000, 0, 0, 100});
    SendScan({-900000, 900000, 0, 0, -300});
    SendScan({-900000, 900000, 0, 0, 50});
    std::vector<int32_t> counts(15);
    std::vector<uint8_t> digIns(15);
    ASSERT_TRUE(ReadCounts(3, counts, digIns));
    double fMin = 0, fMax = 0;
    m_pEx->GetMinMaxEffBits(&fMin, &fMax, nullptr);
    EXPECT_DOUBLE_EQ(fMin, Count2Volt(-300 + MID_SCALE_COUNT, 3));
    EXPECT_DOUBLE_EQ(fMax, Count2Volt(100 + MID_SCALE_COUNT, 3));

    // Selecting entry 01 also drops the range gathered for AD7. The next scan's single value,
    // 4000, is therefore both minimum and maximum.
    m_pEx->SelectStatEntry(0x01);
    SendScan({0, 4000, 0, 0, 0});
    ASSERT_TRUE(ReadCounts(1, counts, digIns));
    m_pEx->GetMinMaxEffBits(&fMin, &fMax, nullptr);
    EXPECT_DOUBLE_EQ(fMin, Count2Volt(4000 + MID_SCALE_COUNT, 3));
    EXPECT_DOUBLE_EQ(fMax, fMin);
}

// One fault placed on one of the 10 points, with the flags expected after both reads. An index of
// 99 matches no point and so leaves the stream intact.
struct SFlagCase {
    const char* pszName;
    uint32_t ulBadPoint;  // index of the point that carries the fault
    uint8_t bStatusBits;
    bool bBadCheck;
    uint8_t bChkSumError, bBufferOverflow, bADChipCorrupted;
};

TEST_F(ExtendedRead, CheckValuesAndStickyFlagsOnTheExtendedSum)
{
    const SFlagCase cases[] = {
        {"clean stream", 99, 0, false, 0, 0, 0},
        {"wrong check value", 3, 0, true, 1, 0, 0},
        {"board buffer overflow", 7, 0x40, false, 0, 1, 0},
        {"converter fault", 9, 0x80, false, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        m_pRing->Clear();
        // Clearing the record removes the sticky flags of the case before; SetUp sets just four
        // fields, so it has to follow to bring the settings back.
        m_Obj = {};
        SetUp();
        m_Obj.bRunningChkSum = 0x77;  // the normal scans' sum plays no part here
        m_Board = CBoardStream();
        BeginAd0To3AndAd7();
        std::vector<SPoint> points;
        for (uint32_t i = 0; i < 10; ++i)
            points.push_back(m_Board.Next(static_cast<uint8_t>(i), static_cast<int32_t>(i * 77777) - 300000,
                                          i == c.ulBadPoint ? c.bStatusBits : 0,
                                          i == c.ulBadPoint && c.bBadCheck));
        InsertPoints(*m_pRing, points);
        std::vector<int32_t> counts(5);
        std::vector<uint8_t> digIns(5);
        // One scan per read: the sum carries over between reads.
        ASSERT_TRUE(ReadCounts(1, counts, digIns));
        // Overwrites the first scan's values, so counts[4] below is point 9. A fault at point 3
        // was met in the first read, and its flag must survive this one.
        ASSERT_TRUE(ReadCounts(1, counts, digIns));
        // Holds in the wrong-check case too: one bad check value does not put the sum out of step
        // for the points after it.
        EXPECT_EQ(m_pEx->m_bExRunningChkSum, m_Board.Sum());
        EXPECT_EQ(m_Obj.bRunningChkSum, 0x77);
        EXPECT_EQ(m_Obj.bChkSumError, c.bChkSumError);
        EXPECT_EQ(m_Obj.bBufferOverflow, c.bBufferOverflow);
        EXPECT_EQ(m_Obj.bADChipCorrupted, c.bADChipCorrupted);
        // A faulty point is still delivered.
        EXPECT_EQ(counts[4], 9 * 77777 - 300000);
    }
}

// The trigger wait takes scans out of the ring before the reader sees them, so it must add their
// bytes to the reader's own sum. Without that, the first delivered point would be checked against
// a sum that lacks two scans, and bChkSumError would be set.
TEST_F(ExtendedRead, ScansDiscardedByTheTriggerKeepTheSumInStep)
{
    BeginAd0To3AndAd7();
    STriggerState trig;
    trig.Disarm();
    trig.Arm(2, 1);
    SendScan({1, 2, 3, 4, 5});
    SendScan({6, 7, 8, 9, 10});
    std::vector<SPoint> points;
    // Input 2 rises at the fourth point of the third scan. That scan is kept from its first point,
    // so 100 to 104 are all delivered.
    for (uint8_t k = 0; k < 5; ++k) points.push_back(m_Board.Next(k == 3 ? 0x04 : 0x00, 100 + k));
    InsertPoints(*m_pRing, points);

    RunTriggerWait(trig, *m_pRing, m_pEx->m_ulExPointsPerScan, m_pEx->m_bExRunningChkSum);
    ASSERT_FALSE(trig.m_bTrigArmed);
    // The scan with the edge is counted as well: two discarded plus one.
    EXPECT_EQ(trig.m_ulScansBeforeTrig, 3u);

    std::vector<int32_t> counts(5);
    std::vector<uint8_t> digIns(5);
    // Wants 5 scans with room for one; just one is left in the ring.
    ASSERT_TRUE(ReadCounts(5, counts, digIns));
    EXPECT_EQ(m_ulRead, 1u);
    EXPECT_EQ(counts, (std::vector<int32_t>{100, 101, 102, 103, 104}));
    EXPECT_EQ(m_Obj.bChkSumError, 0);
}

TEST_F(ExtendedRead, MissingOutputsAreRefusedWithoutTakingScans)
{
    BeginAd0To3AndAd7();
    SendScan({1, 2, 3, 4, 5});
    std::vector<double> volts(5);
    std::vector<int32_t> counts(5);
    std::vector<uint8_t> digIns(5);
    // Each case leaves out one required output while 1 scan is wanted. Voltages and counts are
    // alternatives, so a value array is missing only when both are null.
    const struct {
        const char* pszName;
        double* pf;
        int32_t* pl;
        uint8_t* pb;
        uint32_t* pulRead;
        uint32_t* pulHeld;
    } cases[] = {
        {"no value array", nullptr, nullptr, digIns.data(), &m_ulRead, &m_ulHeld},
        {"no digital-input array", volts.data(), nullptr, nullptr, &m_ulRead, &m_ulHeld},
        {"no scans-read count", nullptr, counts.data(), digIns.data(), nullptr, &m_ulHeld},
        {"no scans-held count", nullptr, counts.data(), digIns.data(), &m_ulRead, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_FALSE(m_pEx->ReadExScanData(m_Obj, *m_pRing, c.pf, c.pl, c.pb, 1, c.pulRead, c.pulHeld, {}));
        EXPECT_EQ(m_pRing->TotalDataPoints(), 5u);
    }
}

}  // namespace
