// Scans end to end in the "Timer" mode: the board streams, the poll thread
// fills the ring, Pub_ReadScanData delivers whole scans into the records.
#include "BoardFixture.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace {

using drvtest::CBoardTest;
using drvtest::WaitFor;

constexpr double VOLTS_PER_COUNT = 5.9604645e-7;  // input range 0

class Scan : public CBoardTest {
protected:
    // Connected, rate set on the board, records reset for the scan.
    SSCAN_OBJ* Prepare(uint8_t bType, uint8_t bChanOrCount, uint8_t bAvg, double fRate)
    {
        SSCAN_OBJ* pObj = Connect(m_Board);
        double fSet = fRate;
        EXPECT_EQ(Pub_SetRate(pObj, &fSet), OK);
        Pub_ResetScanDataObj(pObj, bType, bChanOrCount, bAvg, fRate);
        m_Board.WaitForCommand(0x8C, 2000);
        m_Board.ClearReceived();
        return pObj;
    }

    // Delivers until ulPoints points came; calls fnEach after every delivery.
    bool Collect(SSCAN_OBJ* pObj, uint32_t ulPoints, const std::function<void()>& fnEach, int nTimeoutMs = 5000)
    {
        uint32_t ulGot = 0;
        return WaitFor(
            [&] {
                uint32_t ulWanted = MAX_DATA_POINTS;
                if (Pub_ReadScanData(pObj, &ulWanted)) {
                    ulGot += pObj->ulRecvDataPoints;
                    fnEach();
                }
                return ulGot >= ulPoints;
            },
            nTimeoutMs);
    }

    // The stop handshake: PENDING until the stop token came, then 0.
    void Stop(SSCAN_OBJ* pObj)
    {
        int nResult = PENDING;
        int nPending = 0;
        ASSERT_TRUE(WaitFor(
            [&] {
                nResult = Pub_EndScan(pObj);
                if (nResult == PENDING) ++nPending;
                return nResult != PENDING;
            },
            12000));
        EXPECT_EQ(nResult, OK);
        EXPECT_GT(nPending, 0);
        EXPECT_EQ(pObj->bScanStopped, 1);
    }

    sim::CSimBoard m_Board;
};

TEST_F(Scan, SingleChannelDeliversCountsVoltsAndStatistics)
{
    m_Board.SetSignal(2, sim::SSignal::Counts(0x800000 + 1000));
    m_Board.SetDigitalInputs(0x05);
    SSCAN_OBJ* pObj = Prepare(SINGLE_CHANNEL_SCAN, 2, 1, 1000.0);
    SSCAN_VOLTS_BUFF* pVolts = VoltsOf(pObj);
    ASSERT_EQ(Pub_StartScan(pObj, SINGLE_CHANNEL_SCAN, 2), OK);
    ASSERT_TRUE(m_Board.WaitForFrames(1, 2000));
    EXPECT_EQ(Frames(m_Board)[0], (std::vector<uint8_t>{0x87, 0x06, 0x00, 0x32, 0x02, 0xC1}));  // 10 points x 5

    ASSERT_TRUE(Collect(pObj, 200, [&] {
        for (uint32_t i = 0; i < pObj->ulRecvDataPoints; ++i) {
            ASSERT_EQ(pObj->lRawCounts[i], 0x800000 + 1000);
            ASSERT_EQ(pObj->bDigIn[i], 0x05);
            ASSERT_DOUBLE_EQ(pVolts->fVolts[2][i], 1000 * VOLTS_PER_COUNT);
        }
    }));
    EXPECT_EQ(pObj->bChkSumError, 0);
    EXPECT_GE(pObj->ulScansCompleted, 200u);
    EXPECT_DOUBLE_EQ(pVolts->fMax[2], 1000 * VOLTS_PER_COUNT);
    EXPECT_DOUBLE_EQ(pVolts->fMin[2], 1000 * VOLTS_PER_COUNT);
    EXPECT_DOUBLE_EQ(pVolts->fEffBits[2], 24.0);  // a constant input
    // Commands that must not disturb the stream, and one that is refused.
    EXPECT_EQ(Pub_SetDigOut(pObj, 0x33), NO_ECHO_COMMAND);
    double fRate = 500.0;
    EXPECT_EQ(Pub_SetRate(pObj, &fRate), INVALID_STATE);
    EXPECT_EQ(Pub_StartScan(pObj, SINGLE_CHANNEL_SCAN, 2), INVALID_STATE);
    Stop(pObj);
    EXPECT_EQ(m_Board.DigitalOutputs(), 0x33);
    EXPECT_EQ(Pub_SetRate(pObj, &fRate), OK);  // the stream's end was taken cleanly
}

