#include "Output.h"

#include "OutputFiles.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace cli {

namespace {

constexpr std::size_t FLUSH_BYTES = 1 << 20;
constexpr std::chrono::milliseconds FLUSH_EVERY{1000};

}  // namespace

COutput::~COutput() { Close(); }

bool COutput::OpenStdout()
{
    m_hFile = STDOUT_FILENO;
    m_bOwnsFile = false;
    m_strName = "standard output";
    return true;
}

bool COutput::OpenFile(const std::string& strPath, bool bOverwrite)
{
    m_strName = strPath;
    m_hFile = OpenOutputFile(strPath, bOverwrite, m_strOpenError);
    if (m_hFile < 0) {
        m_nErrno = EIO;
        return false;
    }
    m_bOwnsFile = true;
    return true;
}

void COutput::AppendText(const std::string& s)
{
    m_strBuffer += s;
    m_vRowEnds.push_back({m_strBuffer.size(), NO_BOARD});
}

bool COutput::FlushIfDue(std::chrono::steady_clock::time_point now)
{
    if (m_strBuffer.empty()) {
        m_tLastFlush = now;
        return !Failed();
    }
    if (now - m_tLastFlush < FLUSH_EVERY && m_strBuffer.size() < FLUSH_BYTES) return !Failed();
    m_tLastFlush = now;
    return Flush();
}

bool COutput::Flush()
{
    if (m_hFile < 0 || Failed()) {
        m_strBuffer.clear();
        m_vRowEnds.clear();
        return !Failed();
    }
    std::size_t nDone = 0;
    while (nDone < m_strBuffer.size()) {
        const ssize_t r = write(m_hFile, m_strBuffer.data() + nDone, m_strBuffer.size() - nDone);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            m_nErrno = r < 0 ? errno : EIO;
            break;
        }
        nDone += static_cast<std::size_t>(r);
    }
    // The rows that reached the file whole; a torn one is cut off again.
    std::size_t nWhole = 0;
    for (const SRowEnd& e : m_vRowEnds) {
        if (e.nEnd > nDone) break;
        nWhole = e.nEnd;
        if (e.nBoard != NO_BOARD) ++m_vRowsWritten[e.nBoard];
    }
    if (nWhole < nDone && m_bOwnsFile) {
        while (ftruncate(m_hFile, static_cast<off_t>(m_ullWritten + nWhole)) != 0 && errno == EINTR) {
        }
        lseek(m_hFile, static_cast<off_t>(m_ullWritten + nWhole), SEEK_SET);
    }
    m_ullWritten += nWhole;
    m_strBuffer.clear();
    m_vRowEnds.clear();
    return !Failed();
}

bool COutput::Close()
{
    const bool bOk = Flush();
    if (m_bOwnsFile && m_hFile >= 0) {
        if (close(m_hFile) != 0 && !Failed()) m_nErrno = errno;
    }
    m_hFile = -1;
    m_bOwnsFile = false;
    return bOk && !Failed();
}

bool COutput::BrokenPipe() const { return m_nErrno == EPIPE; }

std::string COutput::Error() const
{
    if (!m_strOpenError.empty()) return m_strOpenError;
    return "cannot write " + m_strName + ": " + std::strerror(m_nErrno ? m_nErrno : EIO);
}

}  // namespace cli
