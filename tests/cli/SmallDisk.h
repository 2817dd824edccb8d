// A folder on a small file system of its own, so that a disk fills for real;
// the test is skipped where this process may not mount one.
#pragma once

#include "ProcessFixture.h"
#include "SmallTmpfs.h"

#include <string>
#include <sys/stat.h>

namespace clitest {

class CSmallDiskTest : public CCliTest {
protected:
    explicit CSmallDiskTest(const char* pszSize) : m_strSize(pszSize) {}
    void SetUp() override
    {
        CCliTest::SetUp();
        m_strDisk = Path("disk");
        mkdir(m_strDisk.c_str(), 0755);
        std::string strWhy;
        if (!m_Disk.Mount(m_strDisk, m_strSize, strWhy)) GTEST_SKIP() << strWhy;
    }
    std::string m_strSize;
    std::string m_strDisk;
    CSmallTmpfs m_Disk;
};

}  // namespace clitest
