/*
 * Ravix: driver library for Vorla data-acquisition boards.
 *
 * The application lends the driver one SSCAN_OBJ and one SSCAN_VOLTS_BUFF per
 * board (Pub_PtrTransfer), chooses how scan data reach it, then connects to
 * each board over TCP. Every board export takes the board's SSCAN_OBJ first
 * and finds the board through its lBoardIndex.
 *
 * The two records are a fixed memory interface: 4-byte packing, doubles are
 * NOT 8-byte aligned. Their sizes are 1332 and 49376 bytes.
 */
#ifndef RAVIX_RAVIX_H
#define RAVIX_RAVIX_H

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#if defined(RAVIX_BUILDING_DRIVER)
#define RAVIX_API __attribute__((visibility("default")))
#else
#define RAVIX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Limits */
enum {
    MAX_DATA_POINTS = 255, /* most points one delivery places in the record */
    MAX_BOARDS = 64,       /* registry slots */
    MAX_CHAN_ROWS = 8      /* A/D channel rows 0..7 */
};

/* Board states */
enum RAVIX_BOARD_STATE {
    IDLE = 0,
    COMMAND_IN_PROGRESS = 1,
    SCANNING = 2,
    DISCONNECTED = 10
};

/* Error codes; DLL_Error_msg[code] names each. A board's own status byte
 * (25 from the pin test, for example) is passed on unchanged. */
enum RAVIX_ERROR_CODE {
    OK = 0,
    CALIBRATION_ERROR = 1,
    ECHO_ERROR = 2,
    INIT_FAILURE = 3,
    INVALID_ARGUMENT = 4,
    RESET_FAILURE = 5,
    TIME_OUT = 6,
    CHKSUM_ERROR = 7,
    SET_RATE_FAILURE = 8,
    CHECK_POWER = 9,
    INVALID_COMMAND = 10,
    NO_ECHO_COMMAND = 11,
    SOCKET_SEND_ERROR = 12,
    PENDING = 13,
    OUT_OF_SYNC = 14,
    FLUSH_TIME_OUT = 15,
    FEWER_BYTES_RECVD = 16,
    SOCKET_EVENT_FAIL = 17,
    INVALID_STATE = 18,
    RESERVED1 = 19,
    RESERVED2 = 20,
    RESERVED3 = 21,
    RESERVED4 = 22,
    NOT_CONNECTED = 23,
    IO_ERROR = 25 /* the board's pin-test fault status */
};

/* Scan types; each is also the board command that starts the scan. */
enum RAVIX_SCAN_TYPE {
    SINGLE_CHANNEL_SCAN = 0x87,
    MULTI_CHANNEL_SCAN = 0x88,
    MULTI_CHANNEL_CALIB_SCAN = 0x89, /* last position is the offset channel 7 */
    STOP_SCAN = 0x8A,                /* stop command and stop token */
    EXTENDED_SCAN = 0xA2,
    EXTENDED_CALIB_SCAN = 0xA3
};

#pragma pack(push, 4)

typedef struct SSCAN_OBJ {
    int32_t lRawCounts[255];     /*    0 raw counts of the delivery, offset binary */
    uint8_t bDigIn[255];         /* 1020 digital inputs of each point */
    uint8_t bScanType;           /* 1275 */
    uint8_t bNumOfDataChan;      /* 1276 */
    uint8_t bSelChanOrNumOfChan; /* 1277 */
    uint8_t bAvg;                /* 1278 running-average length */
    uint8_t bRunningChkSum;      /* 1279 */
    uint8_t bChkSumError;        /* 1280 sticky */
    uint8_t bBufferOverflow;     /* 1281 sticky */
    uint8_t bADChipCorrupted;    /* 1282 sticky */
    uint8_t bReserved1;          /* 1283 */
    uint32_t ulScansCompleted;   /* 1284 */
    uint8_t bEffBitsSamples;     /* 1288 */
    uint8_t bReserved2[3];       /* 1289 */
    double fRate;                /* 1292 conversions per second */
    double fScanRate;            /* 1300 complete scans per second */
    uint8_t bScanStopped;        /* 1308 */
    uint8_t bChanSettled;        /* 1309 */
    uint8_t bADRange;            /* 1310 input-range code 0..7 */
    uint8_t bBoardCfg[3];        /* 1311 */
    uint8_t bRateInfo[6];        /* 1314 */
    uint32_t ulRecvDataPoints;   /* 1320 points in the current delivery */
    int32_t lBoardIndex;         /* 1324 registry slot */
    uint8_t bNewData;            /* 1328 set before each callback */
    uint8_t bReserved3[3];       /* 1329 */
} SSCAN_OBJ;

