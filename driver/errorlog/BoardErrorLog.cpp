// The board's error-log part over its command link. Decoding, rendering and
// line parsing are the pure cores beside this file.
#include "errorlog/BoardErrorLog.h"

#include "base/ConfigFile.h"
#include "base/Trace.h"
#include "errorlog/ErrorLogFormat.h"
#include "errorlog/ErrorLogTransfer.h"
#include "errorlog/LogTokens.h"
#include "link/CRavixSocket.h"
#include "platform/Module.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace {

constexpr uint8_t CMD_GET_ERROR_LOGS = 0x94;
constexpr uint8_t CMD_RESET_ERROR_LOGS = 0x95;
constexpr uint8_t CMD_ENABLE_ERROR_LOG = 0x96;
constexpr uint8_t CMD_DISABLE_ERROR_LOG = 0x97;

constexpr std::size_t LOG_RECORD_MAX_SIZE = LOG_RECORD_FIXED_SIZE + 255;

// The whole of a buffer to a file descriptor; false on a write failure.
bool WriteAll(int hFile, const std::string& strText)
{
    std::size_t nDone = 0;
    while (nDone < strText.size()) {
        const ssize_t lWritten = write(hFile, strText.data() + nDone, strText.size() - nDone);
        if (lWritten < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        nDone += static_cast<std::size_t>(lWritten);
    }
    return true;
}

// Takes the configuration line at *pnPos and keeps its first LOG_LINE_MAX - 1
// characters; the rest of a longer line is skipped, so its tail is never
// taken for a line of its own. False at the end of the text.
bool ReadConfigLine(const std::string& strText, std::size_t* pnPos, char (&szLine)[LOG_LINE_MAX])
{
    if (*pnPos >= strText.size()) return false;
    const std::size_t nFeed = strText.find('\n', *pnPos);
    const std::size_t nEnd = nFeed == std::string::npos ? strText.size() : nFeed;
    const std::size_t nKept = std::min(nEnd - *pnPos, static_cast<std::size_t>(LOG_LINE_MAX - 1));
    std::memcpy(szLine, strText.data() + *pnPos, nKept);
    szLine[nKept] = '\0';
    *pnPos = nFeed == std::string::npos ? strText.size() : nFeed + 1;
    return true;
}

}  // namespace

ERROR_RECORD* CBoardErrorLog::LogRecordsScratch()
{
    if (!m_pLogRecords) m_pLogRecords.reset(new (std::nothrow) ERROR_RECORD[MAX_ERROR_RECORDS]);
    return m_pLogRecords.get();
}

int CBoardErrorLog::GetErrorLogs(ERROR_RECORD* pError_Record, uint32_t* pTotal_Error_Logs, uint8_t* pbPercent)
{
    TraceWrite("Reading the board's error log");
    CBoardLink& b = m_Link;

    // The log read has no flush of its own, but after a failed command the
    // socket may still hold its leftovers, which would be read as the log's
    // header: discard them first.
    if (b.CommandFailed()) {
        b.SetResult(b.Flush_Socket_Receive_Buffer());
        if (b.Result() != OK) return b.Result();
    }
    // Set until the whole transfer is in: whatever a failure leaves in the
    // socket is discarded by the next command's flush.
    b.SetCommandFailed(true);
    b.SetResult(b.SendCmd(CMD_GET_ERROR_LOGS, nullptr, 0));
    if (b.Result() != OK) return b.Result();

    uint8_t header[LOG_HEADER_SIZE];
    if (!b.Get_Bytes_From_Socket(header, static_cast<int>(sizeof header), 0)) {
        TraceLevel(1, "GetErrorLogs() -> log header not received");
        return FEWER_BYTES_RECVD;
    }
    SLogHeader logHeader{};
    if (DecodeLogHeader(header, sizeof header, &logHeader) != EDecode::Valid) {
        TraceLevel(1, "GetErrorLogs() -> log header checksum wrong");
        return CHKSUM_ERROR;
    }
    if (logHeader.uRecords > MAX_ERROR_RECORDS) {
        // No board holds that many: the header is corrupt, and the caller's
        // array has room for no more than MAX_ERROR_RECORDS.
        TraceLevel(1, "GetErrorLogs() -> header announces %u records, more than %u", logHeader.uRecords,
                   static_cast<unsigned>(MAX_ERROR_RECORDS));
        return CHKSUM_ERROR;
    }
    *pTotal_Error_Logs = logHeader.uRecords;

    uint8_t record[LOG_RECORD_MAX_SIZE];
    uint32_t ulReceived = 0;
    uint32_t ulCounted = 0;
    for (uint32_t i = 0; i < logHeader.uRecords; ++i) {
        if (!b.Get_Bytes_From_Socket(record, static_cast<int>(LOG_RECORD_FIXED_SIZE), 0)) {
            TraceLevel(1, "GetErrorLogs() -> record %u not received", i);
            return FEWER_BYTES_RECVD;
        }
        const std::size_t nSize = LogRecordSize(record);
        if (nSize > LOG_RECORD_FIXED_SIZE &&
            !b.Get_Bytes_From_Socket(record + LOG_RECORD_FIXED_SIZE, static_cast<int>(nSize - LOG_RECORD_FIXED_SIZE),
                                   0)) {
            TraceLevel(1, "GetErrorLogs() -> text of record %u not received", i);
            return FEWER_BYTES_RECVD;
        }
        if (DecodeLogRecord(record, nSize, &pError_Record[i]) != EDecode::Valid) {
            TraceLevel(1, "GetErrorLogs() -> checksum of record %u wrong", i);
            return CHKSUM_ERROR;
        }
        ulReceived += static_cast<uint32_t>(nSize);
        if (i >= 1) ulCounted += static_cast<uint32_t>(nSize);
    }
    if (ulReceived != logHeader.ulTotalBytes) {
        TraceLevel(1, "GetErrorLogs() -> records hold %u bytes, header announced %u", ulReceived,
                   logHeader.ulTotalBytes);
        return FEWER_BYTES_RECVD;
    }
    *pbPercent = LogPercentUsed(ulCounted);
    b.SetCommandFailed(false);
    return OK;
}

