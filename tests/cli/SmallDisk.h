// A folder on a small file system of its own, so that a disk fills for real;
// the test is skipped where this process may not mount one.
#pragma once

#include "ProcessFixture.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/mount.h>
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
        if (mount("tmpfs", m_strDisk.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, ("size=" + m_strSize).c_str()) != 0)
            GTEST_SKIP() << "a small tmpfs cannot be mounted here (" << std::strerror(errno)
                         << "); the test needs root or CAP_SYS_ADMIN";
        m_bMounted = true;
    }
    void TearDown() override
    {
        if (m_bMounted) umount2(m_strDisk.c_str(), MNT_DETACH);
    }
    std::string m_strSize;
    std::string m_strDisk;
    bool m_bMounted = false;
};

}  // namespace clitest