/* [8][255] arrays are channel-major: row c, slot i at c * 255 + i. */
typedef struct SSCAN_VOLTS_BUFF {
    double fVolts[8][255];   /*     0 */
    double fMax[8];          /* 16320 */
    double fMin[8];          /* 16384 */
    double fAvgBuff[8][255]; /* 16448 */
    double fAvgSum[8];       /* 32768 */
    double fSDBuff[8][255];  /* 32832 */
    double fEffBits[8];      /* 49152 */
    double fStdDev[8];       /* 49216 */
    double fSDSum[8];        /* 49280 */
    int32_t lSDCnt[8];       /* 49344 */
} SSCAN_VOLTS_BUFF;

/* One decoded record of the board's error log. */
typedef struct ERROR_RECORD {
    uint8_t bMonth;
    uint8_t bDay;
    uint8_t bHour;
    uint8_t bMinute;
    uint8_t bSecond;
    uint8_t bReserved[3];
    uint32_t ulErrorData;
    uint8_t bErrorCode;
    uint8_t bTextLen;
    char szText[258]; /* not terminated by the transfer */
} ERROR_RECORD;

#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(SSCAN_OBJ) == 1332, "SSCAN_OBJ layout");
static_assert(sizeof(SSCAN_VOLTS_BUFF) == 49376, "SSCAN_VOLTS_BUFF layout");
static_assert(sizeof(ERROR_RECORD) == 272, "ERROR_RECORD layout");
static_assert(__builtin_offsetof(SSCAN_OBJ, fRate) == 1292, "fRate offset");
static_assert(__builtin_offsetof(SSCAN_OBJ, lBoardIndex) == 1324, "lBoardIndex offset");
static_assert(__builtin_offsetof(SSCAN_VOLTS_BUFF, fMax) == 16320, "fMax offset");
static_assert(__builtin_offsetof(SSCAN_VOLTS_BUFF, lSDCnt) == 49344, "lSDCnt offset");
#else
_Static_assert(sizeof(SSCAN_OBJ) == 1332, "SSCAN_OBJ layout");
_Static_assert(sizeof(SSCAN_VOLTS_BUFF) == 49376, "SSCAN_VOLTS_BUFF layout");
_Static_assert(sizeof(ERROR_RECORD) == 272, "ERROR_RECORD layout");
_Static_assert(__builtin_offsetof(SSCAN_OBJ, fRate) == 1292, "fRate offset");
_Static_assert(__builtin_offsetof(SSCAN_OBJ, lBoardIndex) == 1324, "lBoardIndex offset");
_Static_assert(__builtin_offsetof(SSCAN_VOLTS_BUFF, fMax) == 16320, "fMax offset");
_Static_assert(__builtin_offsetof(SSCAN_VOLTS_BUFF, lSDCnt) == 49344, "lSDCnt offset");
#endif

/* Registry and library */
RAVIX_API bool Pub_PtrTransfer(SSCAN_VOLTS_BUFF *pScan_v_buff, SSCAN_OBJ *pScanObj);
RAVIX_API void Pub_Exit(void);
RAVIX_API int Pub_GetLastError(SSCAN_OBJ *pScanObj);
RAVIX_API extern const char *const DLL_Error_msg[24];

/* Connection and raw protocol */
RAVIX_API bool Pub_OpenConnection(SSCAN_OBJ *pScanObj, const char *ip, int port);
RAVIX_API void Pub_CloseConnection(SSCAN_OBJ *pScanObj);
RAVIX_API int Pub_SendCmd(SSCAN_OBJ *pScanObj, uint8_t cmd, const char *data, uint8_t len);
RAVIX_API int Pub_RecvResponse(SSCAN_OBJ *pScanObj, char *buf, int len);

/* Measurement and output */
RAVIX_API int Pub_SetRate(SSCAN_OBJ *pScanObj, double *rate);
RAVIX_API int Pub_SetChan(SSCAN_OBJ *pScanObj, uint8_t chan);
RAVIX_API int Pub_SetDigOut(SSCAN_OBJ *pScanObj, uint8_t value);
RAVIX_API int Pub_SetMaskedDigOut(SSCAN_OBJ *pScanObj, uint8_t mask, uint8_t value);
RAVIX_API int Pub_GetPolledConv(SSCAN_OBJ *pScanObj, double *fCovReading, uint8_t *bLastDigIn);
RAVIX_API int Pub_OfsCal(SSCAN_OBJ *pScanObj, double *fOfsReading);
RAVIX_API int Pub_FsCal(SSCAN_OBJ *pScanObj, double *fFsReading);

