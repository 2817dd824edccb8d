// Extended scans over the multiplexed sub-channels, through the exports,
// against the simulator, in the "Timer" mode.
#include "BoardFixture.h"

#include <cmath>

namespace {

using drvtest::CBoardTest;
using drvtest::WaitFor;

// Factor between the counts the integer read delivers and the volts of the statistics: -500 counts
// are about -0.000298 V.
constexpr double VOLTS_PER_COUNT = 5.9604645e-7;
// Room per scan in the read buffers. It must not be smaller than the entries of any scan read
// here, because the driver is told a number of scans and not the size of the buffer.
constexpr int MAX_ENTRIES = 34;

class ExtendedScan : public CBoardTest {
protected:
    // Brings the board to the point just before an extended scan. The rate command is waited for
    // and then forgotten, so the next frame received is the one the test itself causes.
    SSCAN_OBJ* Prepare(uint8_t bAvg = 1)
    {
        SSCAN_OBJ* pObj = Connect(m_Board);
        double fRate = 1000.0;
        EXPECT_EQ(Pub_SetRate(pObj, &fRate), OK);
        Pub_ResetScanDataObj(pObj, EXTENDED_SCAN, 0, bAvg, 1000.0);
        m_Board.WaitForCommand(0x8C, 2000);
        m_Board.ClearReceived();
        return pObj;
    }

    // Reads until ulScans scans came, as counts; every scan's entries in order.
    std::vector<std::vector<int32_t>> ReadScans(SSCAN_OBJ* pObj, uint32_t ulScans, uint32_t ulEntries)
    {
        // May return more scans than asked for, as a read takes up to eight at once, or fewer
        // after five seconds. Callers therefore check the size before they index.
        std::vector<std::vector<int32_t>> v;
        WaitFor(
            [&] {
                int32_t values[8 * MAX_ENTRIES];
                uint8_t digIn[8 * MAX_ENTRIES];
                uint32_t ulRead = 0, ulHeld = 0;
                // Scans are packed by their real number of entries, not by MAX_ENTRIES: with 5
                // entries, scan 2 starts at values[10].
                if (Pub_ReadExScanDataInt(pObj, values, digIn, 8, &ulRead, &ulHeld))
                    for (uint32_t s = 0; s < ulRead; ++s)
                        v.emplace_back(values + s * ulEntries, values + (s + 1) * ulEntries);
                return v.size() >= ulScans;
            },
            5000);
        return v;
    }

    void Stop(SSCAN_OBJ* pObj)
    {
        int nResult = PENDING;
        // Pub_EndScan answers PENDING until the stop is through and has to be called again until
        // then. The 12 s leave room for the driver's own limit of ten seconds, so its result is
        // seen rather than this timeout.
        ASSERT_TRUE(WaitFor([&] { return (nResult = Pub_EndScan(pObj)) != PENDING; }, 12000));
        EXPECT_EQ(nResult, OK);
    }

