// The row sinks of one scan run: the files given are checked before any
// board starts, then made in the order given (the files, then the broker),
// and the board's course is handed to each of them.
#pragma once

#include "ScanLayout.h"
#include "run/ScanOptions.h"
#include "sinks/RowSink.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace cli {

class CRunSinks {
public:
    struct SSink {
        std::unique_ptr<IRowSink> p;
        bool bFile = false;     // its rows written are counted
        bool bFailed = false;   // said so once
    };

    CRunSinks(const SScanOptions& opt, const SScanLayout& layout) : m_Opt(opt), m_Layout(layout) {}

    // Every file the run would write or read can be used, and no two of
    // them are one file; false with the reason.
    bool CheckFiles(const std::vector<std::string>& vBoards, std::string& strError) const;
    bool MakeSinks(const std::vector<std::string>& vBoards);
    bool StartSinks(std::string& strError);

    bool Files() const { return m_bFiles; }
    std::vector<SSink>& All() { return m_vSinks; }
    const std::vector<SSink>& All() const { return m_vSinks; }

    // The course of a board, to every sink.
    bool WantsFirmware(bool bResumption) const;
    void BoardBegun(std::size_t nBoard, const SBoardMeta& meta);
    void Row(std::size_t nBoard, const SRow& row);
    void BoardStopping(std::size_t nBoard);
    void LinkLost(std::size_t nBoard);
    void LinkResumed(std::size_t nBoard, WallTime tLost, WallTime tResumed);
    void BoardResumed(std::size_t nBoard, const SBoardMeta& meta);
    void BoardEnded(std::size_t nBoard, const SLinkCounters& counters);
    // The fewest of the board's rows that any file sink wrote (0 without files).
    uint64_t RowsWritten(std::size_t nBoard) const;
    // The sinks' notes to the board's status line.
    std::string StatusNotes(std::size_t nBoard) const;

private:
    const SScanOptions& m_Opt;
    const SScanLayout& m_Layout;
    std::vector<SSink> m_vSinks;
    bool m_bFiles = false;
};

}  // namespace cli
