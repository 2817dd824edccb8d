// One HDF5 recording file, used from the writer thread only: a group per
// board with datasets that grow by whole chunks, written in the library's
// single-writer/multiple-reader mode so that readers can follow, and
// finished with the boards' counters as attributes. The volts are kept as
// the board's counts with their scale where they are whole counts, the
// time as segments of the board's clock; dimension scales and the netCDF
// attributes (long_name, units, scale_factor) let netCDF tools read it.
#pragma once

#include "sinks/RowSink.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace cli {

// Rows of one board on their way to the file.
struct SRowBlock {
    std::size_t nBoard = 0;
    std::vector<double> vVolts;   // row after row, the scan's columns each
    std::vector<uint8_t> vDigital, vFlags;
    std::vector<uint64_t> vScan;
    struct SGap {
        uint64_t ullRow;          // the first row after the gap, within the block
        int64_t llLost, llResumed;
    };
    std::vector<SGap> vGaps;
    // Where the time axis stands: at the block's first row always (bNew
    // false when a segment of earlier blocks goes on there), and at each row
    // that begins a segment.
    struct SSegmentMark {
        uint64_t ullRow;          // within the block
        uint64_t ullScan;         // that row's scan
        int64_t llTime;           // that row's time, ns since the Unix epoch
        double fPeriod;           // ns from row to row
        bool bNew;
    };
    std::vector<SSegmentMark> vSegments;
    struct SArrival {
        uint64_t ullRow;          // a delivery's first row, within the block
        int64_t llTime;           // when it reached this machine, ns since the Unix epoch
    };
    std::vector<SArrival> vArrivals;
    std::size_t Rows() const { return vScan.size(); }
    void Clear();
};

struct SGroupEnd {
    SLinkCounters counters;
    WallTime tEnd{};
};

class CHdf5File {
public:
    CHdf5File() = default;
    ~CHdf5File();
    CHdf5File(const CHdf5File&) = delete;
    CHdf5File& operator=(const CHdf5File&) = delete;

    // Creates the file with a group per board (in the order given) and
    // starts the single-writer mode; false with the reason. An existing
    // file is replaced only with bOverwrite; a FIFO, folder or device under
    // the name, or a file another program holds, never.
    bool Create(const std::string& strPath, unsigned nSeq, const std::vector<const SBoardMeta*>& vBoards,
                int nDeflate, std::string& strError, bool bOverwrite = true);
    // Writes each chunk the rows fill; the rows of a chunk not yet full
    // wait in memory for the rest of it, or for a flush that asks for them.
    bool Append(std::size_t nGroup, const SRowBlock& b, std::string& strError);
    // Seconds since the oldest row not flushed yet arrived (0 when none):
    // by the rows' own times, or by when they came in if the clock went back.
    double PendingAge() const;
    // Writes the rows of chunks not yet full that are at least fTailAge
    // seconds old (0: all of them), then makes the file whole on disk.
    bool Flush(double fTailAge, std::string& strError);
    // Closes the file and opens it again to go on writing.
    bool Reopen(std::string& strError);
    uint64_t Size() const;
    // Whether the group's volts are stored as counts with their scale.
    bool Packed(std::size_t nGroup) const { return m_vGroups[nGroup].bCounts; }
    // Rows of the group that the last flush made safe.
    uint64_t FlushedRows(std::size_t nGroup) const { return m_vGroups[nGroup].ullFlushedRows; }
    // Writes every row, stores each group's end into the attributes made
    // for it at the start (in place: a full disk cannot tear the file
    // there), and closes.
    bool Close(const std::vector<SGroupEnd>& vEnds, std::string& strError);
    // After a failed write: the datasets are cut back to the rows of the
    // last flush that succeeded (a full disk leaves rows of the file's fill
    // value beyond them otherwise), then the file is closed.
    void Abandon();
    const std::string& Path() const { return m_strPath; }

private:
    using Steady = std::chrono::steady_clock;
    struct SSegment {
        uint64_t ullRow, ullScan;
        int64_t llStart;
        double fPeriod;
    };
    struct SGroup {
        int64_t hGroup = -1;
        int64_t hVolts = -1, hDigital = -1, hFlags = -1, hScan = -1, hTime = -1, hGaps = -1;
        int64_t hColumn = -1, hSegments = -1, hArrivals = -1;
        std::string strName;
        std::size_t nColumns = 0;
        std::vector<std::string> vColumns;
        bool bCounts = true;          // volts as counts times fStep, else as float64 volts
        double fStep = 0.0;
        uint64_t nChunkRows = 16;
        SRowBlock chunk;              // the rows of the chunk being filled, from its first
        uint64_t ullChunkFirst = 0;   // the row that chunk starts at
        uint64_t ullRows = 0;         // rows in the file (the datasets' extent)
        uint64_t ullGaps = 0;
        uint64_t ullFlushedRows = 0, ullFlushedGaps = 0;
        // The time axis: its segments in this file, and the chunks of time
        // and scan written with the rows they will hold.
        std::vector<SSegment> vSegments;
        uint64_t ullSegmentsInFile = 0, ullFlushedSegments = 0;
        uint64_t ullAxisChunksDone = 0;
        // Arrivals: those of the chunk being filled wait here, as rows do.
        std::vector<SRowBlock::SArrival> vArrivals;   // rows within the file
        uint64_t ullArrivalChunkFirst = 0, ullArrivals = 0, ullFlushedArrivals = 0;
        // The oldest row not flushed and the oldest not in the file: when
        // each came in, and its delivery's arrival.
        Steady::time_point tPending{}, tUnwritten{};
        int64_t llPendingTime = 0, llUnwrittenTime = 0;
    };
    std::string Failed(const std::string& strWhat) const;
    bool CreateGroups(unsigned nSeq, const std::vector<const SBoardMeta*>& vBoards, int nDeflate,
                      std::string& strError);
    bool OpenDatasets(SGroup& g);
    bool WriteChunk(SGroup& g, std::size_t nRows);
    bool WriteAxisChunk(SGroup& g, uint64_t ullChunk);
    bool WriteArrivals(SGroup& g);
    bool Extend(SGroup& g, uint64_t ullRows);
    bool AddSegments(SGroup& g, const SRowBlock& b, uint64_t ullBefore);
    bool Unpack(SGroup& g);
    void CloseHandles();
    void MakeTypes();

    std::string m_strPath;
    int64_t m_hFile = -1;
    int64_t m_hGapType = -1, m_hSegmentType = -1, m_hArrivalType = -1;
    std::vector<SGroup> m_vGroups;
    int m_nDeflate = 0;
    // The file made, so that it is opened again only while it stands under its name.
    uint64_t m_ullDevice = 0, m_ullInode = 0;
};

// An HDF5 file that another writer still holds is never replaced: false
// with the reason when the file at strPath is marked open for writing.
bool CheckNotInUse(const std::string& strPath, std::string& strError);

// The group name of a board: "host:port".
std::string GroupName(const SBoardMeta& meta);

}  // namespace cli