/* Clock, network and self-test */
RAVIX_API int Pub_SetRTC(SSCAN_OBJ *pScanObj);
RAVIX_API int Pub_GetSelfTestRst(SSCAN_OBJ *pScanObj, char *bRetString);
RAVIX_API int Pub_GetSelfTestRst2(SSCAN_OBJ *pScanObj, char *bRetString);
RAVIX_API int Pub_TestPins(SSCAN_OBJ *pScanObj);
RAVIX_API int Pub_SetNewIPAddr(SSCAN_OBJ *pScanObj, uint32_t ip, uint32_t mask, uint32_t gateway,
                               uint8_t dhcpTimeout);
RAVIX_API int Pub_GetTimeDiff(SSCAN_OBJ *pScanObj, int32_t *seconds);
RAVIX_API bool Pub_IsFirmwareVersionGreaterThanEqualTo(SSCAN_OBJ *pScanObj, int month, int day, int year);

/* Board error logs */
RAVIX_API int Pub_GetErrorLogs(SSCAN_OBJ *pScanObj, ERROR_RECORD *pError_Record, uint32_t *pTotal_Error_Logs);
RAVIX_API int Pub_GetErrorLogsStr(SSCAN_OBJ *pScanObj, char *buf, int32_t *size, uint8_t *percent);
RAVIX_API int Pub_ResetErrorLogs(SSCAN_OBJ *pScanObj);
RAVIX_API int Pub_ClearLogs(SSCAN_OBJ *pScanObj);
RAVIX_API int Pub_EnableErrorLog(SSCAN_OBJ *pScanObj);
RAVIX_API int Pub_DisableErrorLog(SSCAN_OBJ *pScanObj);

/* Scans */
RAVIX_API int Pub_StartScan(SSCAN_OBJ *pScanObj, uint8_t scanType, uint8_t chanOrCount);
RAVIX_API int Pub_TrigStartScan(SSCAN_OBJ *pScanObj, uint8_t scanType, uint8_t chanOrCount, uint8_t trigInput,
                                uint8_t trigEdge);
RAVIX_API int Pub_EndScan(SSCAN_OBJ *pScanObj);
RAVIX_API int Pub_GetScanTime(SSCAN_OBJ *pScanObj, char *startText, char *stopText, double *seconds);
RAVIX_API void Pub_ResetScanDataObj(SSCAN_OBJ *pScanObj, uint8_t scanType, uint8_t chanOrCount, uint8_t avg,
                                    double rate);
RAVIX_API void Pub_ResetMinMax(SSCAN_OBJ *pScanObj);

/* Extended scans */
RAVIX_API bool Pub_ExtendedScan(SSCAN_OBJ *pScanObj, int32_t ad0Start, int32_t ad0End, int32_t ad1Start,
                                int32_t ad1End, uint8_t ad6, uint8_t ad7, uint8_t calibration, uint8_t muxInverted);
RAVIX_API bool Pub_TrigExtendedScan(SSCAN_OBJ *pScanObj, int32_t ad0Start, int32_t ad0End, int32_t ad1Start,
                                    int32_t ad1End, uint8_t ad6, uint8_t ad7, uint8_t calibration,
                                    uint8_t muxInverted, uint8_t trigInput, uint8_t trigEdge);
RAVIX_API bool Pub_ReadExScanDataDbl(SSCAN_OBJ *pScanObj, double *values, uint8_t *digIn, uint32_t maxScans,
                                     uint32_t *scansRead, uint32_t *scansHeld);
RAVIX_API bool Pub_ReadExScanDataInt(SSCAN_OBJ *pScanObj, int32_t *values, uint8_t *digIn, uint32_t maxScans,
                                     uint32_t *scansRead, uint32_t *scansHeld);
RAVIX_API bool Pub_GetExMinMaxEffBits(SSCAN_OBJ *pScanObj, double *min, double *max, double *effBits);

/* Delivery */
RAVIX_API bool Pub_SetCallBackFunc(SSCAN_OBJ *pScanObj, void (*callback)(void));
RAVIX_API bool Pub_NoCallback(SSCAN_OBJ *pScanObj);
RAVIX_API bool Pub_GetScanData(SSCAN_OBJ *pScanObj);
RAVIX_API bool Pub_ReadScanData(SSCAN_OBJ *pScanObj, uint32_t *count);
RAVIX_API bool Pub_NetworkEventThread(SSCAN_OBJ *pScanObj);
RAVIX_API int Pub_SetThreadPriority(uint8_t which, uint8_t level);

#ifdef __cplusplus
}
#endif

#endif /* RAVIX_RAVIX_H */