    // A member, so that it outlives TearDown: Pub_Exit lets go of the connection while the board
    // still exists.
    sim::CSimBoard m_Board;
};

TEST_F(ExtendedScan, TableAndCommandBytesAndValuesPerEntry)
{
    // 0x800000 is the middle of the range and reads as 0 counts, so the sub-channels come out as
    // 1000, 2000, 3000 and 4000. Distinct values show any entry out of place.
    for (uint8_t bSub = 0; bSub < 4; ++bSub)
        m_Board.SetSubSignal(0, bSub, sim::SSignal::Counts(0x800000 + 1000 * (bSub + 1)));
    m_Board.SetSignal(7, sim::SSignal::Counts(0x800000 - 500));
    SSCAN_OBJ* pObj = Prepare();
    ASSERT_TRUE(Pub_ExtendedScan(pObj, 0, 3, -1, 0, 0, 1, 0, 1));
    ASSERT_TRUE(m_Board.WaitForCommand(0xA2, 2000));
    // Prepare emptied the list, so the first frame is the scan command. Its last byte is left out
    // of the comparison below.
    const std::vector<uint8_t> vFrame = Frames(m_Board)[0];
    // AD0 0..3, AD1 left out (0xFF, end 0), AD6 off, AD7 on, multiplexer inverted.
    EXPECT_EQ(std::vector<uint8_t>(vFrame.begin(), vFrame.end() - 1),
              (std::vector<uint8_t>{0xA2, 0x0A, 0x00, 0x03, 0xFF, 0x00, 0x00, 0x01, 0x01}));
    EXPECT_EQ(pObj->bScanType, EXTENDED_SCAN);
    EXPECT_EQ(pObj->bSelChanOrNumOfChan, 5);  // the points per scan the board announced

    // Four AD0 sub-channels and AD7 make five entries. The signals are constant, so every scan has
    // to be the same.
    const auto vScans = ReadScans(pObj, 10, 5);
    ASSERT_GE(vScans.size(), 10u);
    for (const auto& scan : vScans) EXPECT_EQ(scan, (std::vector<int32_t>{1000, 2000, 3000, 4000, -500}));
    // The statistics follow the last entry (AD7) until told otherwise.
    double fMin = 0, fMax = 0, fEff = 0;
    ASSERT_TRUE(Pub_GetExMinMaxEffBits(pObj, &fMin, &fMax, &fEff));
    EXPECT_DOUBLE_EQ(fMax, -500 * VOLTS_PER_COUNT);
    EXPECT_DOUBLE_EQ(fMin, -500 * VOLTS_PER_COUNT);
    // The channel command picks another entry and restarts its extremes; nothing is sent.
    m_Board.ClearReceived();
    EXPECT_EQ(Pub_SetChan(pObj, 0x02), NO_ECHO_COMMAND);
    // The extremes were restarted, so fresh scans must come in before they say anything about the
    // new entry, which reads 3000.
    ReadScans(pObj, 3, 5);
    ASSERT_TRUE(Pub_GetExMinMaxEffBits(pObj, &fMin, &fMax, &fEff));
    EXPECT_DOUBLE_EQ(fMax, 3000 * VOLTS_PER_COUNT);
    EXPECT_DOUBLE_EQ(fMin, 3000 * VOLTS_PER_COUNT);
    EXPECT_FALSE(m_Board.WaitForCommand(0x8D, 50));
    // Normal reads are refused while the extended scan runs.
    uint32_t ulCount = 10;
    EXPECT_FALSE(Pub_ReadScanData(pObj, &ulCount));
    EXPECT_FALSE(Pub_GetScanData(pObj));
    Stop(pObj);
}

TEST_F(ExtendedScan, CalibrationSubtractsTheOffsetInput)
{
    m_Board.SetSubSignal(0, 2, sim::SSignal::Counts(0x800000 + 700));
    m_Board.SetSignal(6, sim::SSignal::Counts(0x800000 + 250));
    m_Board.SetSignal(7, sim::SSignal::Counts(0x800000 + 100));
    SSCAN_OBJ* pObj = Prepare();
    // Only AD0 sub-channel 2 and the calibration are asked for, with AD6 and AD7 passed as off.
    // Three entries come all the same, and the record changes to the calibration type by itself.
    ASSERT_TRUE(Pub_ExtendedScan(pObj, 2, 2, -1, 0, 0, 0, 1, 0));
    EXPECT_EQ(pObj->bScanType, EXTENDED_CALIB_SCAN);
    const auto vScans = ReadScans(pObj, 5, 3);
    // AD7 is the offset: 700 - 100 = 600 and 250 - 100 = 150.
    ASSERT_GE(vScans.size(), 5u);
    // Table 0x02 0x60 0x70: AD6 and AD7 forced on; AD7 itself stays as it came.
    for (const auto& scan : vScans) EXPECT_EQ(scan, (std::vector<int32_t>{600, 150, 100}));
    Stop(pObj);
}

TEST_F(ExtendedScan, RunningAverageInWholeCounts)
{
    // The window of four starts out filled with the first value. The samples 100, 104, 108 give
    // 100, then (3 x 100 + 104) / 4 = 101, then (2 x 100 + 104 + 108) / 4 = 103.
    m_Board.SetSubSignal(1, 0, sim::SSignal::Ramp(0x800000 + 100, 4));
    SSCAN_OBJ* pObj = Prepare(4);
    ASSERT_TRUE(Pub_ExtendedScan(pObj, -1, 0, 0, 0, 0, 0, 0, 0));
    const auto vScans = ReadScans(pObj, 3, 1);
    ASSERT_GE(vScans.size(), 3u);
    EXPECT_EQ(vScans[0][0], 100);
    EXPECT_EQ(vScans[1][0], 101);
    EXPECT_EQ(vScans[2][0], 103);
    Stop(pObj);
}

TEST_F(ExtendedScan, ZeroScansWantedOnlyReportsWhatIsHeld)
{
    SSCAN_OBJ* pObj = Prepare();
    ASSERT_TRUE(Pub_ExtendedScan(pObj, 0, 1, -1, 0, 0, 0, 0, 0));
    // Starts at 99 so that the 0 checked later must have been written by the call. With no scans
    // wanted, null buffers are allowed.
    uint32_t ulRead = 99, ulHeld = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            Pub_ReadExScanDataDbl(pObj, nullptr, nullptr, 0, &ulRead, &ulHeld);
            return ulHeld >= 3;
        },
        3000));
    EXPECT_EQ(ulRead, 0u);
    uint32_t ulHeldAgain = 0;
    ASSERT_TRUE(Pub_ReadExScanDataDbl(pObj, nullptr, nullptr, 0, &ulRead, &ulHeldAgain));
    EXPECT_GE(ulHeldAgain, ulHeld);  // nothing was taken
    Stop(pObj);
}

