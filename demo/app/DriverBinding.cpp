/*
 * Loads the driver library at run time and fills one global table of function pointers through
 * which the driver is called. LoadDriverLib opens the library, works out its folder and has
 * CheckDriverExports look up the names, stopping at the first one missing. The library handle
 * stays open even when that check fails, so a rejected library still has to be let go. Both
 * release functions clear the handle and the table together; only the one for a bound driver calls
 * Pub_Exit first.
 */
#include "app/DriverBinding.h"

#include <cstdio>
#include <dlfcn.h>
#include <link.h>

namespace demo {

namespace {

DriverApi g_api;
void *g_hDriverLib = nullptr;

// The exports in the order they are looked up. The first 22 are as old as
// the library; each later one gets a message that asks for a newer library.
#define RAVIX_DEMO_EXPORTS(X)                                                                                  \
    X(Pub_OpenConnection) X(Pub_CloseConnection) X(Pub_SetRate) X(Pub_SetChan) X(Pub_SetDigOut)                \
    X(Pub_EndScan) X(Pub_StartScan) X(Pub_GetPolledConv) X(Pub_OfsCal) X(Pub_FsCal) X(Pub_GetSelfTestRst)       \
    X(Pub_ResetScanDataObj) X(Pub_ResetMinMax) X(Pub_ReadScanData) X(Pub_NoCallback) X(Pub_PtrTransfer)         \
    X(Pub_SetRTC) X(Pub_SetNewIPAddr) X(Pub_Exit) X(Pub_SetCallBackFunc) X(Pub_SetThreadPriority)               \
    X(Pub_NetworkEventThread) X(Pub_ExtendedScan) X(Pub_ReadExScanDataDbl) X(Pub_GetExMinMaxEffBits)            \
    X(Pub_SetMaskedDigOut) X(Pub_GetLastError) X(Pub_GetScanTime) X(Pub_GetTimeDiff)                           \
    X(Pub_IsFirmwareVersionGreaterThanEqualTo) X(Pub_GetErrorLogsStr) X(Pub_ResetErrorLogs)                    \
    X(Pub_EnableErrorLog) X(Pub_DisableErrorLog) X(Pub_GetSelfTestRst2) X(Pub_TestPins) X(Pub_TrigStartScan)    \
    X(Pub_TrigExtendedScan)

// Counted from 0 in the list above, where Pub_NetworkEventThread is 21. A name added or moved
// ahead of Pub_ExtendedScan shifts this number, and with it which message a missing export gets.
constexpr int FIRST_NEWER_EXPORT = 22; // index of Pub_ExtendedScan

std::string MissingExportMessage(int index, const std::string &szName)
{
    const std::string lib = DRIVER_LIBRARY;
    if (index < FIRST_NEWER_EXPORT)
        return lib + " does not provide " + szName + ". Install the latest version of " + lib + " and try again";
    if (szName == "Pub_ExtendedScan")
        return "Use DLL version that supports Pub_ExtendedScan";
    if (szName == "Pub_ReadExScanDataDbl")
        return "Use DLL version that supports Pub_ReadExScanDbl";
    if (szName == "Pub_GetExMinMaxEffBits")
        return "Use DLL version that supports Pub_GetExMinMaxEffBits";
    if (szName == "Pub_SetMaskedDigOut")
        return "Use the DLL version that supports Pub_SetMaskedDigOut";
    if (szName == "Pub_GetLastError")
        return "This version of Vorla Demo application requires a newer version of " + lib +
               " that supports Pub_GetLastError. Install the latest version of " + lib + " and try again";
    return "This version of Vorla Demo application requires a newer version of " + lib + ", one that supports " +
           szName + ". Install the latest version of " + lib + " and try again";
}

// Gives dlsym the resolver's signature; ctx is the handle from dlopen.
void *ResolveFromHandle(void *ctx, const char *szName) { return dlsym(ctx, szName); }

std::string ModuleFolder(void *hLib)
{
    struct link_map *pMap = nullptr;
    // The loader's own entry for the handle holds the path it really loaded, which a bare library
    // name does not tell. An empty result means the folder is unknown.
    if (dlinfo(hLib, RTLD_DI_LINKMAP, &pMap) != 0 || !pMap || !pMap->l_name || !*pMap->l_name)
        return "";
    std::string path = pMap->l_name;
    if (path.size() > 1000)
        return "";
    size_t slash = path.rfind('/');
    // The slash is kept: "/opt/lib/libravix.so" gives "/opt/lib/".
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

} // namespace

DriverApi &Drv() { return g_api; }

BindResult CheckDriverExports(void *(*resolve)(void *ctx, const char *szName), void *ctx, DriverApi &api)
{
    BindResult result;
    int index = 0;
    bool bMissing = false;
// Expanded once for each name in the list. The field and the export must share their name, and the
// pointer takes the field's type unchecked, so a wrong signature in DriverApi shows only when the
// function is called. After a miss the remaining names are skipped, while pointers already bound
// stay in the table.
#define RAVIX_DEMO_BIND(name)                                                                                  \
    if (!bMissing) {                                                                                           \
        void *pFn = resolve(ctx, #name);                                                                       \
        if (!pFn) {                                                                                            \
            result.szDriverErrMsg = MissingExportMessage(index, #name);                                        \
            bMissing = true;                                                                                   \
        } else {                                                                                               \
            api.name = reinterpret_cast<decltype(api.name)>(pFn);                                              \
        }                                                                                                      \
        ++index;                                                                                               \
    }
    RAVIX_DEMO_EXPORTS(RAVIX_DEMO_BIND)
#undef RAVIX_DEMO_BIND
    result.bOk = !bMissing;
    return result;
}

BindResult LoadDriverLib(const char *szLibrary)
{
    BindResult result;
    // RTLD_NOW makes a library with unresolved functions fail here instead of in the middle of a
    // later call; RTLD_LOCAL keeps its symbols from being used to resolve other libraries.
    g_hDriverLib = dlopen(szLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!g_hDriverLib) {
        result.szDriverErrMsg = std::string("Unable to load ") + DRIVER_LIBRARY;
        // The loader's reason goes to stderr only; the message returned stays general.
        if (const char *szWhy = dlerror())
            std::fprintf(stderr, "ravix-demo: %s\n", szWhy);
        return result;
    }
    std::string folder = ModuleFolder(g_hDriverLib);
    result = CheckDriverExports(ResolveFromHandle, g_hDriverLib, g_api);
    // Set after the check, whose result replaces the whole struct; the folder is thus reported for
    // a rejected library too.
    result.szDriverFolder = folder;
    return result;
}

void ReleaseRejectedDriverLib()
{
    if (g_hDriverLib)
        dlclose(g_hDriverLib);
    g_hDriverLib = nullptr;
    g_api = DriverApi();
}

void UnloadDriverLib()
{
    if (!g_hDriverLib)
        return;
    // Must come before dlclose, while the driver's code is still mapped.
    if (g_api.Pub_Exit)
        g_api.Pub_Exit();
    dlclose(g_hDriverLib);
    g_hDriverLib = nullptr;
    // The old pointers would lead into unmapped code. With the handle null as well, a second call
    // returns at once.
    g_api = DriverApi();
}

} // namespace demo
