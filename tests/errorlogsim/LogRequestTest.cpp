// The error-log requests of the configuration file, carried out at connect
// and after the self-test read, and the report file they write. Each case
// loads its own copy of the driver library from a temporary folder holding
// its own "Ravix.cfg", so the reports land there and not in the build tree.
// The report's place for hostile address texts is checked on a board object
// of the driver's core, as no such text can be connected to.
#include "LoadedDriver.h"
#include "PromptCall.h"
#include "link/CRavixSocket.h"
#include "ravix/ravix.h"
#include "sim/SimBoard.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path MakeTempFolder()
{
    char szTemplate[] = "/tmp/ravix-logreq-XXXXXX";
    const char* pszFolder = mkdtemp(szTemplate);
    EXPECT_NE(pszFolder, nullptr);
    return pszFolder ? fs::path(pszFolder) : fs::path();
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::set<std::string> Names(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

std::vector<uint8_t> Commands(const sim::CSimBoard& board)
{
    std::vector<uint8_t> v;
    for (const auto& f : board.Received())
        if (!f.vBytes.empty()) v.push_back(f.vBytes[0]);
    return v;
}

class CLoadedDriver : public drvtest::CLoadedDriver {
public:
    explicit CLoadedDriver(const std::string& strConfig) : drvtest::CLoadedDriver(strConfig) {}

    // Registers a board in the "Timer" mode and connects it to szAddress.
    bool Connect(const char* pszAddress, uint16_t usPort)
    {
        auto pfnPtrTransfer = Fn<bool (*)(SSCAN_VOLTS_BUFF*, SSCAN_OBJ*)>("Pub_PtrTransfer");
        auto pfnNoCallback = Fn<bool (*)(SSCAN_OBJ*)>("Pub_NoCallback");
        auto pfnOpen = Fn<bool (*)(SSCAN_OBJ*, const char*, int)>("Pub_OpenConnection");
        if (!pfnPtrTransfer || !pfnNoCallback || !pfnOpen) return false;
        return pfnPtrTransfer(&m_volts, &m_obj) && pfnNoCallback(&m_obj) && pfnOpen(&m_obj, pszAddress, usPort);
    }
    // An echoed command: once it is answered, the board has taken every
    // command sent before it, answered or not.
    int Fence()
    {
        double fRate = 100.0;
        return Fn<int (*)(SSCAN_OBJ*, double*)>("Pub_SetRate")(&m_obj, &fRate);
    }
    SSCAN_OBJ* Obj() { return &m_obj; }

private:
    SSCAN_OBJ m_obj{};
    SSCAN_VOLTS_BUFF m_volts{};
};

constexpr uint8_t SELF_TEST = 0x92;
constexpr uint8_t GET_LOGS = 0x94;
constexpr uint8_t RESET_LOGS = 0x95;
constexpr uint8_t ENABLE_LOG = 0x96;
constexpr uint8_t SET_RATE = 0x8C;

struct STokenCase {
    const char* pszName;
    std::string strConfig;
    const char* pszAddress;
    std::vector<uint8_t> vCommands;  // received by the board during the connect
    const char* pszReport;           // report file expected in the folder, or null
    bool bBlockReport = false;       // a folder holds the report's name
};

const std::string NO_LOGS = "Vorla has no logs\n Percentage memory used 0";

// Every request runs after the connection is made and again after the
// firmware date's self-test read.
TEST(LogRequests, MatchingLinesAreCarriedOutAtConnectAndAfterTheSelfTest)
{
    const STokenCase cases[] = {
        {"leading blanks, lower case", "   read log:ALL\n", "127.0.0.11", {GET_LOGS, SELF_TEST, GET_LOGS},
         "127_0_0_11.txt"},
        {"token not at the start", "XREAD LOG: ALL\n", "127.0.0.12", {SELF_TEST}, nullptr},
        {"listed exactly", "RESET LOG: 127.0.0.1&127.0.0.2\n", "127.0.0.2", {RESET_LOGS, SELF_TEST, RESET_LOGS},
         nullptr},
        {"listed only as a prefix", "RESET LOG: 127.0.0.1&127.0.0.2\n", "127.0.0.20", {SELF_TEST}, nullptr},
        {"line ending CR LF", "LOG: all\r\n", "127.0.0.13", {ENABLE_LOG, SELF_TEST, ENABLE_LOG}, nullptr},
        {"lines in file order",
         "DEBUG=0\nLOG:ALL\nRESET LOG: 127.0.0.14\n// READ LOG: ALL is below\nREAD LOG: 10.0.0.1 & 127.0.0.14\n",
         "127.0.0.14",
         {ENABLE_LOG, RESET_LOGS, GET_LOGS, SELF_TEST, ENABLE_LOG, RESET_LOGS, GET_LOGS},
         "127_0_0_14.txt"},
        {"tail of an overlong line", std::string(499, '#') + "READ LOG:ALL\n", "127.0.0.15", {SELF_TEST}, nullptr},
        {"report cannot be created", "READ LOG: ALL\n", "127.0.0.16", {SELF_TEST}, nullptr, true},
    };
    for (const STokenCase& c : cases) {
        sim::CSimBoard board;
        ASSERT_TRUE(board.Start(c.pszAddress, 0)) << c.pszName << ": " << board.StartError();
        board.SetLogEnabled(false);
        CLoadedDriver drv(c.strConfig);
        if (c.bBlockReport) fs::create_directory(drv.Folder() / "127_0_0_16.txt");

        ASSERT_TRUE(drv.Connect(c.pszAddress, board.Port())) << c.pszName;
        ASSERT_EQ(drv.Fence(), OK) << c.pszName;
        std::vector<uint8_t> vGot = Commands(board);
        ASSERT_FALSE(vGot.empty()) << c.pszName;
        EXPECT_EQ(vGot.back(), SET_RATE) << c.pszName;
        vGot.pop_back();
        EXPECT_EQ(vGot, c.vCommands) << c.pszName;

        std::set<std::string> expected = {"libravix-copy.so", "Ravix.cfg"};
        if (c.pszReport) expected.insert(c.pszReport);
        if (c.bBlockReport) expected.insert("127_0_0_16.txt");
        EXPECT_EQ(Names(drv.Folder()), expected) << c.pszName;
        if (c.pszReport) {
            EXPECT_EQ(ReadFile(drv.Folder() / c.pszReport), NO_LOGS) << c.pszName;
        }
    }
}

TEST(LogRequests, ReportHoldsEveryRecordAndIsWrittenAnewAtEachSelfTest)
{
    sim::CSimBoard board;
    ASSERT_TRUE(board.Start("127.0.0.17", 0));
    board.SetLogEnabled(false);
    sim::SLogRecord rec;
    rec.bMonth = 1;
    rec.bDay = 2;
    rec.bHour = 3;
    rec.bMinute = 4;
    rec.bSecond = 5;
    rec.bCode = 0xFC;
    rec.strText = "100%s%n";  // text, never a format
    ASSERT_TRUE(board.AddLogRecord(rec));
    rec.bCode = 0xFA;
    rec.strText = std::string(190, 'z');
    ASSERT_TRUE(board.AddLogRecord(rec));

    CLoadedDriver drv("READ LOG: 127.0.0.17\n");
    ASSERT_TRUE(drv.Connect("127.0.0.17", board.Port()));
    const fs::path report = drv.Folder() / "127_0_0_17.txt";
    // Record 0 is in the report; only record 1 (200 bytes) counts as used memory.
    EXPECT_EQ(ReadFile(report), "\n 01/02 03:04:05, DBG_INFO\n------- 100%s%n\n"
                                "\n 01/02 03:04:05, 250\n------- " + std::string(190, 'z') + "\n"
                                "\n Percentage memory used 2");

    board.ClearLog();
    char szText[2048];
    ASSERT_EQ(drv.Fn<int (*)(SSCAN_OBJ*, char*)>("Pub_GetSelfTestRst")(drv.Obj(), szText), OK);
    ASSERT_EQ(drv.Fence(), OK);
    EXPECT_EQ(ReadFile(report), NO_LOGS);
}

// The requests are read only from a regular file: a FIFO or a folder put
// under the name after the load is no file, and the connect neither waits
// on it nor sends a log command.
TEST(LogRequests, ConfigurationThatIsNoFileHoldsNoRequests)
{
    const struct {
        const char* pszName;
        const char* pszAddress;
        bool (*fnPlace)(const fs::path& cfg);
    } cases[] = {
        {"FIFO", "127.0.0.18", [](const fs::path& cfg) { return mkfifo(cfg.c_str(), 0600) == 0; }},
        {"folder", "127.0.0.19", [](const fs::path& cfg) { return fs::create_directory(cfg); }},
    };
    for (const auto& c : cases) {
        sim::CSimBoard board;
        ASSERT_TRUE(board.Start(c.pszAddress, 0)) << c.pszName << ": " << board.StartError();
        board.SetLogEnabled(false);
        CLoadedDriver drv("LOG: ALL\nRESET LOG: ALL\n");
        const fs::path cfg = drv.Folder() / "Ravix.cfg";
        ASSERT_TRUE(fs::remove(cfg) && c.fnPlace(cfg)) << c.pszName;
        bool bConnected = false;
        EXPECT_TRUE(drvtest::ReturnsPromptly([&] { bConnected = drv.Connect(c.pszAddress, board.Port()); }, cfg))
            << c.pszName << ": the connect waited on the configuration file";
        ASSERT_TRUE(bConnected) << c.pszName;
        ASSERT_EQ(drv.Fence(), OK) << c.pszName;
        EXPECT_EQ(Commands(board), (std::vector<uint8_t>{SELF_TEST, SET_RATE})) << c.pszName;
    }
}

// A board object of the driver's core, connected in the "Timer" flavour.
class ReportPlace : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_board.Start("127.0.0.1", 0));
        m_board.SetLogEnabled(false);
        m_pSocket = std::make_unique<CRavixSocket>();
        m_pSocket->m_bCallbackMode = false;
        ASSERT_TRUE(m_pSocket->OpenConnection("127.0.0.1", m_board.Port()));
        m_Root = MakeTempFolder();
        m_Inner = m_Root / "outer" / "inner";
        fs::create_directories(m_Inner);
    }
    void TearDown() override
    {
        m_pSocket.reset();
        fs::remove_all(m_Root);
    }

    sim::CSimBoard m_board;
    std::unique_ptr<CRavixSocket> m_pSocket;
    fs::path m_Root;
    fs::path m_Inner;
};

