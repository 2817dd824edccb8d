#include "app/ScanLogFile.h"

namespace demo {

namespace {
constexpr size_t LOG_BUFFER_BYTES = 256 * 1024; // about a second of eight boards at full rate
}

CScanLogFile::~CScanLogFile() { Close(); }

bool CScanLogFile::Open(const std::string &path)
{
    Close();
    m_pFile = std::fopen(path.c_str(), "wb");
    if (!m_pFile)
        return false;
    m_buffer.resize(LOG_BUFFER_BYTES);
    std::setvbuf(m_pFile, m_buffer.data(), _IOFBF, m_buffer.size());
    return true;
}

bool CScanLogFile::Write(std::string_view text)
{
    if (!m_pFile)
        return false;
    return std::fwrite(text.data(), 1, text.size(), m_pFile) == text.size();
}

bool CScanLogFile::Flush() { return m_pFile && std::fflush(m_pFile) == 0; }

void CScanLogFile::Close()
{
    if (m_pFile)
        std::fclose(m_pFile);
    m_pFile = nullptr;
    m_buffer.clear();
    m_buffer.shrink_to_fit();
}

} // namespace demo
