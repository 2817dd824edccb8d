// The HDF5 files of a run on the writer thread's side: which boards each
// file holds ('{addr}': one per board, otherwise one for all), the file
// created once each of its boards began or ended, the rows added to it,
// flushed once its oldest row not yet flushed is FLUSH_AGE old, the file
// rotated by time or size, and the oldest files beyond --keep deleted.
// What the scan loop must learn (files, rows flushed, a failure) goes to
// it through IRecordingReport.
#pragma once

#include "Hdf5File.h"
#include "Rotation.h"
#include "sinks/RowSink.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace cli {

// A file is flushed once a row waits that long (the writer looks every
// WRITER_WAIT at most): rows reach the disk under a second after they came.
// Each flush costs the library's metadata work and a dozen writes per file
// whatever it holds, so the age is as long as that promise allows.
constexpr double FLUSH_AGE = 0.85;
constexpr std::chrono::milliseconds WRITER_WAIT{100};

// What the scan loop hands the writer: a board's settings when it began,
// its rows, and its end with its counters.
enum class EWriterItem { Begin, Rows, End };
struct SWriterItem {
    EWriterItem eKind = EWriterItem::Rows;
    std::size_t nBoard = 0;
    std::unique_ptr<SBoardMeta> pMeta;
    std::unique_ptr<SRowBlock> pBlock;
    SLinkCounters counters;
};

// The scan loop's side of the writer's files, called from the writer thread.
class IRecordingReport {
public:
    virtual ~IRecordingReport() = default;
    // The first failure's reason; nothing more is written after it.
    virtual void WriterFailed(const std::string& strError) = 0;
    virtual void FileStarted(const std::vector<std::size_t>& vBoards, const std::string& strPath) = 0;
    virtual void FileWithoutCounters(const std::vector<std::size_t>& vBoards, const SFileNote& note) = 0;
    // Rows of the board that flushes made safe, over all its files.
    virtual void RowsFlushed(std::size_t nBoard, uint64_t ullRows) = 0;
    // Whether the run asked the board to stop.
    virtual bool Stopping(std::size_t nBoard) const = 0;
    // A block written, back for the scan loop to fill again.
    virtual void Recycle(std::unique_ptr<SRowBlock> p) = 0;
};

class CRecordingFiles {
public:
    CRecordingFiles(const std::string& strPattern, const SRotation& rot, const std::vector<std::string>& vBoards,
                    bool bOverwrite, int nDeflate, IRecordingReport& report);

    // One item of the hand-over, in the order the scan loop made them.
    void Process(SWriterItem& item);
    // Flushes the files whose rows waited long enough, rotates by size and
    // opens a file anew now and then.
    void FlushDue();
    // The run is over: what came of boards still connecting is kept, and
    // every file is closed with its boards' counters.
    void Finish();
    bool Failed() const { return m_bFailed; }

private:
    using Clock = std::chrono::steady_clock;
    using EItem = EWriterItem;
    using SItem = SWriterItem;
    // A file and the boards it holds.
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
        uint64_t ullRowsWritten = 0;    // rows flushed, this file's too
    };

    void TryCreate(SFile& f);
    bool Create(SFile& f);
    bool WriteRows(SFile& f, SItem& item);
    bool CloseFile(SFile& f);
    bool FlushFile(SFile& f, double fTailAge);
    void Fail(const std::string& strError);
    void NoteNoCounters(const SFile& f, const std::string& strPath, const std::string& strWhy);
    std::vector<std::size_t> BoardsIn(const SFile& f) const;

    SRotation m_Rot;
    bool m_bOverwrite;
    int m_nDeflate;
    IRecordingReport& m_Report;
    bool m_bFailed = false;
    std::vector<SFile> m_vFiles;
    std::vector<std::size_t> m_vFileOf;   // per board
    std::vector<SBoardState> m_vStates;
};

}  // namespace cli
