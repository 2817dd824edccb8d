// One slot's open scan log: lines go through a large buffer, so a long scan
// costs a write to the disk now and then instead of one per delivery; the
// owner flushes it at least once a second and at the stop, so a crash loses
// at most a second of lines. The file only ever ends with a whole line: a
// write the disk refuses half-way (a full disk) is cut back to the last
// line end before the log reports the failure.
#pragma once

#include <cstddef>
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
    bool IsOpen() const { return m_fd >= 0; }
    // Takes whole lines. False when the bytes could not be written (the
    // disk is full, the folder went away): the file then ends with the last
    // whole line it got and takes nothing more until it is opened again.
    bool Write(std::string_view text);
    bool Flush();
    // Flushes and closes; errors are not reported (the stop goes on).
    void Close();

private:
    // The buffer to the disk; on a refusal the file is cut back to its last
    // line end and the buffer dropped.
    bool WriteOut();

    int m_fd = -1;
    bool m_bFailed = false;
    std::size_t m_nOnDisk = 0; // bytes in the file, ending at a line end
    std::vector<char> m_buffer;
};

} // namespace demo
