// Rows into HDF5 files ('{addr}': one per board, otherwise one for all),
// written by a thread of its own: the scan loop only copies each row into
// its board's block and hands the blocks over a few times a second. The
// writer adds the rows to the file by whole chunks and flushes a file once
// its oldest row not yet flushed is 0.85 s old (so a crash loses at most a
// second), rotates by time or size, and deletes the oldest files beyond
// --keep.
#pragma once

#include "Hdf5File.h"
#include "Rotation.h"
#include "sinks/RowSink.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace cli {

// The deflate level of the recordings (see bench/recording_bench.cpp).
constexpr int HDF5_DEFLATE_LEVEL = 1;

class CHdf5Sink : public IRowSink {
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
    enum class EItem { Begin, Rows, End };
    struct SItem {
        EItem eKind = EItem::Rows;
        std::size_t nBoard = 0;
        std::unique_ptr<SBoardMeta> pMeta;
        std::unique_ptr<SRowBlock> pBlock;
        SLinkCounters counters;
    };
    // Writer thread state: a file and the boards it holds.
    struct SFile {
        std::string strPattern;
        std::vector<std::size_t> vBoards;
        std::vector<std::size_t> vGroupOf;   // per board of the run: its group, or npos
        std::unique_ptr<CHdf5File> pFile;
        bool bDone = false;                  // every board ended, closed
        unsigned nSeq = 0;
        std::chrono::steady_clock::time_point tOpened{}, tReopened{};
        bool bRotateDue = false;
        std::deque<SItem> vPending;          // rows that came before the file could be created
        std::deque<std::string> vKept;
        std::vector<std::string> vFiles;
    };
    struct SBoardState {
        std::unique_ptr<SBoardMeta> pMeta;
        bool bEnded = false;
        SLinkCounters counters;
        WallTime tEnd{};
        uint64_t ullEarlierFiles = 0;   // rows flushed to the files before this one
    };

    // The board's time axis as the scan loop follows its rows.
    struct SAxis {
        bool bAny = false;          // a row came
        bool bNewSegment = true;    // the next row begins a segment
        bool bPending = false;      // the segment's start waits for its first delivery's end
        bool bFloor = false;        // a segment came before: the start is not before llFloor
        double fPeriod = 0.0;       // of the segment, ns
        double fPeriodNext = 0.0;   // of the next segment, ns
        uint64_t ullFirstScan = 0, ullNextScan = 0, ullPendingRows = 0;
        int64_t llStart = 0, llArrival = 0, llFloor = 0;
        std::size_t nMark = 0;      // the segment's mark in the block being filled
    };
    void SegmentStarted(std::size_t nBoard);
    void HandOff(std::size_t nBoard, EItem eKind, const SLinkCounters* pCounters);
    std::unique_ptr<SRowBlock> NewBlock();
    void WriterLoop();
    void Process(SItem& item);
    void TryCreate(SFile& f);
    bool Create(SFile& f);
    bool WriteRows(SFile& f, SItem& item);
    bool CloseFile(SFile& f);
    bool FlushFile(SFile& f, double fTailAge);
    void FlushDue();
    void Fail(const std::string& strError);
    void NoteNoCounters(const SFile& f, const std::string& strPath, const std::string& strWhy);
    void Recycle(std::unique_ptr<SRowBlock> p);

    // Scan-loop side.
    SRotation m_Rot;
    std::size_t m_nColumns;
    int m_nDeflate;
    bool m_bOverwrite;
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
    std::vector<SFile> m_vFiles;
    std::vector<std::size_t> m_vFileOf;   // per board
    std::vector<SBoardState> m_vStates;
    std::thread m_Thread;
};

}  // namespace cli