TEST_F(ExtendedScan, EmptyDescriptionAndCallbackModeAreRefused)
{
    SSCAN_OBJ* pObj = Prepare();
    // With both ranges at -1 and AD6 and AD7 off there is nothing to scan. The call has to fail
    // before anything goes to the board.
    EXPECT_FALSE(Pub_ExtendedScan(pObj, -1, 0, -1, 0, 0, 0, 0, 0));
    EXPECT_EQ(Pub_GetLastError(pObj), INVALID_ARGUMENT);
    EXPECT_FALSE(m_Board.WaitForCommand(0xA2, 50));
    double fMin, fMax, fEff;
    Pub_ResetScanDataObj(pObj, SINGLE_CHANNEL_SCAN, 0, 1, 1000.0);
    EXPECT_FALSE(Pub_GetExMinMaxEffBits(pObj, &fMin, &fMax, &fEff));

    // A board in the callback mode has no extended scans.
    sim::CSimBoard board;
    ASSERT_TRUE(board.Start("127.0.0.1", 0));
    // Done by hand instead of through Connect, which would call Pub_NoCallback and so leave the
    // callback mode this case needs.
    m_vRecords.push_back(drvtest::MakeRecords());
    SSCAN_OBJ* pCallback = &m_vRecords.back()->obj;
    ASSERT_TRUE(Pub_PtrTransfer(&m_vRecords.back()->volts, pCallback));
    ASSERT_TRUE(Pub_OpenConnection(pCallback, "127.0.0.1", board.Port()));
    EXPECT_FALSE(Pub_ExtendedScan(pCallback, 0, 3, -1, 0, 0, 0, 0, 0));
    EXPECT_EQ(Pub_GetLastError(pCallback), INIT_FAILURE);
}

TEST_F(ExtendedScan, BoardAnnouncingMorePointsThanTheTableIsStopped)
{
    // The table asked for below has 5 entries. Scans cut up by an announced 40 would put values
    // under the wrong entry, so the start has to fail.
    m_Board.UpdateFaults([](sim::SFaults& f) { f.stream.lAnnouncePoints = 40; });
    SSCAN_OBJ* pObj = Prepare();
    EXPECT_FALSE(Pub_ExtendedScan(pObj, 0, 3, -1, 0, 0, 1, 0, 0));
    EXPECT_EQ(Pub_GetLastError(pObj), ECHO_ERROR);
    ASSERT_TRUE(m_Board.WaitForScanning(false, 3000));  // the driver stopped the board again
    m_Board.ClearFaults();
    double fVolts = 0;
    uint8_t bDigIn = 0;
    // The refused start must leave the connection fit for the next command.
    EXPECT_EQ(Pub_GetPolledConv(pObj, &fVolts, &bDigIn), OK);
}

