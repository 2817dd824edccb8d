// The export frame: registry, look-up and state rules, through the exports,
// with boards that are registered but never connected (nothing is sent).
#include "BoardFixture.h"

namespace {

using drvtest::CBoardTest;

// The call must be a plain function pointer, so the table entries are lambdas that capture
// nothing; pszName only labels a failed expectation.
struct SIntExport {
    const char* pszName;
    int (*pfnCall)(SSCAN_OBJ*);
};

// These stand in static storage because a lambda without captures cannot reach a test's local
// variables.
double g_fRate = 100.0;
double g_fVolts = 0.0;
uint8_t g_bDigIn = 0;
char g_szText[2048];
int32_t g_lSeconds = 0;
uint32_t g_ulCount = 0;
ERROR_RECORD g_records[1];

// Every int export that needs a connected board, called with harmless arguments.
const SIntExport kConnectedExports[] = {
    {"Pub_SetRate", [](SSCAN_OBJ* p) { return Pub_SetRate(p, &g_fRate); }},
    {"Pub_SetChan", [](SSCAN_OBJ* p) { return Pub_SetChan(p, 1); }},
    {"Pub_SetDigOut", [](SSCAN_OBJ* p) { return Pub_SetDigOut(p, 0x55); }},
    {"Pub_SetMaskedDigOut", [](SSCAN_OBJ* p) { return Pub_SetMaskedDigOut(p, 0x0F, 0xFF); }},
    {"Pub_SetRTC", [](SSCAN_OBJ* p) { return Pub_SetRTC(p); }},
    {"Pub_GetPolledConv", [](SSCAN_OBJ* p) { return Pub_GetPolledConv(p, &g_fVolts, &g_bDigIn); }},
    {"Pub_OfsCal", [](SSCAN_OBJ* p) { return Pub_OfsCal(p, &g_fVolts); }},
    {"Pub_FsCal", [](SSCAN_OBJ* p) { return Pub_FsCal(p, &g_fVolts); }},
    {"Pub_GetSelfTestRst", [](SSCAN_OBJ* p) { return Pub_GetSelfTestRst(p, g_szText); }},
    {"Pub_GetSelfTestRst2", [](SSCAN_OBJ* p) { return Pub_GetSelfTestRst2(p, g_szText); }},
    {"Pub_TestPins", [](SSCAN_OBJ* p) { return Pub_TestPins(p); }},
    {"Pub_SetNewIPAddr", [](SSCAN_OBJ* p) { return Pub_SetNewIPAddr(p, 0xC0A8010A, 0xFFFFFF00, 0xC0A80101, 5); }},
    {"Pub_StartScan", [](SSCAN_OBJ* p) { return Pub_StartScan(p, SINGLE_CHANNEL_SCAN, 0); }},
    {"Pub_TrigStartScan", [](SSCAN_OBJ* p) { return Pub_TrigStartScan(p, SINGLE_CHANNEL_SCAN, 0, 3, 255); }},
    {"Pub_EndScan", [](SSCAN_OBJ* p) { return Pub_EndScan(p); }},
    {"Pub_GetErrorLogs", [](SSCAN_OBJ* p) { return Pub_GetErrorLogs(p, g_records, &g_ulCount); }},
    {"Pub_GetErrorLogsStr", [](SSCAN_OBJ* p) { return Pub_GetErrorLogsStr(p, g_szText, &g_lSeconds, &g_bDigIn); }},
    {"Pub_ResetErrorLogs", [](SSCAN_OBJ* p) { return Pub_ResetErrorLogs(p); }},
    {"Pub_ClearLogs", [](SSCAN_OBJ* p) { return Pub_ClearLogs(p); }},
    {"Pub_EnableErrorLog", [](SSCAN_OBJ* p) { return Pub_EnableErrorLog(p); }},
    {"Pub_DisableErrorLog", [](SSCAN_OBJ* p) { return Pub_DisableErrorLog(p); }},
};

class Frame : public CBoardTest {};

TEST_F(Frame, RegistryTakesSixtyFourBoardsInCallOrder)
{
    // The vector owns the records through pointers, so the addresses given to Pub_PtrTransfer stay
    // the same while the vector grows.
    std::vector<std::unique_ptr<drvtest::SRecords>> v;
    for (int i = 0; i < MAX_BOARDS; ++i) {
        v.push_back(drvtest::MakeRecords());
        // No slot has the number -7, so the index found afterwards must have been written by the
        // call itself.
        v.back()->obj.lBoardIndex = -7;
        ASSERT_TRUE(Pub_PtrTransfer(&v.back()->volts, &v.back()->obj)) << i;
        EXPECT_EQ(v.back()->obj.lBoardIndex, i);
        EXPECT_EQ(v.back()->obj.bScanStopped, 1);
    }
    // One record more than the registry holds. It is refused, and the -7 still in place shows that
    // a refused call hands out no index.
    auto pExtra = drvtest::MakeRecords();
    pExtra->obj.lBoardIndex = -7;
    EXPECT_FALSE(Pub_PtrTransfer(&pExtra->volts, &pExtra->obj));
    EXPECT_EQ(pExtra->obj.lBoardIndex, -7);

    // Pub_Exit empties the registry: slots are handed out from 0 again.
    Pub_Exit();
    EXPECT_TRUE(Pub_PtrTransfer(&pExtra->volts, &pExtra->obj));
    EXPECT_EQ(pExtra->obj.lBoardIndex, 0);
}

TEST_F(Frame, UnconnectedBoardRefusesEveryCommandWithNotConnected)
{
    SSCAN_OBJ* pObj = Register();
    // The state is already NOT_CONNECTED before a command has been tried, so registration alone
    // sets it.
    EXPECT_EQ(Pub_GetLastError(pObj), NOT_CONNECTED);
    for (const SIntExport& e : kConnectedExports) {
        // Pub_EndScan on a board that is not scanning but disconnected: 23 too.
        EXPECT_EQ(e.pfnCall(pObj), NOT_CONNECTED) << e.pszName;
        EXPECT_EQ(Pub_GetLastError(pObj), NOT_CONNECTED) << e.pszName;
    }
    // This export answers with a bool, so it cannot stand in the table; the reason for its refusal
    // is read through Pub_GetLastError.
    EXPECT_FALSE(Pub_ExtendedScan(pObj, 0, 3, -1, 0, 0, 1, 0, 0));
    EXPECT_EQ(Pub_GetLastError(pObj), NOT_CONNECTED);
    EXPECT_EQ(Pub_GetTimeDiff(pObj, &g_lSeconds), ECHO_ERROR);  // no firmware date read
    // A board without a firmware date counts as too old, even when the date asked for is as early
    // as 1990.
    EXPECT_FALSE(Pub_IsFirmwareVersionGreaterThanEqualTo(pObj, 1, 1, 1990));
}

TEST_F(Frame, IndexOutsideTheFilledSlotsGivesInitFailure)
{
    // Only slot 0 is filled. Of the indexes tried below, 1 and 63 are empty slots, 64 is one past
    // the last slot and -1 lies before the first.
    Register();
    for (int32_t lIndex : {1, 63, 64, -1}) {
        // Zero initialisation leaves lBoardIndex at 0, which names the filled slot, so the index
        // must be set before the first call.
        SSCAN_OBJ stray{};
        stray.lBoardIndex = lIndex;
        // The same table gives INIT_FAILURE here and NOT_CONNECTED for a registered board: a bad
        // index takes precedence over a missing connection.
        for (const SIntExport& e : kConnectedExports) EXPECT_EQ(e.pfnCall(&stray), INIT_FAILURE) << e.pszName;
        EXPECT_EQ(Pub_GetLastError(&stray), INIT_FAILURE);
        EXPECT_EQ(Pub_SendCmd(&stray, 0x81, nullptr, 0), INIT_FAILURE);
        EXPECT_EQ(Pub_RecvResponse(&stray, g_szText, 5), INIT_FAILURE);
        // One buffer serves both texts: the start text has the first 20 bytes and the stop text
        // begins at byte 20.
        EXPECT_EQ(Pub_GetScanTime(&stray, g_szText, g_szText + 20, &g_fVolts), INIT_FAILURE);
        EXPECT_FALSE(Pub_OpenConnection(&stray, "127.0.0.1", 23));
        EXPECT_FALSE(Pub_NoCallback(&stray));
        EXPECT_FALSE(Pub_ReadScanData(&stray, &g_ulCount));
        EXPECT_FALSE(Pub_GetScanData(&stray));
    }
}

TEST_F(Frame, CloseOnANeverConnectedBoardLeavesItDisconnected)
{
    SSCAN_OBJ* pObj = Register();
    // Closing must not give up the slot. If it did, the calls below would answer INIT_FAILURE
    // instead of NOT_CONNECTED.
    Pub_CloseConnection(pObj);
    EXPECT_EQ(Pub_GetLastError(pObj), NOT_CONNECTED);
    EXPECT_EQ(Pub_SetRate(pObj, &g_fRate), NOT_CONNECTED);
}

TEST_F(Frame, NullRecordsAreRefused)
{
    // Each call pairs one valid record with one null, so both null checks are tested separately.
    auto p = drvtest::MakeRecords();
    EXPECT_FALSE(Pub_PtrTransfer(nullptr, &p->obj));
    EXPECT_FALSE(Pub_PtrTransfer(&p->volts, nullptr));
}

}  // namespace
