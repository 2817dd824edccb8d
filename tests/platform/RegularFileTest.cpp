#include "platform/RegularFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

namespace fs = std::filesystem;

namespace {

class RegularFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        char szTemplate[] = "/tmp/ravix-regfile-XXXXXX";
        ASSERT_NE(mkdtemp(szTemplate), nullptr);
        m_Folder = szTemplate;
    }
    void TearDown() override { fs::remove_all(m_Folder); }
    std::string Write(const char* pszName, const std::string& strText)
    {
        std::ofstream(m_Folder / pszName, std::ios::binary) << strText;
        return (m_Folder / pszName).string();
    }

    fs::path m_Folder;
};

TEST_F(RegularFile, ReadsAWholeFileAndAtMostTheCap)
{
    std::string strText = "x";
    EXPECT_EQ(plat::ERegularFile::Read, plat::ReadRegularFile(Write("whole", "DEBUG = 1\nLOG: ALL\n"), 64, &strText));
    EXPECT_EQ(strText, "DEBUG = 1\nLOG: ALL\n");
    EXPECT_EQ(plat::ERegularFile::Read, plat::ReadRegularFile(Write("empty", ""), 64, &strText));
    EXPECT_EQ(strText, "");
    EXPECT_EQ(plat::ERegularFile::Read, plat::ReadRegularFile(Write("long", std::string(100, 'a') + "tail"), 100, &strText));
    EXPECT_EQ(strText, std::string(100, 'a'));
}

// What is not a regular file is not read, and the call returns at once: a
// FIFO holding text stays unread (nobody is left waiting on its writer).
TEST_F(RegularFile, AnythingElseUnderTheNameCountsAsNoFile)
{
    const fs::path fifo = m_Folder / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Both ends held here, so the text sits in the FIFO for the helper to find.
    const int hFifo = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(hFifo, 0);
    ASSERT_EQ(write(hFifo, "DEBUG=1\n", 8), 8);
    fs::create_directory(m_Folder / "folder");

    const std::pair<std::string, plat::ERegularFile> paths[] = {
        {fifo.string(), plat::ERegularFile::NotRegular},
        {(m_Folder / "folder").string(), plat::ERegularFile::NotRegular},
        {(m_Folder / "missing").string(), plat::ERegularFile::Absent},
        {"/dev/null", plat::ERegularFile::NotRegular}};
    for (const auto& [strPath, eExpected] : paths) {
        std::string strText = "x";
        EXPECT_EQ(plat::ReadRegularFile(strPath, 64, &strText), eExpected) << strPath;
        EXPECT_EQ(strText, "") << strPath;
    }
    char szLeft[16] = {};
    EXPECT_EQ(read(hFifo, szLeft, sizeof szLeft), 8);
    close(hFifo);
}

}  // namespace
