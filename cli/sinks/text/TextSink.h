// CSV or TSV rows into standard output or files ('{addr}': one per board),
// each file created when its first board begins, rotated by time or size:
// the next file is opened by the first row it holds, never at the end.
// Each row's time is the board's clock, as in the HDF5 recording.
#pragma once

#include "Output.h"
#include "Rotation.h"
#include "sinks/BoardClockRows.h"
#include "sinks/RowSink.h"

#include <deque>
#include <memory>

namespace cli {

class CTextSink : public IRowSink {
public:
    // strPattern empty: standard output. vBoards: the boards' labels.
    CTextSink(EFormat eFormat, const std::string& strPattern, const SRotation& rot,
              const std::vector<std::string>& vBoards, const std::vector<std::string>& vColumns, bool bGapColumn,
              bool bOverwrite);

    bool WantsFirmware(bool) const override { return false; }   // a row holds no settings
    void BoardBegun(std::size_t nBoard, const SBoardMeta& meta) override;
    void Row(std::size_t nBoard, const SRow& row) override;
    void BoardStopping(std::size_t nBoard) override;
    void LinkLost(std::size_t nBoard) override;
    void LinkResumed(std::size_t nBoard, WallTime, WallTime) override;
    void BoardResumed(std::size_t nBoard, const SBoardMeta& meta) override;
    void BoardEnded(std::size_t nBoard, const SLinkCounters&) override;
    bool Service(std::chrono::steady_clock::time_point now, const std::vector<SLinkCounters>& vCounters) override;
    bool Close(const std::vector<SLinkCounters>& vCounters) override;
    std::string Error() const override { return m_strError; }
    bool Quiet() const override { return m_bQuiet; }
    uint64_t RowsWritten(std::size_t nBoard) const override;
    std::vector<std::string> Files(std::size_t nBoard) const override;

private:
    struct SStream {
        std::string strPattern;   // with {seq} where it rotates
        bool bStdout = false;
        std::unique_ptr<COutput> pOut;
        unsigned nSeq = 0;
        std::chrono::steady_clock::time_point tOpened{};
        bool bRotateDue = false;            // its time is up: the next row opens the next file
        std::deque<std::string> vKept;      // for --keep, oldest first
        std::vector<std::string> vFiles;    // every file it wrote
        std::vector<uint64_t> vRowsBefore;  // per board, in the files before this one
    };
    void Write(std::size_t nBoard, const SRow& row);
    void WriteWaiting();
    bool Open(SStream& s);
    bool Rotate(SStream& s);
    bool Check(SStream& s, bool bOk);
    bool AllStopping(const SStream& s) const;

    EFormat m_eFormat;
    SRotation m_Rot;
    std::size_t m_nBoards;
    std::string m_strHeader;
    std::vector<SStream> m_vStreams;
    std::vector<std::size_t> m_vStreamOf;   // per board
    std::vector<bool> m_vStopping;          // per board
    CBoardClockRows m_Clock;
    std::string m_strError;
    bool m_bOverwrite;
    bool m_bFailed = false, m_bQuiet = false;
};

}  // namespace cli
