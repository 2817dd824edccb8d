// The records are a memory interface shared byte for byte with applications.
#include "ravix/ravix.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace {

// Offsets are collected in a table so that a failure can name the field that moved.
struct SOffset {
    const char* pszField;
    std::size_t nActual;
    std::size_t nExpected;
};

TEST(Records, SizesAndOffsetsMatchTheSharedLayout)
{
    // The sizes catch a change behind the last field checked, the offsets a field that was moved,
    // resized or padded. In SSCAN_VOLTS_BUFF three blocks of 16320 bytes start at 0, 16448 and
    // 32832, each 8 rows of 255 eight-byte values, and the last 32 bytes from 49344 complete the
    // 49376.
    EXPECT_EQ(sizeof(SSCAN_OBJ), 1332u);
    EXPECT_EQ(sizeof(SSCAN_VOLTS_BUFF), 49376u);
    EXPECT_EQ(sizeof(ERROR_RECORD), 272u);
    // fRate at 1292 is not on a multiple of 8, so default alignment of an eight-byte value would
    // insert padding and shift the fields behind it.
    const SOffset offsets[] = {
        {"bDigIn", offsetof(SSCAN_OBJ, bDigIn), 1020},
        {"bScanType", offsetof(SSCAN_OBJ, bScanType), 1275},
        {"bRunningChkSum", offsetof(SSCAN_OBJ, bRunningChkSum), 1279},
        {"ulScansCompleted", offsetof(SSCAN_OBJ, ulScansCompleted), 1284},
        {"bEffBitsSamples", offsetof(SSCAN_OBJ, bEffBitsSamples), 1288},
        {"fRate", offsetof(SSCAN_OBJ, fRate), 1292},
        {"fScanRate", offsetof(SSCAN_OBJ, fScanRate), 1300},
        {"bScanStopped", offsetof(SSCAN_OBJ, bScanStopped), 1308},
        {"bADRange", offsetof(SSCAN_OBJ, bADRange), 1310},
        {"bBoardCfg", offsetof(SSCAN_OBJ, bBoardCfg), 1311},
        {"bRateInfo", offsetof(SSCAN_OBJ, bRateInfo), 1314},
        {"ulRecvDataPoints", offsetof(SSCAN_OBJ, ulRecvDataPoints), 1320},
        {"lBoardIndex", offsetof(SSCAN_OBJ, lBoardIndex), 1324},
        {"bNewData", offsetof(SSCAN_OBJ, bNewData), 1328},
        {"fMax", offsetof(SSCAN_VOLTS_BUFF, fMax), 16320},
        {"fMin", offsetof(SSCAN_VOLTS_BUFF, fMin), 16384},
        {"fAvgBuff", offsetof(SSCAN_VOLTS_BUFF, fAvgBuff), 16448},
        {"fAvgSum", offsetof(SSCAN_VOLTS_BUFF, fAvgSum), 32768},
        {"fSDBuff", offsetof(SSCAN_VOLTS_BUFF, fSDBuff), 32832},
        {"fEffBits", offsetof(SSCAN_VOLTS_BUFF, fEffBits), 49152},
        {"fStdDev", offsetof(SSCAN_VOLTS_BUFF, fStdDev), 49216},
        {"fSDSum", offsetof(SSCAN_VOLTS_BUFF, fSDSum), 49280},
        {"lSDCnt", offsetof(SSCAN_VOLTS_BUFF, lSDCnt), 49344},
        {"ulErrorData", offsetof(ERROR_RECORD, ulErrorData), 8},
        {"bErrorCode", offsetof(ERROR_RECORD, bErrorCode), 12},
        {"szText", offsetof(ERROR_RECORD, szText), 14},
    };
    // EXPECT rather than ASSERT, so one run reports all the fields that moved.
    for (const SOffset& o : offsets) EXPECT_EQ(o.nActual, o.nExpected) << o.pszField;
}

TEST(Records, ErrorNamesAreIndexedByCode)
{
    // A code is used directly as the index, so a name added or dropped in the middle would shift
    // the later ones; the samples are meant to notice that.
    EXPECT_STREQ(DLL_Error_msg[OK], "OK");
    // This entry is a single blank, neither a name nor an empty string.
    EXPECT_STREQ(DLL_Error_msg[NO_ECHO_COMMAND], " ");
    EXPECT_STREQ(DLL_Error_msg[PENDING], "PENDING");
    EXPECT_STREQ(DLL_Error_msg[INVALID_STATE], "INVALID_STATE");
    EXPECT_STREQ(DLL_Error_msg[RESERVED4], "RESERVED4");
    EXPECT_STREQ(DLL_Error_msg[NOT_CONNECTED], "NOT_CONNECTED");
}

}  // namespace
