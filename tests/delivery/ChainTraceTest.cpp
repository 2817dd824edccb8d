// The trace of a held backlog delivered as a chain of callbacks. Built with
// the driver's sources, so the trace can be opened in a folder of the test's.
#include "base/Trace.h"
#include "DeliveryFixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using deltest::CDeliveryTest;
using deltest::EMode;

class ChainTrace : public CDeliveryTest {
protected:
    void SetUp() override
    {
        CDeliveryTest::SetUp();
        char szTemplate[] = "/tmp/ravix-chain-XXXXXX";
        m_Folder = mkdtemp(szTemplate);
        std::ofstream(m_Folder / "Ravix.cfg") << "DEBUG = 2\n";
        ReadDebugLevelIn(m_Folder.string());  // before any driver thread runs
    }
    void TearDown() override
    {
        CDeliveryTest::TearDown();  // Pub_Exit closes the trace
        fs::remove_all(m_Folder);
    }
    std::string Trace() const
    {
        std::ifstream in(m_Folder / "Ravix.dbg", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    fs::path m_Folder;
};

TEST_F(ChainTrace, SplitDeliveriesReportWhatIsLeft)
{
    sim::CSimBoard board;
    board.UpdateFaults([](sim::SFaults& f) { f.stream.ullCloseAfterPoints = 600; });
    SSCAN_OBJ* pObj = Connect(board, EMode::EventCallback);
    Prepare(pObj, SINGLE_CHANNEL_SCAN, 0, 1000.0);
    ASSERT_EQ(Pub_StartScan(pObj, SINGLE_CHANNEL_SCAN, 0), OK);
    ASSERT_TRUE(drvtest::WaitFor([&] { return Held(pObj) == 600; }, 5000));
    ASSERT_TRUE(PumpUntil([&] { return Delivered(pObj).size() >= 600; }, 5000));
    Pub_Exit();

    const std::string strTrace = Trace();
    const char* const lines[] = {
        "[127.0.0.1] HAS 600 SCAN POINTS AVAILABLE, OF THAT 255 IS BEING PASSED TO APPLICATION. POINTS REMAINING 345",
        "[127.0.0.1] HAS 345 SCAN POINTS AVAILABLE, OF THAT 255 IS BEING PASSED TO APPLICATION. POINTS REMAINING 90",
        "[127.0.0.1] BACK UNDER 255, SCAN POINTS PASSED 90. REMAINING POINTS 0",
    };
    std::size_t nAt = 0;
    for (const char* pszLine : lines) {
        nAt = strTrace.find(pszLine, nAt);
        ASSERT_NE(nAt, std::string::npos) << "missing, or out of order: " << pszLine;
    }
    // Only the thread's own notification says so; the chain's are the driver's.
    const std::size_t nPosted = strTrace.find("[127.0.0.1] THREAD POSTED THE MESSAGE");
    EXPECT_NE(nPosted, std::string::npos);
    EXPECT_EQ(nPosted, strTrace.rfind("[127.0.0.1] THREAD POSTED THE MESSAGE"));
}

}  // namespace
