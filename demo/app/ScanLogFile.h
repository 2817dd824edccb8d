// One slot's open scan log: lines go through a large buffer, so a long scan
// costs a write to the disk now and then instead of one per delivery; the
// owner flushes it at least once a second and at the stop, so a crash loses
// at most a second of lines.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace demo {

class CScanLogFile {
public:
    CScanLogFile() = default;
    ~CScanLogFile();
    CScanLogFile(const CScanLogFile &) = delete;
    CScanLogFile &operator=(const CScanLogFile &) = delete;

    // Creates (or empties) the file; a file already open is closed first.
    // False when it cannot be created.
    bool Open(const std::string &path);
    bool IsOpen() const { return m_pFile != nullptr; }
    // False when the bytes could not be handed on (the disk is full, the
    // folder went away); the file stays open.
    bool Write(std::string_view text);
    bool Flush();
    // Flushes and closes; errors are not reported (the stop goes on).
    void Close();

private:
    std::FILE *m_pFile = nullptr;
    std::vector<char> m_buffer;
};

} // namespace demo
