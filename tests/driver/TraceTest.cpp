// The trace file beside the library: each case copies the driver library into
// a folder of its own with its own configuration file and loads that copy, as
// the level and the file are fixed when the library loads.
#include "LoadedDriver.h"
#include "ravix/ravix.h"
#include "sim/SimBoard.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The trace of a loaded copy.
class CLoadedDriver : public drvtest::CLoadedDriver {
public:
    using drvtest::CLoadedDriver::CLoadedDriver;
    bool HasTrace() const { return fs::exists(Folder() / "Ravix.dbg"); }
    std::string Trace() const
    {
        std::ifstream in(Folder() / "Ravix.dbg", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    uintmax_t TraceSize() const { return fs::file_size(Folder() / "Ravix.dbg"); }
};

struct SLevelCase {
    const char* pszConfig;
    bool bTraceFile;
    const char* pszStart;  // what the file starts with
};

TEST(Trace, DebugLineDecidesTheLevel)
{
    const SLevelCase cases[] = {
        {"debug=0\n", false, ""},
        {"Debug = 1\n", true, "DEBUG LEVEL = 1"},
        {"// DEBUG = 3\nDEBUG = 1\n", true, "DEBUG LEVEL = 1"},
        {"DEBUG =\nDEBUG=2\n", true, "DEBUG LEVEL = 2"},
        {"IP=1.2.3.4\nmydebug  =   4 boards\n", true, "DEBUG LEVEL = 4"},
        {"DEBUG = x\n", false, ""},  // no digits read as 0
        {"no debug line\n", false, ""},
    };
    for (const SLevelCase& c : cases) {
        CLoadedDriver drv(c.pszConfig);
        EXPECT_EQ(drv.HasTrace(), c.bTraceFile) << c.pszConfig;
        if (c.bTraceFile) {
            EXPECT_EQ(drv.Trace().rfind(c.pszStart, 0), 0u) << c.pszConfig;
        }
    }
    CLoadedDriver noConfig("", false);
    EXPECT_FALSE(noConfig.HasTrace());
}

TEST(Trace, LinesCarryTheTimeWithTwoColonsBeforeTheSeconds)
{
    CLoadedDriver drv("DEBUG=1\n");
    SSCAN_OBJ obj{};
    SSCAN_VOLTS_BUFF volts{};
    ASSERT_TRUE(drv.Fn<bool (*)(SSCAN_VOLTS_BUFF*, SSCAN_OBJ*)>("Pub_PtrTransfer")(&volts, &obj));
    const std::string strTrace = drv.Trace();
    EXPECT_TRUE(std::regex_search(strTrace, std::regex("\n [0-9]{2}:[0-9]{2}::[0-9]{2} >> Called Pub_PtrTransfer->")))
        << strTrace;
    EXPECT_NE(strTrace.find(">> \n--------- In CRavixSocket()-------------"), std::string::npos);
    EXPECT_NE(strTrace.find(">> Success"), std::string::npos);
}

TEST(Trace, NegativeLevelWritesOnlyTheUnconditionalLines)
{
    CLoadedDriver drv("DEBUG = -1\n");
    SSCAN_OBJ obj{};
    SSCAN_VOLTS_BUFF volts{};
    ASSERT_TRUE(drv.Fn<bool (*)(SSCAN_VOLTS_BUFF*, SSCAN_OBJ*)>("Pub_PtrTransfer")(&volts, &obj));
    const std::string strTrace = drv.Trace();
    EXPECT_EQ(strTrace.rfind("DEBUG LEVEL = -1", 0), 0u);
    EXPECT_NE(strTrace.find("Called Pub_PtrTransfer->"), std::string::npos);
    EXPECT_EQ(strTrace.find("In CRavixSocket()"), std::string::npos);
}

TEST(Trace, FileStopsOnceAtTenMegabytes)
{
    CLoadedDriver drv("DEBUG = 1\n");
    auto pfnLastError = drv.Fn<int (*)(SSCAN_OBJ*)>("Pub_GetLastError");
    SSCAN_OBJ stray{};
    stray.lBoardIndex = 5;  // "Memory not allocated for this object" on every call
    while (drv.TraceSize() <= 10000000) pfnLastError(&stray);
    for (int i = 0; i < 1000; ++i) pfnLastError(&stray);
    const std::string strTrace = drv.Trace();
    const std::string strCap = "\n FILE > 10MB.FUTURE DEBUG INFO WILL NOT BE WRITTEN";
    const std::size_t nCap = strTrace.find(strCap);
    ASSERT_NE(nCap, std::string::npos);
    EXPECT_EQ(nCap + strCap.size(), strTrace.size());  // the cap line is the last thing in the file
    EXPECT_GT(nCap, 10000000u);
}

// A board that never takes the connection: three attempts of four polls,
// each traced with the seconds waited, then the time-out after 30 seconds.
TEST(Trace, UnansweredConnectTracesItsSecondsAndGivesUp)
{
    sim::CSimBoard board;
    ASSERT_TRUE(board.Start("127.0.0.1", 0));
    board.SetUnreachable(true);
    CLoadedDriver drv("DEBUG = 1\n");
    SSCAN_OBJ obj{};
    SSCAN_VOLTS_BUFF volts{};
    ASSERT_TRUE(drv.Fn<bool (*)(SSCAN_VOLTS_BUFF*, SSCAN_OBJ*)>("Pub_PtrTransfer")(&volts, &obj));
    ASSERT_TRUE(drv.Fn<bool (*)(SSCAN_OBJ*)>("Pub_NoCallback")(&obj));
    EXPECT_FALSE(drv.Fn<bool (*)(SSCAN_OBJ*, const char*, int)>("Pub_OpenConnection")(&obj, "127.0.0.1", board.Port()));
    EXPECT_EQ(drv.Fn<int (*)(SSCAN_OBJ*)>("Pub_GetLastError")(&obj), NOT_CONNECTED);

    const std::string strTrace = drv.Trace();
    std::vector<int> vSeconds;
    const std::regex line("No connection after ([0-9]+) secs\\.");
    for (auto it = std::sregex_iterator(strTrace.begin(), strTrace.end(), line); it != std::sregex_iterator(); ++it)
        vSeconds.push_back(std::stoi((*it)[1]));
    EXPECT_EQ(vSeconds, (std::vector<int>{2, 4, 6, 8, 12, 14, 16, 18, 22, 24, 26, 28}));
    EXPECT_NE(strTrace.find("OpenConnection() -> connect() TIMEOUT after 30 seconds"), std::string::npos);
}

}  // namespace
