// Every command family against every fault a board can show: the documented
// result, no wait beyond the command's limit, and the recovery that follows
// (the next command succeeds once the leftovers are flushed; after 23 a
// reconnect works). One table, one test body; each row is its own test so
// the rows that wait out a limit run side by side.
#include "BoardFixture.h"

#include <chrono>

namespace {

using drvtest::CBoardTest;
using sim::EAnswerFault;

// One command of the driver, with the command byte a fault is tied to and a call that returns the
// driver's result code.
struct SFamily {
    const char* pszName;
    uint8_t bCmd;
    bool bHasReply;   // a reply follows the echo
    bool bHasHeader;  // a header follows the echo (self-test)
    int (*pfnCall)(SSCAN_OBJ*);
};

// The calls in the table are plain function pointers and cannot capture anything, so their outputs
// live here. The tests look at result codes and not at these values.
double g_fValue;
uint8_t g_bByte;
char g_szText[2048];
char g_szStop[20];

const SFamily kFamilies[] = {
    {"conversion", 0x81, true, false, [](SSCAN_OBJ* p) { return Pub_GetPolledConv(p, &g_fValue, &g_bByte); }},
    {"rate", 0x8C, true, false, [](SSCAN_OBJ* p) {
         double f = 100.0;
         return Pub_SetRate(p, &f);
     }},
    {"calibration", 0x82, true, false, [](SSCAN_OBJ* p) { return Pub_OfsCal(p, &g_fValue); }},
    {"selftest", 0x92, true, true, [](SSCAN_OBJ* p) { return Pub_GetSelfTestRst(p, g_szText); }},
    {"pins", 0xA6, false, false, [](SSCAN_OBJ* p) { return Pub_TestPins(p); }},
    {"scanstart", 0x87, true, false, [](SSCAN_OBJ* p) {
         // The record has to be reset before each start, as the same call is made again after the
         // fault.
         Pub_ResetScanDataObj(p, SINGLE_CHANNEL_SCAN, 0, 1, 100.0);
         const int nResult = Pub_StartScan(p, SINGLE_CHANNEL_SCAN, 0);
         // A scan that did start is stopped completely before returning; otherwise its stream
         // would run into the answer of the next command. The result handed back is that of the
         // start, not of the stop.
         if (nResult == OK) {
             while (Pub_EndScan(p) == PENDING) {
             }
         }
         return nResult;
     }},
    {"scantimes", 0xA4, true, false, [](SSCAN_OBJ* p) { return Pub_GetScanTime(p, g_szText, g_szStop, &g_fValue); }},
};

// The same fault can end differently depending on whether a reply follows the echo, hence two
// results. ulParam belongs to the kind of fault, for example the status value 9 or 25 in the
// ECHO_STATUS rows.
struct SFault {
    const char* pszName;
    EAnswerFault eKind;
    uint32_t ulParam;
    int nResult;           // with a reply after the echo
    int nEchoOnlyResult;   // for a command answered by its echo alone (-1: not applicable)
    bool bWaitsOutLimit;   // takes the 10 s limit
};

// An answer that breaks off is a TIME_OUT and keeps the connection, while one that does not come
// at all is NOT_CONNECTED and calls for a reconnect. A late answer within the limit is no error. A
// -1 marks faults that sit in the reply and so cannot happen to a command answered by its echo
// alone.
const SFault kFaults[] = {
    {"echochecksum", EAnswerFault::ECHO_CHECKSUM, 0, CHKSUM_ERROR, CHKSUM_ERROR, false},
    {"echocommand", EAnswerFault::ECHO_COMMAND, 0, ECHO_ERROR, ECHO_ERROR, false},
    {"echostatus9", EAnswerFault::ECHO_STATUS, 9, CHECK_POWER, CHECK_POWER, false},
    {"echostatus25", EAnswerFault::ECHO_STATUS, 25, IO_ERROR, IO_ERROR, false},
    {"replychecksum", EAnswerFault::REPLY_CHECKSUM, 0, CHKSUM_ERROR, -1, false},
    {"straybytes", EAnswerFault::STRAY_BYTES, 2, CHKSUM_ERROR, CHKSUM_ERROR, false},
    {"delayed", EAnswerFault::DELAY, 300, OK, OK, false},
    {"closed", EAnswerFault::CLOSE, 0, NOT_CONNECTED, NOT_CONNECTED, false},
    {"reset", EAnswerFault::RESET, 0, NOT_CONNECTED, NOT_CONNECTED, false},
    {"cut", EAnswerFault::CUT, 4, TIME_OUT, -1, true},
    {"cutecho", EAnswerFault::CUT, 2, TIME_OUT, TIME_OUT, true},
    {"noreply", EAnswerFault::NO_REPLY, 0, NOT_CONNECTED, -1, true},
    {"noanswer", EAnswerFault::NO_ANSWER, 0, NOT_CONNECTED, NOT_CONNECTED, true},
};

// Points into the two constant tables, which last as long as the program.
struct SCase {
    const SFamily* pFamily;
    const SFault* pFault;
};

// Six families have a reply and take all 13 faults; the pins command has only its echo and skips
// the three marked -1. That makes 62 quick rows and 26 that wait out the limit.
std::vector<SCase> AllCases(bool bSlow)
{
    std::vector<SCase> v;
    for (const SFamily& f : kFamilies)
        for (const SFault& e : kFaults) {
            if (e.bWaitsOutLimit != bSlow) continue;
            if (!f.bHasReply && e.nEchoOnlyResult < 0) continue;
            v.push_back({&f, &e});
        }
    return v;
}

void PrintTo(const SCase& c, std::ostream* pOut) { *pOut << c.pFamily->pszName << "/" << c.pFault->pszName; }

// GoogleTest allows only letters, digits and underscores in a test name, so the slash used for
// printing cannot be used here. The pair of names is unique, as the names have to be.
std::string CaseName(const ::testing::TestParamInfo<SCase>& info)
{
    return std::string(info.param.pFamily->pszName) + "_" + info.param.pFault->pszName;
}

// CBoardTest already derives from ::testing::Test. TestWithParam would bring in a second copy of
// that base, so only the parameter interface is added.
class FaultMatrix : public CBoardTest, public ::testing::WithParamInterface<SCase> {};

TEST_P(FaultMatrix, ResultLimitAndRecovery)
{
    const SFamily& family = *GetParam().pFamily;
    const SFault& fault = *GetParam().pFault;
    sim::CSimBoard board;
    SSCAN_OBJ* pObj = Connect(board);
    // Added after Connect, because connecting sends a self-test of its own, which would otherwise
    // use up the fault meant for the selftest row.
    board.AddAnswerFault({fault.eKind, family.bCmd, fault.ulParam, false});

    int nExpected = family.bHasReply ? fault.nResult : fault.nEchoOnlyResult;
    // A board starts its stream whatever happened to the start's answer, so
    // a missing or cut answer is made up by stream bytes that fail the checksum.
    const bool bStreamFillsIn = family.bCmd == 0x87 && (fault.eKind == EAnswerFault::CUT ||
                                                        fault.eKind == EAnswerFault::NO_REPLY ||
                                                        fault.eKind == EAnswerFault::NO_ANSWER);
    if (bStreamFillsIn) nExpected = CHKSUM_ERROR;
    const auto tStart = std::chrono::steady_clock::now();
    EXPECT_EQ(family.pfnCall(pObj), nExpected);
    const double fSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
    // Two seconds above the limit allow for a busy machine, yet would not hide a second full wait.
    EXPECT_LT(fSeconds, 12.0) << "the command waited beyond its 10 s limit";
    // The stored error has to agree with the returned one, also when the delayed answer ends in
    // OK.
    EXPECT_EQ(Pub_GetLastError(pObj), nExpected);

    // Only this result needs a new connection; after all others the old one must go on working.
    // The board has to have seen the old connection end before the next is opened.
    if (nExpected == NOT_CONNECTED) {
        Pub_CloseConnection(pObj);
        ASSERT_TRUE(board.WaitForDisconnect(3000));
        ASSERT_TRUE(Pub_OpenConnection(pObj, "127.0.0.1", board.Port()));
    }
    // The same command works again; what the failure left in the socket is discarded.
    EXPECT_EQ(family.pfnCall(pObj), OK);
    // A different command follows, so leftovers that happened to suit the first one would still be
    // noticed.
    EXPECT_EQ(Pub_GetPolledConv(pObj, &g_fValue, &g_bByte), OK);
}

// Two suites, so that the rows that take about ten seconds each can be chosen or left out by name.
INSTANTIATE_TEST_SUITE_P(Quick, FaultMatrix, ::testing::ValuesIn(AllCases(false)), CaseName);
INSTANTIATE_TEST_SUITE_P(WaitsOutTheLimit, FaultMatrix, ::testing::ValuesIn(AllCases(true)), CaseName);

// Faults of the scan stream: flags and limits, the scan never stops by itself.
class StreamFaults : public CBoardTest {
protected:
    // Stream faults have to be set on the board before this is called, since the stream is running
    // on return. The checks are EXPECT because the fatal ASSERT forms cannot be used in a function
    // that returns a value.
    SSCAN_OBJ* StartScan(sim::CSimBoard& board)
    {
        SSCAN_OBJ* pObj = Connect(board);
        double fRate = 1000.0;
        EXPECT_EQ(Pub_SetRate(pObj, &fRate), OK);
        Pub_ResetScanDataObj(pObj, SINGLE_CHANNEL_SCAN, 0, 1, 1000.0);
        EXPECT_EQ(Pub_StartScan(pObj, SINGLE_CHANNEL_SCAN, 0), OK);
        return pObj;
    }
    // Returns the points actually read, which may exceed the number asked for, or fall short of it
    // after five seconds.
    uint32_t Drain(SSCAN_OBJ* pObj, uint32_t ulAtLeast)
    {
        uint32_t ulGot = 0;
        drvtest::WaitFor(
            [&] {
                // Set anew in each round, because the call takes the count by address. What was
                // really read is taken from the record.
                uint32_t n = MAX_DATA_POINTS;
                if (Pub_ReadScanData(pObj, &n)) ulGot += pObj->ulRecvDataPoints;
                return ulGot >= ulAtLeast;
            },
            5000);
        return ulGot;
    }
};

// A fault paired with the record member it has to raise. The pointer to member lets one loop check
// a different flag in each round.
struct SFlagCase {
    const char* pszName;
    void (*pfnSet)(sim::SStreamFaults&);
    uint8_t SSCAN_OBJ::*pFlag;
};

TEST_F(StreamFaults, StatusFaultsSetTheirStickyFlagsAndDataKeepsComing)
{
    const SFlagCase cases[] = {
        {"check value", [](sim::SStreamFaults& s) { s.badCheck = {50, 1}; }, &SSCAN_OBJ::bChkSumError},
        {"overflow", [](sim::SStreamFaults& s) { s.overflowBit = {50, 1}; }, &SSCAN_OBJ::bBufferOverflow},
        {"converter", [](sim::SStreamFaults& s) { s.adFaultBit = {50, 1}; }, &SSCAN_OBJ::bADChipCorrupted},
    };
    for (const SFlagCase& c : cases) {
        sim::CSimBoard board;
        board.UpdateFaults([&](sim::SFaults& f) { c.pfnSet(f.stream); });
        SSCAN_OBJ* pObj = StartScan(board);
        // The points are drained first and the flag is read afterwards, so it must still be set
        // when good data has followed.
        EXPECT_GE(Drain(pObj, 300), 300u) << c.pszName;
        EXPECT_EQ(pObj->*c.pFlag, 1) << c.pszName;
        // The first call only begins the stop, so even a healthy stop answers PENDING once.
        EXPECT_EQ(Pub_EndScan(pObj), PENDING);
        int nResult = PENDING;
        ASSERT_TRUE(drvtest::WaitFor([&] { return (nResult = Pub_EndScan(pObj)) != PENDING; }, 12000));
        EXPECT_EQ(nResult, OK) << c.pszName;
        Pub_CloseConnection(pObj);
    }
}

TEST_F(StreamFaults, MissingStopTokenGivesUpAfterTenSecondsOnce)
{
    sim::CSimBoard board;
    board.UpdateFaults([](sim::SFaults& f) { f.stream.bNoStopToken = true; });
    SSCAN_OBJ* pObj = StartScan(board);
    Drain(pObj, 50);
    const auto tStart = std::chrono::steady_clock::now();
    int nResult = PENDING;
    int nPending = 0;
    while ((nResult = Pub_EndScan(pObj)) == PENDING) {
        ++nPending;
        // Reading goes on while the stop is pending, as in an application, and must not put off
        // the time limit.
        uint32_t n = MAX_DATA_POINTS;
        Pub_ReadScanData(pObj, &n);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the application's end-of-scan poll
    }
    const double fSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
    EXPECT_EQ(nResult, TIME_OUT);
    EXPECT_GT(fSeconds, 10.0);
    EXPECT_LT(fSeconds, 12.5);
    // With 100 ms between calls, ten seconds make about 100 rounds. More than 50 shows that each
    // call returned at once instead of blocking until the limit.
    EXPECT_GT(nPending, 50);
    EXPECT_EQ(pObj->bScanStopped, 1);
    EXPECT_EQ(Pub_EndScan(pObj), OK);  // no longer scanning: reported once
    EXPECT_EQ(Pub_GetPolledConv(pObj, &g_fValue, &g_bByte), OK);
}

TEST_F(StreamFaults, ConnectionLostDuringAScanIsSeenAndARestartWorks)
{
    // Once with an orderly close and once with a reset, both after 200 points.
    for (bool bReset : {false, true}) {
        sim::CSimBoard board;
        board.UpdateFaults([&](sim::SFaults& f) {
            f.stream.ullCloseAfterPoints = 200;
            f.stream.bResetNotClose = bReset;
        });
        SSCAN_OBJ* pObj = StartScan(board);
        ASSERT_TRUE(board.WaitForDisconnect(5000));
        // Points that arrived before the loss may still be waiting, so they are read before the
        // scan is ended.
        Drain(pObj, 200);
        int nResult = PENDING;
        ASSERT_TRUE(drvtest::WaitFor([&] { return (nResult = Pub_EndScan(pObj)) != PENDING; }, 13000));
        // Which of the two comes back depends on whether the stop notices the loss or runs into
        // its limit. The stored error must name the lost connection either way.
        EXPECT_TRUE(nResult == TIME_OUT || nResult == NOT_CONNECTED) << nResult;
        EXPECT_EQ(Pub_GetLastError(pObj), NOT_CONNECTED) << bReset;
        // Cleared before reconnecting, so the board does not drop the new connection as well.
        board.ClearFaults();
        Pub_CloseConnection(pObj);
        ASSERT_TRUE(Pub_OpenConnection(pObj, "127.0.0.1", board.Port()));
        EXPECT_EQ(Pub_GetPolledConv(pObj, &g_fValue, &g_bByte), OK);
        Pub_CloseConnection(pObj);
    }
}

TEST_F(StreamFaults, PacketsOfPartScansAreRefused)
{
    // A board that would send a three-position scan in packets of two points.
    sim::CSimBoard board;
    board.UpdateFaults([](sim::SFaults& f) { f.stream.lAnnouncePoints = 2; });
    SSCAN_OBJ* pObj = Connect(board);
    Pub_ResetScanDataObj(pObj, MULTI_CHANNEL_SCAN, 3, 1, 1000.0);
    // Two points do not hold a whole scan of three positions, so values could not be matched to
    // their channels. The start is refused although the board has already begun.
    EXPECT_EQ(Pub_StartScan(pObj, MULTI_CHANNEL_SCAN, 3), ECHO_ERROR);
    EXPECT_TRUE(board.WaitForCommand(STOP_SCAN, 2000)) << "the started board is stopped again";
    board.ClearFaults();
    // The stop and whatever the board had sent by then must not disturb the next command.
    EXPECT_EQ(Pub_GetPolledConv(pObj, &g_fValue, &g_bByte), OK);
}

}  // namespace
