#include "platform/Module.h"

#include <climits>
#include <cstdlib>
#include <dlfcn.h>

namespace plat {

std::string ModulePathOf(const void* pAddress)
{
    Dl_info info{};
    if (dladdr(pAddress, &info) == 0 || !info.dli_fname || !*info.dli_fname) return {};
    char szReal[PATH_MAX];
    if (realpath(info.dli_fname, szReal)) return szReal;
    return info.dli_fname;
}

std::string FolderOf(const std::string& strPath)
{
    const std::size_t nSlash = strPath.rfind('/');
    if (nSlash == std::string::npos) return ".";
    if (nSlash == 0) return "/";
    return strPath.substr(0, nSlash);
}

CModule::~CModule() { Unload(); }

bool CModule::Load(const char* pszFile)
{
    Unload();
    m_pHandle = dlopen(pszFile, RTLD_NOW | RTLD_LOCAL);
    if (!m_pHandle) {
        const char* pszError = dlerror();
        m_strError = pszError ? pszError : "dlopen failed";
        return false;
    }
    m_strError.clear();
    return true;
}

void* CModule::Symbol(const char* pszName) const { return m_pHandle ? dlsym(m_pHandle, pszName) : nullptr; }

void CModule::Unload()
{
    if (m_pHandle) dlclose(m_pHandle);
    m_pHandle = nullptr;
}

}  // namespace plat