TEST_F(ReportPlace, AddressTextCannotLeaveTheFolder)
{
    struct SPlaceCase {
        const char* pszAddress;
        const char* pszFile;
    };
    const SPlaceCase cases[] = {
        {"../x", "___x.txt"},         {"../../escape", "______escape.txt"}, {"/tmp/abs", "_tmp_abs.txt"},
        {"..", "__.txt"},             {"a/b\\c", "a_b_c.txt"},             {"", "_.txt"},
        {"-rf", "_rf.txt"},           {"host.lab", "host_lab.txt"},
    };
    for (const SPlaceCase& c : cases) {
        EXPECT_TRUE(m_pSocket->WriteErrorLogs(m_Inner.string(), c.pszAddress)) << c.pszAddress;
        EXPECT_EQ(Names(m_Root), std::set<std::string>{"outer"}) << c.pszAddress;
        EXPECT_EQ(Names(m_Root / "outer"), std::set<std::string>{"inner"}) << c.pszAddress;
        EXPECT_EQ(Names(m_Inner), std::set<std::string>{c.pszFile}) << c.pszAddress;
        EXPECT_EQ(ReadFile(m_Inner / c.pszFile), NO_LOGS) << c.pszAddress;
        fs::remove(m_Inner / c.pszFile);
    }
}

TEST_F(ReportPlace, PlantedLinkIsNotFollowedAndNothingIsRead)
{
    std::ofstream(m_Root / "target.txt") << "keep";
    struct SLinkCase {
        const char* pszName;
        const char* pszTarget;
    };
    const SLinkCase cases[] = {{"to a file", "target.txt"}, {"dangling", "planted.txt"}};
    for (const SLinkCase& c : cases) {
        fs::create_symlink(m_Root / c.pszTarget, m_Inner / "127_0_0_1.txt");
        m_board.ClearReceived();
        EXPECT_FALSE(m_pSocket->WriteErrorLogs(m_Inner.string(), "127.0.0.1")) << c.pszName;
        EXPECT_EQ(ReadFile(m_Root / "target.txt"), "keep") << c.pszName;
        EXPECT_FALSE(fs::exists(m_Root / "planted.txt")) << c.pszName;
        EXPECT_TRUE(m_board.Received().empty()) << c.pszName;
        fs::remove(m_Inner / "127_0_0_1.txt");
    }
}

}  // namespace