TEST_F(Scan, NoisyInputGivesItsDeviationAndEffectiveBits)
{
    m_Board.SetNoiseSeed(7);
    m_Board.SetSignal(0, sim::SSignal::Counts(0x900000, 16.0));  // 16 counts of noise: 20 bits
    SSCAN_OBJ* pObj = Prepare(SINGLE_CHANNEL_SCAN, 0, 1, 1000.0);
    SSCAN_VOLTS_BUFF* pVolts = VoltsOf(pObj);
    ASSERT_EQ(Pub_StartScan(pObj, SINGLE_CHANNEL_SCAN, 0), OK);
    ASSERT_TRUE(Collect(pObj, 800, [] {}));
    Stop(pObj);
    EXPECT_NEAR(pVolts->fStdDev[0] / VOLTS_PER_COUNT, 16.0, 6.0);
    EXPECT_NEAR(pVolts->fEffBits[0], 20.0, 0.6);
    EXPECT_GT(pVolts->fMax[0], pVolts->fMin[0]);
    EXPECT_NEAR((pVolts->fMax[0] + pVolts->fMin[0]) / 2 / VOLTS_PER_COUNT, 0x100000, 30.0);
}

TEST_F(Scan, RunningAverageSmoothsTheRamp)
{
    m_Board.SetSignal(1, sim::SSignal::Ramp(0x800000, 4));
    SSCAN_OBJ* pObj = Prepare(SINGLE_CHANNEL_SCAN, 1, 4, 100.0);
    SSCAN_VOLTS_BUFF* pVolts = VoltsOf(pObj);
    ASSERT_EQ(Pub_StartScan(pObj, SINGLE_CHANNEL_SCAN, 1), OK);
    std::vector<double> vAveraged;
    ASSERT_TRUE(Collect(pObj, 5, [&] {
        for (uint32_t i = 0; i < pObj->ulRecvDataPoints; ++i) vAveraged.push_back(pVolts->fVolts[1][i]);
    }));
    Stop(pObj);
    // Counts 0, 4, 8, 12, 16 above mid-scale through a ring that starts as four copies of the first.
    const double expected[] = {0, 1, 3, 6, 10};
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(vAveraged[i] / VOLTS_PER_COUNT, expected[i], 1e-6) << i;
}

struct SMultiCase {
    uint8_t bType;
    uint8_t bPositions;
    int rows[4];         // the row of each position
    double expected[4];  // counts above mid-scale per position, after the offset subtraction
};

TEST_F(Scan, MultiChannelScansFillTheirRows)
{
    const SMultiCase cases[] = {
        {MULTI_CHANNEL_SCAN, 3, {0, 1, 6, -1}, {100, 200, 300, 0}},
        {MULTI_CHANNEL_SCAN, 4, {0, 1, 6, 7}, {100, 200, 300, 400}},
        // The last position of a calibration scan reads the offset input 7.
        {MULTI_CHANNEL_CALIB_SCAN, 3, {0, 1, 7, -1}, {100 - 400, 200 - 400, 400, 0}},
    };
    for (const SMultiCase& c : cases) {
        sim::CSimBoard board;
        // Position p reads analog input 0, 1, 6, 7 in turn.
        board.SetSignal(0, sim::SSignal::Counts(0x800000 + 100));
        board.SetSignal(1, sim::SSignal::Counts(0x800000 + 200));
        board.SetSignal(6, sim::SSignal::Counts(0x800000 + 300));
        board.SetSignal(7, sim::SSignal::Counts(0x800000 + 400));
        SSCAN_OBJ* pObj = Connect(board);
        SSCAN_VOLTS_BUFF* pVolts = VoltsOf(pObj);
        double fRate = 1000.0;
        ASSERT_EQ(Pub_SetRate(pObj, &fRate), OK);
        Pub_ResetScanDataObj(pObj, c.bType, c.bPositions, 1, 1000.0);
        ASSERT_EQ(Pub_StartScan(pObj, c.bType, c.bPositions), OK);
        ASSERT_TRUE(Collect(pObj, 30u * c.bPositions, [&] {
            ASSERT_EQ(pObj->ulRecvDataPoints % c.bPositions, 0u);  // whole scans only
            const uint32_t ulScans = pObj->ulRecvDataPoints / c.bPositions;
            for (int p = 0; p < c.bPositions; ++p)
                for (uint32_t s = 0; s < ulScans; ++s)
                    ASSERT_NEAR(pVolts->fVolts[c.rows[p]][s] / VOLTS_PER_COUNT, c.expected[p], 1e-6)
                        << int(c.bType) << " position " << p;
        })) << int(c.bType);
        EXPECT_EQ(pObj->bChkSumError, 0);
        int nResult = PENDING;
        ASSERT_TRUE(WaitFor([&] { return (nResult = Pub_EndScan(pObj)) != PENDING; }, 12000));
        EXPECT_EQ(nResult, OK);
        Pub_CloseConnection(pObj);
    }
}

