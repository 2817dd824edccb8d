/*
 * Checks how a request for an extended scan becomes a table of inputs and seven command bytes, and
 * how a scan object takes that plan over. PlanExtendedScan fills an SExtendedPlan, and Begin
 * accepts it together with the number of points announced, or refuses and keeps its earlier state.
 * The planning tests use plain values, while the later ones look at the fields of CExtendedScan.
 * The last test reads the trace file, so the debug level must be set before the scan starts and
 * the trace closed before the file is read.
 */
#include "scan/ExtendedScan.h"

#include "base/Trace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace {

std::vector<uint8_t> TableOf(const SExtendedPlan& plan) { return {plan.bTable, plan.bTable + plan.bTableLen}; }

struct SPlanCase {
    const char* pszName;
    SExtendedRequest request;
    bool bResult;
    uint8_t bScanType;
    uint8_t bEntryCount;
    std::vector<uint8_t> table;
    std::vector<uint8_t> cmdData;
};

// A table entry has the converter in its high four bits and the input in its low four: 0x14 is AD1
// input 4, while AD6 and AD7 are 0x60 and 0x70. A negative start leaves a converter out and is
// sent as 0xFF, so -5 gives 0xFF too, but the end byte is sent regardless. Calibration shows in
// the scan type and in the forced AD6 and AD7 bytes. The command bytes are filled even when
// nothing is selected and the result is false.
TEST(ExtendedPlan, TableAndCommandData)
{
    const SPlanCase cases[] = {
        {"AD0 0..3 and AD7", {0, 3, -1, 5, 0, 1, 0, 1}, true, EXTENDED_SCAN, 5,
         {0x00, 0x01, 0x02, 0x03, 0x70}, {0x00, 0x03, 0xFF, 0x05, 0x00, 0x01, 0x01}},
        {"AD1 left out, its end byte still sent", {0, 3, -1, -1, 0, 1, 0, 0}, true, EXTENDED_SCAN, 5,
         {0x00, 0x01, 0x02, 0x03, 0x70}, {0x00, 0x03, 0xFF, 0xFF, 0x00, 0x01, 0x00}},
        {"calibration forces AD6 and AD7", {2, 2, -1, 0, 0, 0, 1, 0}, true, EXTENDED_CALIB_SCAN, 3,
         {0x02, 0x60, 0x70}, {0x02, 0x02, 0xFF, 0x00, 0x01, 0x01, 0x00}},
        {"AD1 only, with AD6", {-5, 9, 4, 6, 1, 0, 0, 0}, true, EXTENDED_SCAN, 4,
         {0x14, 0x15, 0x16, 0x60}, {0xFF, 0x09, 0x04, 0x06, 0x01, 0x00, 0x00}},
        {"nothing selected", {-1, 3, -1, 3, 0, 0, 0, 0}, false, EXTENDED_SCAN, 0,
         {}, {0xFF, 0x03, 0xFF, 0x03, 0x00, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        SExtendedPlan plan{};
        EXPECT_EQ(PlanExtendedScan(c.request, &plan), c.bResult);
        EXPECT_EQ(plan.bScanType, c.bScanType);
        EXPECT_EQ(plan.bEntryCount, c.bEntryCount);
        EXPECT_EQ(TableOf(plan), c.table);
        EXPECT_EQ(std::vector<uint8_t>(plan.bCmdData, plan.bCmdData + 7), c.cmdData);
    }
}

TEST(ExtendedPlan, AllThirtyFourInputsInOrder)
{
    SExtendedPlan plan{};
    ASSERT_TRUE(PlanExtendedScan({0, 15, 0, 15, 1, 1, 0, 0}, &plan));
    std::vector<uint8_t> expected;
    for (int n = 0; n < 16; ++n) expected.push_back(static_cast<uint8_t>(n));
    for (int n = 0; n < 16; ++n) expected.push_back(static_cast<uint8_t>(0x10 + n));
    expected.push_back(0x60);
    expected.push_back(0x70);
    EXPECT_EQ(plan.bEntryCount, 34);
    EXPECT_EQ(TableOf(plan), expected);
}

// The entry count is a byte, as the board counts it; the table never grows
// beyond the 34 entries a scan can hold, whatever the ranges ask for.
TEST(ExtendedPlan, EntryCountInEightBits)
{
    // A range counts end - start + 1, and the sum is kept modulo 256. From 5 to 3 that is -1, so
    // 255, with no table entry. The widest ranges give 2^31 each, together 0 modulo 256, and AD6
    // and AD7 make it 2. A count of 0 is what makes the result false, even with 34 entries in the
    // table.
    const struct {
        const char* pszName;
        SExtendedRequest request;
        bool bResult;
        uint8_t bEntryCount;
        uint8_t bTableLen;
    } cases[] = {
        {"AD0 and AD1 0..200", {0, 200, 0, 200, 0, 0, 0, 0}, true, 146, 34},  // 402 mod 256
        {"AD0 0..255 counts 0", {0, 255, -1, 0, 0, 0, 0, 0}, false, 0, 34},
        {"AD0 0..255 and AD7 counts 1", {0, 255, -1, 0, 0, 1, 0, 0}, true, 1, 34},
        {"end before start", {5, 3, -1, 0, 0, 0, 0, 0}, true, 255, 0},
        {"widest ranges", {0, INT32_MAX, 0, INT32_MAX, 1, 1, 0, 0}, true, 2, 34},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        SExtendedPlan plan{};
        EXPECT_EQ(PlanExtendedScan(c.request, &plan), c.bResult);
        EXPECT_EQ(plan.bEntryCount, c.bEntryCount);
        EXPECT_EQ(plan.bTableLen, c.bTableLen);
    }
}

SExtendedPlan Ad0To3AndAd7()
{
    SExtendedPlan plan{};
    PlanExtendedScan({0, 3, -1, 0, 0, 1, 0, 0}, &plan);
    return plan;
}

TEST(ExtendedBegin, RefusesAnnouncementsThatDoNotFit)
{
    const SExtendedPlan plan = Ad0To3AndAd7();  // 5 entries
    const struct {
        uint32_t ulPoints;
        bool bAccepted;
    } cases[] = {{0, false}, {35, false}, {6, false}, {UINT32_MAX, false}, {5, true}, {3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ulPoints);
        auto ex = std::make_unique<CExtendedScan>();
        // An earlier scan's state, which a refused start must leave alone.
        SExtendedPlan earlier{};
        // AD1 inputs 2 and 3 give the entries 0x12 and 0x13. Two points of 5 bytes make the 10
        // bytes expected below after a refusal.
        PlanExtendedScan({-1, 0, 2, 3, 0, 0, 0, 0}, &earlier);
        ASSERT_TRUE(ex->Begin(earlier, 2));
        // Not zero, so the check can tell a sum that Begin reset from one it left alone.
        ex->m_bExRunningChkSum = 0x33;

        EXPECT_EQ(ex->Begin(plan, c.ulPoints), c.bAccepted);
        if (c.bAccepted) {
            EXPECT_EQ(ex->m_ulExPointsPerScan, c.ulPoints);
            EXPECT_EQ(ex->m_ulExPktBytes, c.ulPoints * 5);
            EXPECT_EQ(ex->m_bExRunningChkSum, 0);
            EXPECT_EQ(ex->m_bExTableLen, 5);
            EXPECT_EQ(std::vector<uint8_t>(ex->m_ExScanTable, ex->m_ExScanTable + 5), TableOf(plan));
            // This is the last entry of the whole table, also when only 3 of the 5 points are
            // announced.
            EXPECT_EQ(ex->m_bExStatEntry, 0x70);
        } else {
            EXPECT_EQ(ex->m_ulExPointsPerScan, 2u);
            EXPECT_EQ(ex->m_ulExPktBytes, 10u);
            EXPECT_EQ(ex->m_bExRunningChkSum, 0x33);
            EXPECT_EQ(ex->m_bExTableLen, 2);
            EXPECT_EQ(ex->m_bExStatEntry, 0x13);
        }
    }
}

TEST(ExtendedTrace, TableAndInvalidParameterLines)
{
    // The process number in the name keeps test runs going on at the same time out of each other's
    // folder.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("ravix_ex_trace_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "Ravix.cfg") << "DEBUG=1\n";
    ReadDebugLevelIn(dir.string());

    auto ex = std::make_unique<CExtendedScan>();
    ASSERT_TRUE(ex->Begin(Ad0To3AndAd7(), 5));
    // Each call has one argument out of range: 8 in the first, 16 in the second, 255 in the
    // fourth. The third argument then comes back unchanged, and its different values show which
    // call returned it.
    EXPECT_EQ(ex->Ex_AvgCalculation(8, 0, 77, 4), 77);
    EXPECT_EQ(ex->Ex_AvgCalculation(0, 16, 78, 4), 78);
    EXPECT_EQ(ex->Ex_AvgCalculation(1, 2, 79, 255), 79);
    TraceClose();

    std::stringstream text;
    text << std::ifstream(dir / "Ravix.dbg").rdbuf();
    const std::string str = text.str();
    // The folder goes before the checks, as the text is already in memory.
    std::filesystem::remove_all(dir);
    const char* expected[] = {">> EXTENDED SCAN TABLE\n", ">> 0000\n", ">> 0003\n", ">> 0070",
                              ">> Ex_AvgCalculation(8,0,4) invalid parameters",
                              ">> Ex_AvgCalculation(0,16,4) invalid parameters",
                              ">> Ex_AvgCalculation(1,2,255) invalid parameters"};
    for (const char* psz : expected) EXPECT_NE(str.find(psz), std::string::npos) << psz << "\n" << str;
}

}  // namespace
