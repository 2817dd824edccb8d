// Where text rows go: standard output or a file, through a buffer that is
// written out at least once a second, so that a crash loses at most a
// second of rows. A file only ever holds whole rows: a write that fails
// part-way (a full disk) is cut back to the last row that reached it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace cli {

class COutput {
public:
    // Rows are counted per board, 0 .. nBoards-1.
    explicit COutput(std::size_t nBoards) : m_vRowsWritten(nBoards, 0) {}
    ~COutput();
    COutput(const COutput&) = delete;
    COutput& operator=(const COutput&) = delete;

    bool OpenStdout();
    // Created anew, or with bOverwrite an existing regular file emptied;
    // never a FIFO, folder or device. False with Error() saying why.
    bool OpenFile(const std::string& strPath, bool bOverwrite);
    const std::string& Name() const { return m_strName; }

    // Text that belongs to no board (a header), whole.
    void AppendText(const std::string& s);
    // A row is appended to Buffer() and then ended with its board.
    std::string& Buffer() { return m_strBuffer; }
    void EndRow(std::size_t nBoard) { m_vRowEnds.push_back({m_strBuffer.size(), nBoard}); }
    // Writes the buffer when a second has passed since the last write, or
    // when it holds much. False once a write failed.
    bool FlushIfDue(std::chrono::steady_clock::time_point now);
    bool Flush();
    bool Close();   // flushes; a file is closed
    bool Failed() const { return m_nErrno != 0; }
    bool BrokenPipe() const;
    std::string Error() const;

    uint64_t BytesWritten() const { return m_ullWritten; }
    std::size_t BytesPending() const { return m_strBuffer.size(); }
    uint64_t RowsWritten(std::size_t nBoard) const { return m_vRowsWritten[nBoard]; }

private:
    static constexpr std::size_t NO_BOARD = ~std::size_t(0);
    struct SRowEnd {
        std::size_t nEnd;     // offset in the buffer just after the row
        std::size_t nBoard;
    };

    int m_hFile = -1;
    bool m_bOwnsFile = false;
    std::string m_strName;
    std::string m_strBuffer;
    std::vector<SRowEnd> m_vRowEnds;
    std::vector<uint64_t> m_vRowsWritten;
    uint64_t m_ullWritten = 0;   // bytes of whole rows in the file
    std::chrono::steady_clock::time_point m_tLastFlush = std::chrono::steady_clock::now();
    int m_nErrno = 0;
    std::string m_strOpenError;   // why the file could not be opened
};

}  // namespace cli
