#include "ravix/ravix.h"

// Names of the error codes, indexed by code. Entry 11 is a single blank: the
// success of a command the board does not echo.
extern "C" RAVIX_API const char* const DLL_Error_msg[24] = {
    "OK",           "CALIBRATION_ERROR", "ECHO_ERROR",        "INIT_FAILURE",     "INVALID_ARGUMENT",
    "RESET_FAILURE", "TIME_OUT",         "CHKSUM_ERROR",      "SET_RATE_FAILURE", "CHECK_POWER",
    "INVALID_COMMAND", " ",              "SOCKET_SEND_ERROR", "PENDING",          "OUT_OF_SYNC",
    "FLUSH_TIME_OUT", "FEWER_BYTES_RECVD", "SOCKET_EVENT_FAIL", "INVALID_STATE",  "RESERVED1",
    "RESERVED2",    "RESERVED3",         "RESERVED4",         "NOT_CONNECTED"};
