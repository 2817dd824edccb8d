// Rows into HDF5 files ('{addr}': one per board, otherwise one for all),
// written by a thread of its own: the scan loop only copies each row into
// its board's block, with the marks of its time axis, and hands the blocks
// over a few times a second. The writer hands them on to the run's files
// (CRecordingFiles), which add the rows by whole chunks and flush a file
// once its oldest row not yet flushed is 0.85 s old (so a crash loses at
// most a second).
#pragma once

#include "RecordingFiles.h"
#include "Rotation.h"
#include "TimeAxis.h"
#include "sinks/RowSink.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace cli {

// The deflate level of the recordings' byte planes that are searched for
// matches (see PlaneStrategy.h and bench/recording_bench.cpp): the noise
// planes that made level 1 the faster choice are stored as they are, and
// on the rest 6 takes about the time of 1 (0.20 against 0.19 us a row in
// the bench's file table) for 1 to 2 % fewer bytes.
constexpr int HDF5_DEFLATE_LEVEL = 6;

class CHdf5Sink : public IRowSink, private IRecordingReport {
public:
    CHdf5Sink(const std::string& strPattern, const SRotation& rot, const std::vector<std::string>& vBoards,
              std::size_t nColumns, bool bOverwrite, int nDeflate = HDF5_DEFLATE_LEVEL);
    ~CHdf5Sink() override;

    void BoardBegun(std::size_t nBoard, const SBoardMeta& meta) override;
    void Row(std::size_t nBoard, const SRow& row) override;
    void BoardStopping(std::size_t nBoard) override { m_vStopping[nBoard] = true; }
    void LinkResumed(std::size_t nBoard, WallTime tLost, WallTime tResumed) override;
    void BoardResumed(std::size_t nBoard, const SBoardMeta& meta) override;
    void BoardEnded(std::size_t nBoard, const SLinkCounters& counters) override;
    bool Service(std::chrono::steady_clock::time_point now, const std::vector<SLinkCounters>& vCounters) override;
    bool Close(const std::vector<SLinkCounters>& vCounters) override;
    std::string Error() const override;
    uint64_t RowsWritten(std::size_t nBoard) const override { return m_vRowsWritten[nBoard].load(); }
    std::vector<std::string> Files(std::size_t nBoard) const override;
    std::vector<SFileNote> FilesWithoutCounters(std::size_t nBoard) const override;
    // The writer has taken what was handed over but a few blocks a board.
    bool KeepingUp() const override;

private:
    using EItem = EWriterItem;
    using SItem = SWriterItem;

    // The board's time axis as the scan loop follows its rows, and where
    // its segment stands in the block being filled.
    struct SAxis {
        CTimeAxis axis;
        std::size_t nMark = 0;      // the segment's mark in the block being filled
    };
    // The waiting segment's start became known: into its mark.
    void MarkStart(std::size_t nBoard);
    void HandOff(std::size_t nBoard, EItem eKind, const SLinkCounters* pCounters);
    std::unique_ptr<SRowBlock> NewBlock();
    void WriterLoop();
    // What the run's files report, from the writer thread.
    void WriterFailed(const std::string& strError) override;
    void FileStarted(const std::vector<std::size_t>& vBoards, const std::string& strPath) override;
    void FileWithoutCounters(const std::vector<std::size_t>& vBoards, const SFileNote& note) override;
    void RowsFlushed(std::size_t nBoard, uint64_t ullRows) override;
    bool Stopping(std::size_t nBoard) const override;
    void Recycle(std::unique_ptr<SRowBlock> p) override;

    // Scan-loop side.
    std::size_t m_nColumns;
    std::vector<std::unique_ptr<SRowBlock>> m_vBlocks;   // per board, being filled
    std::vector<SAxis> m_vAxes;                          // per board
    std::chrono::steady_clock::time_point m_tLastHandOff = std::chrono::steady_clock::now();

    // Shared, under m_Mutex.
    mutable std::mutex m_Mutex;
    std::condition_variable m_Cond;
    std::vector<SItem> m_vQueue;
    std::vector<std::unique_ptr<SRowBlock>> m_vFree;
    bool m_bStop = false;
    std::string m_strError;
    std::vector<std::vector<std::string>> m_vFilesOf;   // per board
    std::vector<std::vector<SFileNote>> m_vNoCountersOf;   // per board
    std::atomic<bool> m_bFailed{false};
    std::unique_ptr<std::atomic<uint64_t>[]> m_vRowsWritten;
    std::unique_ptr<std::atomic<bool>[]> m_vStopping;   // per board, asked to stop

    // Writer side.
    CRecordingFiles m_Files;
    std::thread m_Thread;
};

}  // namespace cli