TEST_F(Scan, MultiChannelPositionsAreOneToFour)
{
    SSCAN_OBJ* pObj = Connect(m_Board);
    Pub_ResetScanDataObj(pObj, MULTI_CHANNEL_SCAN, 5, 1, 1000.0);
    EXPECT_EQ(Pub_StartScan(pObj, MULTI_CHANNEL_SCAN, 5), INVALID_ARGUMENT);
    Pub_ResetScanDataObj(pObj, MULTI_CHANNEL_SCAN, 0, 1, 1000.0);
    EXPECT_EQ(Pub_StartScan(pObj, MULTI_CHANNEL_SCAN, 0), INVALID_ARGUMENT);
    EXPECT_TRUE(Frames(m_Board).empty());  // nothing was sent
    EXPECT_EQ(Pub_GetLastError(pObj), INVALID_ARGUMENT);
}

TEST_F(Scan, ChannelChangeDuringAScanIsSentAndSettles)
{
    m_Board.SetSignal(0, sim::SSignal::Counts(0x800000 + 10));
    m_Board.SetSignal(3, sim::SSignal::Counts(0x800000 + 30));
    SSCAN_OBJ* pObj = Prepare(SINGLE_CHANNEL_SCAN, 0, 1, 1000.0);
    SSCAN_VOLTS_BUFF* pVolts = VoltsOf(pObj);
    ASSERT_EQ(Pub_StartScan(pObj, SINGLE_CHANNEL_SCAN, 0), OK);
    ASSERT_TRUE(Collect(pObj, 20, [] {}));
    m_Board.ClearReceived();
    EXPECT_EQ(Pub_SetChan(pObj, 3), NO_ECHO_COMMAND);
    ASSERT_TRUE(m_Board.WaitForCommand(0x8D, 2000));
    EXPECT_EQ(pObj->bSelChanOrNumOfChan, 3);
    // Once settled, row 3 carries the new channel's values and its statistics.
    ASSERT_TRUE(Collect(pObj, 300, [] {}));
    Stop(pObj);
    EXPECT_EQ(pObj->bChanSettled, 1);
    EXPECT_DOUBLE_EQ(pVolts->fMax[3], 30 * VOLTS_PER_COUNT);
}

TEST_F(Scan, TriggerFiresOnlyOnARealEdge)
{
    // Input 3 is high at the start (no edge), falls at 0.2 s and rises at 0.5 s.
    m_Board.SetSignal(0, sim::SSignal::Ramp(0x800000, 1));
    m_Board.SetDigitalInputSchedule(0x08, {{0.2, 0x00}, {0.5, 0x08}});
    SSCAN_OBJ* pObj = Prepare(SINGLE_CHANNEL_SCAN, 0, 1, 1000.0);
    ASSERT_EQ(Pub_TrigStartScan(pObj, SINGLE_CHANNEL_SCAN, 0, 3, 255), OK);
    std::vector<int32_t> vCounts;
    std::vector<uint8_t> vDigIn;
    ASSERT_TRUE(Collect(pObj, 100, [&] {
        for (uint32_t i = 0; i < pObj->ulRecvDataPoints; ++i) {
            vCounts.push_back(pObj->lRawCounts[i]);
            vDigIn.push_back(pObj->bDigIn[i]);
        }
    }));
    Stop(pObj);
    ASSERT_FALSE(vDigIn.empty());
    EXPECT_EQ(vDigIn.front() & 0x08, 0x08);  // the first point delivered is the rising edge
    // About 500 points (0.5 s at 1000 per second) were discarded before it.
    EXPECT_NEAR(vCounts.front() - 0x800000, 500, 60);
    EXPECT_EQ(pObj->bChkSumError, 0);  // the discarded points kept the running sum in step
    char szStart[20], szStop[20];
    double fSeconds = 0;
    EXPECT_EQ(Pub_GetScanTime(pObj, szStart, szStop, &fSeconds), OK);
}

