// A "Ravix.cfg" beside the library that is no regular file counts as none:
// the library loads at once beside a FIFO or a folder of that name, and its
// exports answer as they do with no file at all.
#include "LoadedDriver.h"
#include "PromptCall.h"
#include "ravix/ravix.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

struct SKindCase {
    const char* pszName;
    bool (*fnPlace)(const fs::path& cfg);
};

TEST(ConfigKind, LoadNeitherWaitsNorTracesBesideAConfigurationThatIsNoFile)
{
    const SKindCase cases[] = {
        {"FIFO", [](const fs::path& cfg) { return mkfifo(cfg.c_str(), 0600) == 0; }},
        {"folder", [](const fs::path& cfg) {
             // Even with a level written inside it.
             return fs::create_directory(cfg) && static_cast<bool>(std::ofstream(cfg / "Ravix.cfg") << "DEBUG=1\n");
         }},
    };
    for (const SKindCase& c : cases) {
        const fs::path folder = drvtest::CLoadedDriver::MakeFolder();
        const fs::path cfg = folder / "Ravix.cfg";
        ASSERT_TRUE(c.fnPlace(cfg)) << c.pszName;
        std::unique_ptr<drvtest::CLoadedDriver> pDrv;
        SSCAN_OBJ obj{};
        SSCAN_VOLTS_BUFF volts{};
        bool bRegistered = false;
        int nLastError = OK;
        EXPECT_TRUE(drvtest::ReturnsPromptly(
            [&] {
                pDrv = std::make_unique<drvtest::CLoadedDriver>(drvtest::SPreparedFolder{folder});
                auto pfnPtrTransfer = pDrv->Fn<bool (*)(SSCAN_VOLTS_BUFF*, SSCAN_OBJ*)>("Pub_PtrTransfer");
                auto pfnLastError = pDrv->Fn<int (*)(SSCAN_OBJ*)>("Pub_GetLastError");
                if (!pfnPtrTransfer || !pfnLastError) return;
                bRegistered = pfnPtrTransfer(&volts, &obj);
                nLastError = pfnLastError(&obj);
            },
            cfg))
            << c.pszName << ": the load waited on the configuration file";
        EXPECT_TRUE(bRegistered) << c.pszName;
        EXPECT_EQ(nLastError, NOT_CONNECTED) << c.pszName;
        EXPECT_FALSE(fs::exists(folder / "Ravix.dbg")) << c.pszName;
    }
}

// The level is read from the first mebibyte of the file only.
TEST(ConfigKind, LevelLineBeyondTheFirstMebibyteIsNotRead)
{
    const std::string strFill(std::size_t(1) << 20, '\n');
    drvtest::CLoadedDriver near("DEBUG=1\n" + strFill);
    EXPECT_TRUE(fs::exists(near.Folder() / "Ravix.dbg"));
    drvtest::CLoadedDriver beyond(strFill + "DEBUG=1\n");
    EXPECT_FALSE(fs::exists(beyond.Folder() / "Ravix.dbg"));
}

}  // namespace
