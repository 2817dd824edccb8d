// A small file system of its own on a folder, so that a disk fills for
// real; unmounted when it goes.
#pragma once

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/mount.h>

namespace clitest {

class CSmallTmpfs {
public:
    CSmallTmpfs() = default;
    CSmallTmpfs(const CSmallTmpfs&) = delete;
    CSmallTmpfs& operator=(const CSmallTmpfs&) = delete;
    ~CSmallTmpfs()
    {
        if (m_bMounted) umount2(m_strDir.c_str(), MNT_DETACH);
    }
    // Mounts strSize ("64k") on the folder strDir; false with the reason
    // when this process may not (it needs root or CAP_SYS_ADMIN).
    bool Mount(const std::string& strDir, const std::string& strSize, std::string& strWhy)
    {
        if (mount("tmpfs", strDir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, ("size=" + strSize).c_str()) != 0) {
            strWhy = std::string("a small tmpfs cannot be mounted here (") + std::strerror(errno) +
                     "); the test needs root or CAP_SYS_ADMIN";
            return false;
        }
        m_strDir = strDir;
        m_bMounted = true;
        return true;
    }

private:
    std::string m_strDir;
    bool m_bMounted = false;
};

}  // namespace clitest
