#include "model/ErrorText.h"

namespace demo {

std::string ErrorCodeName(int code)
{
    static const char *const names[] = {
        "COMMAND_OK",       "CALIBRATION_ERROR", "ECHO_ERROR",      "INIT_FAILURE",     "INVALID_ARGUMENT",
        "RESET_FAILURE",    "TIME_OUT",          "CHKSUM_ERROR",    "SET_RATE_FAILURE", "CHECK_POWER",
        "INVALID_COMMAND",  "NO_ECHO_COMMAND",   "SOCKET_SEND_ERROR", "PENDING",        "OUT_OF_SYNC",
        "FLUSH_TIME_OUT",   "FEWER_BYTES_RECVD", "17",              "INVALID_STATE",    "",
        "",                 "",                  "",                "NOT_CONNECTED",    "INIT_TIMER_FAILED",
        "IO_ERROR"};
    if (code < 0 || code >= static_cast<int>(sizeof names / sizeof names[0]))
        return "";
    return names[code];
}

} // namespace demo