TEST_F(Scan, TriggerThatNeverFiresLeavesNoScanTime)
{
    m_Board.SetDigitalInputs(0x00);
    SSCAN_OBJ* pObj = Prepare(SINGLE_CHANNEL_SCAN, 0, 1, 1000.0);
    ASSERT_EQ(Pub_TrigStartScan(pObj, SINGLE_CHANNEL_SCAN, 0, 3, 255), OK);
    uint32_t ulCount = 50;
    ASSERT_TRUE(m_Board.WaitForPoints(100, 2000));
    EXPECT_TRUE(Pub_ReadScanData(pObj, &ulCount));
    EXPECT_EQ(ulCount, 50u);  // armed: nothing delivered, the count untouched
    Stop(pObj);
    char szStart[20] = "untouched", szStop[20] = "untouched";
    double fSeconds = -1;
    EXPECT_EQ(Pub_GetScanTime(pObj, szStart, szStop, &fSeconds), INVALID_COMMAND);
    EXPECT_STREQ(szStart, "untouched");
}

TEST_F(Scan, ScanTimesOnBothSidesOfTheMay2007Firmware)
{
    for (const char* pszDate : {"05-01-2007", "05-02-2007"}) {
        sim::CSimBoard board;
        board.SetFirmwareDate(pszDate);
        SSCAN_OBJ* pObj = Connect(board);
        double fRate = 10.0;
        ASSERT_EQ(Pub_SetRate(pObj, &fRate), OK);
        Pub_ResetScanDataObj(pObj, SINGLE_CHANNEL_SCAN, 0, 1, 10.0);
        const auto tStart = std::chrono::steady_clock::now();
        ASSERT_EQ(Pub_StartScan(pObj, SINGLE_CHANNEL_SCAN, 0), OK);
        ASSERT_TRUE(board.WaitForPoints(10, 3000));
        int nResult = Pub_EndScan(pObj);
        const double fElapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
        ASSERT_TRUE(WaitFor([&] { return (nResult = Pub_EndScan(pObj)) != PENDING; }, 12000));
        char szStart[20], szStop[20];
        double fSeconds = 0;
        ASSERT_EQ(Pub_GetScanTime(pObj, szStart, szStop, &fSeconds), OK) << pszDate;
        // Older firmware took the start two conversions (0.2 s) late; the driver
        // moves it back, so both report the time the scan really ran.
        EXPECT_NEAR(fSeconds, fElapsed, 0.1) << pszDate;
        std::tm tmNow{};
        const std::time_t tNow = std::time(nullptr);
        localtime_r(&tNow, &tmNow);
        char szToday[16];
        std::strftime(szToday, sizeof szToday, "%m/%d/%Y", &tmNow);
        EXPECT_EQ(std::string(szStop).substr(0, 10), szToday) << szStop;
        Pub_CloseConnection(pObj);
    }
}

TEST_F(Scan, FullRingWithASlowConsumerLosesNothing)
{
    m_Board.SetSignal(0, sim::SSignal::Ramp(0, 1));
    m_Board.UpdateFaults([](sim::SFaults& f) { f.stream.bFlood = true; });
    SSCAN_OBJ* pObj = Prepare(SINGLE_CHANNEL_SCAN, 0, 1, 1000.0);
    ASSERT_EQ(Pub_StartScan(pObj, SINGLE_CHANNEL_SCAN, 0), OK);
    // Fill the ring to the brim before taking anything.
    uint32_t ulHeld = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            ulHeld = 0;
            Pub_ReadScanData(pObj, &ulHeld);
            return ulHeld >= 19990;
        },
        10000));
    uint32_t ulExpected = 0;
    bool bInOrder = true;
    ASSERT_TRUE(Collect(
        pObj, 60000,
        [&] {
            for (uint32_t i = 0; i < pObj->ulRecvDataPoints; ++i) {
                if (static_cast<uint32_t>(pObj->lRawCounts[i]) != (ulExpected & 0xFFFFFF)) bInOrder = false;
                ++ulExpected;
            }
        },
        30000));
    EXPECT_TRUE(bInOrder) << "a point was lost or repeated near " << ulExpected;
    EXPECT_EQ(pObj->bChkSumError, 0);
    m_Board.UpdateFaults([](sim::SFaults& f) { f.stream.bFlood = false; });
    Stop(pObj);
}

}  // namespace