TEST_F(ExtendedScan, TriggeredStartWaitsForTheEdgeInWholeScans)
{
    m_Board.SetSubSignal(0, 0, sim::SSignal::Ramp(0x800000, 1));
    // 0x20 is bit 5, the input named in the trigger call, and it rises after 0.3 s.
    m_Board.SetDigitalInputSchedule(0x00, {{0.3, 0x20}});
    SSCAN_OBJ* pObj = Prepare();
    ASSERT_TRUE(Pub_TrigExtendedScan(pObj, 0, 1, -1, 0, 0, 0, 0, 0, 5, 1));
    std::vector<std::vector<int32_t>> vScans;
    std::vector<uint8_t> vDigIn;
    ASSERT_TRUE(WaitFor(
        [&] {
            int32_t values[16];
            uint8_t digIn[16];
            uint32_t ulRead = 0, ulHeld = 0;
            // The buffers hold a scan only if ulRead is above 0. Just the first scan of the read
            // is kept, as the one that has to show the edge.
            if (Pub_ReadExScanDataInt(pObj, values, digIn, 8, &ulRead, &ulHeld) && ulRead > 0) {
                vScans.emplace_back(values, values + 2);
                vDigIn.push_back(digIn[0]);
            }
            return !vScans.empty();
        },
        5000));
    EXPECT_EQ(vDigIn[0] & 0x20, 0x20);  // the first scan delivered holds the edge
    EXPECT_GT(vScans[0][0], 20);        // scans before it were discarded (about 60 in 0.3 s)
    EXPECT_EQ(pObj->bChkSumError, 0);
    Stop(pObj);
}

// The same extended scan read by the poll thread and by the network event
// thread comes out the same.
TEST_F(ExtendedScan, BothPolledModesDeliverTheSameScans)
{
    std::vector<std::vector<int32_t>> vByMode[2];
    for (int nMode = 0; nMode < 2; ++nMode) {
        // A new board for each mode, so that both ramps begin at the same count and the scans can
        // be compared one by one.
        sim::CSimBoard board;
        board.SetSubSignal(0, 0, sim::SSignal::Ramp(0x800000 + 10, 3));
        board.SetSubSignal(0, 1, sim::SSignal::Ramp(0x800000 - 10, -2));
        board.SetSignal(7, sim::SSignal::Counts(0x800000 + 77));
        ASSERT_TRUE(board.Start("127.0.0.1", 0));
        m_vRecords.push_back(drvtest::MakeRecords());
        SSCAN_OBJ* pObj = &m_vRecords.back()->obj;
        ASSERT_TRUE(Pub_PtrTransfer(&m_vRecords.back()->volts, pObj));
        // The event thread has to be chosen before Pub_NoCallback; without this call the same
        // sequence uses the poll thread.
        if (nMode == 1) {
            ASSERT_TRUE(Pub_NetworkEventThread(pObj));
        }
        ASSERT_TRUE(Pub_NoCallback(pObj));
        ASSERT_TRUE(Pub_OpenConnection(pObj, "127.0.0.1", board.Port()));
        double fRate = 1000.0;
        ASSERT_EQ(Pub_SetRate(pObj, &fRate), OK);
        Pub_ResetScanDataObj(pObj, EXTENDED_SCAN, 0, 2, 1000.0);
        ASSERT_TRUE(Pub_ExtendedScan(pObj, 0, 1, -1, 0, 0, 1, 0, 0));
        vByMode[nMode] = ReadScans(pObj, 40, 3);
        ASSERT_GE(vByMode[nMode].size(), 40u) << "mode " << nMode;
        // The last read may have brought more than 40 scans, and a different number in each mode.
        vByMode[nMode].resize(40);
        Stop(pObj);
        Pub_CloseConnection(pObj);
    }
    EXPECT_EQ(vByMode[0], vByMode[1]);
    // With an average over two, (10 + 13) / 2 = 11.5 is cut to 11, and (-10 - 12) / 2 is -11.
    EXPECT_EQ(vByMode[0][1], (std::vector<int32_t>{11, -11, 77}));  // averaged over two scans
}

}  // namespace
