// The driver, loaded at run time by its bare library name and bound export
// by export: the 38 functions the program uses, looked up in a fixed order
// so that an older library is named by the first function it lacks.
#pragma once

#include <ravix/ravix.h>

#include <string>

namespace demo {

struct DriverApi {
    bool (*Pub_OpenConnection)(SSCAN_OBJ *, const char *, int) = nullptr;
    void (*Pub_CloseConnection)(SSCAN_OBJ *) = nullptr;
    int (*Pub_SetRate)(SSCAN_OBJ *, double *) = nullptr;
    int (*Pub_SetChan)(SSCAN_OBJ *, uint8_t) = nullptr;
    int (*Pub_SetDigOut)(SSCAN_OBJ *, uint8_t) = nullptr;
    int (*Pub_EndScan)(SSCAN_OBJ *) = nullptr;
    int (*Pub_StartScan)(SSCAN_OBJ *, uint8_t, uint8_t) = nullptr;
    int (*Pub_GetPolledConv)(SSCAN_OBJ *, double *, uint8_t *) = nullptr;
    int (*Pub_OfsCal)(SSCAN_OBJ *, double *) = nullptr;
    int (*Pub_FsCal)(SSCAN_OBJ *, double *) = nullptr;
    int (*Pub_GetSelfTestRst)(SSCAN_OBJ *, char *) = nullptr;
    void (*Pub_ResetScanDataObj)(SSCAN_OBJ *, uint8_t, uint8_t, uint8_t, double) = nullptr;
    void (*Pub_ResetMinMax)(SSCAN_OBJ *) = nullptr;
    bool (*Pub_ReadScanData)(SSCAN_OBJ *, uint32_t *) = nullptr;
    bool (*Pub_NoCallback)(SSCAN_OBJ *) = nullptr;
    bool (*Pub_PtrTransfer)(SSCAN_VOLTS_BUFF *, SSCAN_OBJ *) = nullptr;
    int (*Pub_SetRTC)(SSCAN_OBJ *) = nullptr;
    int (*Pub_SetNewIPAddr)(SSCAN_OBJ *, uint32_t, uint32_t, uint32_t, uint8_t) = nullptr;
    void (*Pub_Exit)() = nullptr;
    bool (*Pub_SetCallBackFunc)(SSCAN_OBJ *, void (*)()) = nullptr;
    int (*Pub_SetThreadPriority)(uint8_t, uint8_t) = nullptr;
    bool (*Pub_NetworkEventThread)(SSCAN_OBJ *) = nullptr;
    bool (*Pub_ExtendedScan)(SSCAN_OBJ *, int32_t, int32_t, int32_t, int32_t, uint8_t, uint8_t, uint8_t,
                             uint8_t) = nullptr;
    bool (*Pub_ReadExScanDataDbl)(SSCAN_OBJ *, double *, uint8_t *, uint32_t, uint32_t *, uint32_t *) = nullptr;
    bool (*Pub_GetExMinMaxEffBits)(SSCAN_OBJ *, double *, double *, double *) = nullptr;
    int (*Pub_SetMaskedDigOut)(SSCAN_OBJ *, uint8_t, uint8_t) = nullptr;
    int (*Pub_GetLastError)(SSCAN_OBJ *) = nullptr;
    int (*Pub_GetScanTime)(SSCAN_OBJ *, char *, char *, double *) = nullptr;
    int (*Pub_GetTimeDiff)(SSCAN_OBJ *, int32_t *) = nullptr;
    bool (*Pub_IsFirmwareVersionGreaterThanEqualTo)(SSCAN_OBJ *, int, int, int) = nullptr;
    int (*Pub_GetErrorLogsStr)(SSCAN_OBJ *, char *, int32_t *, uint8_t *) = nullptr;
    int (*Pub_ResetErrorLogs)(SSCAN_OBJ *) = nullptr;
    int (*Pub_EnableErrorLog)(SSCAN_OBJ *) = nullptr;
    int (*Pub_DisableErrorLog)(SSCAN_OBJ *) = nullptr;
    int (*Pub_GetSelfTestRst2)(SSCAN_OBJ *, char *) = nullptr;
    int (*Pub_TestPins)(SSCAN_OBJ *) = nullptr;
    int (*Pub_TrigStartScan)(SSCAN_OBJ *, uint8_t, uint8_t, uint8_t, uint8_t) = nullptr;
    bool (*Pub_TrigExtendedScan)(SSCAN_OBJ *, int32_t, int32_t, int32_t, int32_t, uint8_t, uint8_t, uint8_t,
                                 uint8_t, uint8_t, uint8_t) = nullptr;
};

// The bound driver; valid after LoadDriverLib answered true.
DriverApi &Drv();

// The library's bare name; the platform's library search finds it.
constexpr const char *DRIVER_LIBRARY = "libravix.so";

struct BindResult {
    bool bOk = false;
    std::string szDriverErrMsg; // why binding failed
    std::string szDriverFolder; // the loaded library's folder, with its trailing '/'
};

// Loads the library by szLibrary (the bare name in the program; tests load a
// stand-in) and looks up every export.
BindResult LoadDriverLib(const char *szLibrary = DRIVER_LIBRARY);

// Looks the 38 names up in order through a resolver; stops at the first
// missing one with its message. Pure, so the order and the texts are tested.
BindResult CheckDriverExports(void *(*resolve)(void *ctx, const char *szName), void *ctx, DriverApi &api);

// Pub_Exit, then the library is unloaded.
void UnloadDriverLib();

// A library that failed the export check is let go without Pub_Exit: it is
// not the driver the program can talk to.
void ReleaseRejectedDriverLib();

} // namespace demo
