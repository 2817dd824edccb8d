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
#include <utility>

namespace drvtest {

// A folder of CLoadedDriver::MakeFolder holding what a case placed there.
struct SPreparedFolder {
    std::filesystem::path folder;
};

class CLoadedDriver {
public:
    // bWriteConfig false: the folder holds no configuration file at all.
    explicit CLoadedDriver(const std::string& strConfig, bool bWriteConfig = true)
        : CLoadedDriver(FolderWith(strConfig, bWriteConfig))
    {
    }
    // Loads from a folder that already holds whatever the case placed beside
    // the library; the folder goes with the object.
    explicit CLoadedDriver(SPreparedFolder prepared) : m_Folder(std::move(prepared.folder))
    {
        // Another file name on purpose: the files beside it keep their names.
        const std::filesystem::path lib = m_Folder / "libravix-copy.so";
        std::filesystem::copy_file(RAVIX_LIBRARY_FILE, lib);
        m_pHandle = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(m_pHandle, nullptr) << dlerror();
    }
    static std::filesystem::path MakeFolder()
    {
        char szTemplate[] = "/tmp/ravix-driver-XXXXXX";
        const char* pszFolder = mkdtemp(szTemplate);
        EXPECT_NE(pszFolder, nullptr);
        return pszFolder ? std::filesystem::path(pszFolder) : std::filesystem::path();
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
    static SPreparedFolder FolderWith(const std::string& strConfig, bool bWriteConfig)
    {
        SPreparedFolder prepared{MakeFolder()};
        if (bWriteConfig) std::ofstream(prepared.folder / "Ravix.cfg", std::ios::binary) << strConfig;
        return prepared;
    }

    std::filesystem::path m_Folder;
    void* m_pHandle = nullptr;
};

}  // namespace drvtest
