// Loaded libraries: the path of the library holding an address, loading a
// library by file name and finding symbols by name.
#pragma once

#include "PlatformApi.h"

#include <string>

namespace plat {

// Full path of the loaded module that contains pAddress (dladdr, resolved
// to an absolute path); empty when unknown.
PLATFORM_API std::string ModulePathOf(const void* pAddress);
// The folder part of a path, without the trailing "/" ("." for a bare name).
PLATFORM_API std::string FolderOf(const std::string& strPath);

class PLATFORM_API CModule {
public:
    CModule() = default;
    ~CModule();
    CModule(const CModule&) = delete;
    CModule& operator=(const CModule&) = delete;

    bool Load(const char* pszFile);        // dlopen; false with Error()
    void* Symbol(const char* pszName) const;  // dlsym; null when absent
    void Unload();
    bool IsLoaded() const { return m_pHandle != nullptr; }
    const std::string& Error() const { return m_strError; }

private:
    void* m_pHandle = nullptr;
    std::string m_strError;
};

}  // namespace plat
