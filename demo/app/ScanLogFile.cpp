/*
 * Gathers log text in memory and writes it out in blocks when the buffer fills, on a flush and on
 * closing. The length known to be on disk is tracked so that a failed write can be cut back to a
 * whole line. After a failure no more text is taken until the next Open.
 */
#include "app/ScanLogFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace demo {

namespace {
constexpr size_t LOG_BUFFER_BYTES = 256 * 1024; // about a second of eight boards at full rate
}

CScanLogFile::~CScanLogFile() { Close(); }

bool CScanLogFile::Open(const std::string &path)
{
    Close();
    m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (m_fd < 0)
        return false;
    m_bFailed = false;
    m_nOnDisk = 0;
    m_buffer.reserve(LOG_BUFFER_BYTES);
    return true;
}

bool CScanLogFile::Write(std::string_view text)
{
    if (m_fd < 0 || m_bFailed)
        return false;
    // Makes room first: with 200,000 bytes held, 100,000 more would pass 262,144, so the 200,000
    // go out and the new text starts an empty buffer.
    if (m_buffer.size() + text.size() > LOG_BUFFER_BYTES && !WriteOut())
        return false;
    if (text.size() >= LOG_BUFFER_BYTES) {
        m_buffer.insert(m_buffer.end(), text.begin(), text.end());
        return WriteOut();
    }
    m_buffer.insert(m_buffer.end(), text.begin(), text.end());
    return true;
}

bool CScanLogFile::WriteOut()
{
    size_t nDone = 0;
    while (nDone < m_buffer.size()) {
        const ssize_t n = ::write(m_fd, m_buffer.data() + nDone, m_buffer.size() - nDone);
        // Interrupted by a signal before anything was written; try again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // What reached the disk of a torn line goes again.
            size_t nWhole = nDone;
            // If 50 bytes went out and the last line end among them is the 40th, 40 are kept.
            while (nWhole > 0 && m_buffer[nWhole - 1] != '\n')
                --nWhole;
            if (::ftruncate(m_fd, static_cast<off_t>(m_nOnDisk + nWhole)) == 0)
                m_nOnDisk += nWhole;
            m_buffer.clear();
            m_bFailed = true;
            return false;
        }
        nDone += static_cast<size_t>(n);
    }
    m_nOnDisk += nDone;
    m_buffer.clear();
    return true;
}

bool CScanLogFile::Flush() { return m_fd >= 0 && !m_bFailed && WriteOut(); }

void CScanLogFile::Close()
{
    if (m_fd < 0)
        return;
    if (!m_bFailed)
        WriteOut();
    ::close(m_fd);
    m_fd = -1;
    m_buffer.clear();
    m_buffer.shrink_to_fit();
}

} // namespace demo
