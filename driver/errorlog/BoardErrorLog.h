// The board's error-log part: the read of the whole log, reset and
// switching, the report file, and the configuration file's requests, over
// the board's command link.
//
// Threads: the application's thread alone, inside an export or the connect
// that carries out the configuration's requests; m_pLogRecords is taken on
// first use and kept until the board is destroyed.
#pragma once

#include "link/ErrorLogService.h"
#include "ravix/ravix.h"

#include <cstdint>
#include <memory>
#include <string>

class CBoardLink;
class CRavixSocket;

class CBoardErrorLog final : public CErrorLogService {
public:
    explicit CBoardErrorLog(CBoardLink& link) : m_Link(link) {}

    // Reads the whole log: N into *pTotal_Error_Logs, the records into the
    // array (room for MAX_ERROR_RECORDS), the share of memory used into *pbPercent.
    int GetErrorLogs(ERROR_RECORD* pError_Record, uint32_t* pTotal_Error_Logs, uint8_t* pbPercent);
    int ResetErrorLogs();
    int EnableErrorLog();
    int DisableErrorLog();
    // The report file in strFolder; true when it was written.
    bool WriteErrorLogs(const std::string& strFolder, const char* pszMyIP);
    void CheckForAnyLogTokens(const char* pszMyIP) override;
    // Room for a whole log (272 KB), taken from the heap on first use so it
    // never sits on the caller's stack; null when there is no memory.
    ERROR_RECORD* LogRecordsScratch();

private:
    CBoardLink& m_Link;
    std::unique_ptr<ERROR_RECORD[]> m_pLogRecords;
};

// The board's error-log part, given to it here when it has none yet.
CBoardErrorLog& BoardErrorLog(CRavixSocket& board);