int CBoardErrorLog::ResetErrorLogs()
{
    TraceWrite("Clearing the board's error log");
    m_Link.SetResult(m_Link.SendCmd(CMD_RESET_ERROR_LOGS, nullptr, 0));
    return m_Link.Result();
}

int CBoardErrorLog::EnableErrorLog()
{
    TraceWrite("Switching the board's error log on");
    m_Link.SetResult(m_Link.SendCmd(CMD_ENABLE_ERROR_LOG, nullptr, 0));
    return m_Link.Result();
}

int CBoardErrorLog::DisableErrorLog()
{
    TraceWrite("Switching the board's error log off");
    m_Link.SetResult(m_Link.SendCmd(CMD_DISABLE_ERROR_LOG, nullptr, 0));
    return m_Link.Result();
}

bool CBoardErrorLog::WriteErrorLogs(const std::string& strFolder, const char* pszMyIP)
{
    TraceWrite("Writing the board's error log to its report file");

    // The name is sanitised, and a link planted under it is not followed, so
    // the report lands in the folder and nowhere else.
    const std::string strPath = strFolder + "/" + ReportFileName(pszMyIP);
    const int hFile = open(strPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (hFile < 0) {
        TraceLevel(1, "WriteErrorLogs() -> cannot create %s, code = %d", strPath.c_str(), errno);
        return false;
    }
    ERROR_RECORD* pRecords = LogRecordsScratch();
    if (!pRecords) {
        TraceLevel(1, "WriteErrorLogs() -> no memory for the log records");
        close(hFile);
        return false;
    }
    uint32_t ulCount = 0;
    uint8_t bPercent = 0;
    const int nResult = GetErrorLogs(pRecords, &ulCount, &bPercent);
    if (nResult != OK) {
        TraceLevel(1, "WriteErrorLogs() -> GetErrorLogs() Failed >> %d", nResult);
        close(hFile);
        return false;
    }
    const bool bWritten = WriteAll(hFile, RenderReportFile(pRecords, ulCount, bPercent));
    if (!bWritten) TraceLevel(1, "WriteErrorLogs() -> writing %s failed, code = %d", strPath.c_str(), errno);
    close(hFile);
    return bWritten;
}

void CBoardErrorLog::CheckForAnyLogTokens(const char* pszMyIP)
{
    TraceLevel(4, "Looking for the configuration file's log requests for %s", pszMyIP);

    const std::string strConfig = ConfigFilePath();
    if (strConfig.empty()) return;
    std::string strText;
    if (!ReadConfigFile(strConfig, &strText)) return;
    const std::string strFolder = plat::FolderOf(strConfig);

    char szLine[LOG_LINE_MAX];
    std::size_t nPos = 0;
    while (ReadConfigLine(strText, &nPos, szLine)) {
        const SLogRequest request = ParseLogTokenLine(szLine, pszMyIP);
        if (!request.bMatches) continue;
        // Carried out for the board's sake only; the outcome goes to the trace.
        switch (request.eAction) {
        case ELogAction::Enable:
            if (const int nResult = EnableErrorLog())
                TraceLevel(1, "CheckForAnyLogTokens(%s) -> EnableErrorLog() Failed >> %d", pszMyIP, nResult);
            break;
        case ELogAction::Read: WriteErrorLogs(strFolder, pszMyIP); break;
        case ELogAction::Reset:
            if (const int nResult = ResetErrorLogs())
                TraceLevel(1, "CheckForAnyLogTokens(%s) -> ResetErrorLogs() Failed >> %d", pszMyIP, nResult);
            break;
        case ELogAction::None: break;
        }
    }
}

CBoardErrorLog& BoardErrorLog(CRavixSocket& board)
{
    if (!board.m_pErrorLog) board.SetErrorLog(std::make_unique<CBoardErrorLog>(board.m_Link));
    return static_cast<CBoardErrorLog&>(*board.m_pErrorLog);
}

bool CRavixSocket::WriteErrorLogs(const std::string& strFolder, const char* pszMyIP)
{
    return BoardErrorLog(*this).WriteErrorLogs(strFolder, pszMyIP);
}
