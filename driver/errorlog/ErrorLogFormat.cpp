#include "errorlog/ErrorLogFormat.h"

#include <cstdio>
#include <cstring>

namespace {

struct SCodeName {
    uint8_t bCode;
    const char* pszName;
};

constexpr SCodeName CODE_NAMES[] = {
    {0xE0, "ERROR_CMD_CHKSUM"},       {0xE1, "ERROR_CMD_TIMEOUT"},     {0xE2, "ADCHIP_FREEZE"},
    {0xF1, "ERROR_BUFFER_OVERFLOW"},  {0xF2, "ERROR_AD_CHIP_CORRUPT"}, {0xF3, "POTENTIAL_OVERFLOW"},
    {0xF4, "ERROR_SCAN_STOPPED"},     {0xF5, "ERROR_SOCK_WRITE_FAIL"}, {0xF6, "WATCHDOG_TIMEOUT"},
    {0xF7, "ERROR_SOCKET_DISCONNECT"}, {0xF8, "FORCE_REBOOT_RT_1"},    {0xF9, "FORCE_REBOOT_RT_2"},
    {0xFB, "ERROR_NO_SOCK_WRITE"},    {0xFC, "DBG_INFO"},              {0xFD, "RUN_TIME_ERROR"},
    {0xFF, "CAUSE_OF_RESTARTS"},
};

}  // namespace

std::string CodeToStr(uint8_t bCode)
{
    for (const SCodeName& entry : CODE_NAMES)
        if (entry.bCode == bCode) return entry.pszName;
    return std::to_string(bCode);
}

std::string FormatErrorRecord(const ERROR_RECORD& record)
{
    char szHead[48];
    std::snprintf(szHead, sizeof szHead, "\n %02d/%02d %02d:%02d:%02d, ", record.bMonth, record.bDay, record.bHour,
                  record.bMinute, record.bSecond);
    std::string strText = szHead;
    strText += CodeToStr(record.bErrorCode);
    if (record.bTextLen != 0) {
        // The text ends at its length, or at a NUL the board put inside it.
        strText += "\n------- ";
        strText.append(record.szText, strnlen(record.szText, record.bTextLen));
    }
    strText += "\n";
    return strText;
}

std::string RenderErrorLogText(const ERROR_RECORD* pRecords, uint32_t n)
{
    std::string strText;
    for (uint32_t i = 1; i < n; ++i) strText += FormatErrorRecord(pRecords[i]);
    return strText;
}

std::string RenderReportFile(const ERROR_RECORD* pRecords, uint32_t n, uint8_t bPercent)
{
    std::string strText;
    if (n == 0) strText = "Vorla has no logs";
    for (uint32_t i = 0; i < n; ++i) strText += FormatErrorRecord(pRecords[i]);
    char szPercent[48];
    std::snprintf(szPercent, sizeof szPercent, "\n Percentage memory used %d", bPercent);
    return strText + szPercent;
}
