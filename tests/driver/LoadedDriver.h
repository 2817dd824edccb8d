// A copy of the driver library loaded from a temporary folder of its own,
// with its own "Ravix.cfg": what the driver reads and writes beside itself
// (trace, error-log reports) stays there, and the level and requests of the
// configuration file take effect as they do at a real load.
#pragma once

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace drvtest {

class CLoadedDriver {
public:
    // bWriteConfig false: the folder holds no configuration file at all.
    explicit CLoadedDriver(const std::string& strConfig, bool bWriteConfig = true)
    {
        char szTemplate[] = "/tmp/ravix-driver-XXXXXX";
        const char* pszFolder = mkdtemp(szTemplate);
        EXPECT_NE(pszFolder, nullptr);
        m_Folder = pszFolder ? std::filesystem::path(pszFolder) : std::filesystem::path();
        // Another file name on purpose: the files beside it keep their names.
        const std::filesystem::path lib = m_Folder / "libravix-copy.so";
        std::filesystem::copy_file(RAVIX_LIBRARY_FILE, lib);
        if (bWriteConfig) std::ofstream(m_Folder / "Ravix.cfg", std::ios::binary) << strConfig;
        m_pHandle = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(m_pHandle, nullptr) << dlerror();
    }
    ~CLoadedDriver()
    {
        if (m_pHandle) {
            if (auto pfnExit = Fn<void (*)()>("Pub_Exit")) pfnExit();
            dlclose(m_pHandle);
        }
        std::filesystem::remove_all(m_Folder);
    }
    CLoadedDriver(const CLoadedDriver&) = delete;
    CLoadedDriver& operator=(const CLoadedDriver&) = delete;

    template <class F>
    F Fn(const char* pszName) const
    {
        return m_pHandle ? reinterpret_cast<F>(dlsym(m_pHandle, pszName)) : nullptr;
    }
    const std::filesystem::path& Folder() const { return m_Folder; }

private:
    std::filesystem::path m_Folder;
    void* m_pHandle = nullptr;
};

}  // namespace drvtest
