// One HDF5 recording file, used from the writer thread only: a group per
// board with datasets that grow by blocks of rows, written in the
// library's single-writer/multiple-reader mode so that readers can follow,
// and finished with the boards' counters as attributes.
#pragma once

#include "RowSink.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

// Flag bits of a row in the "flags" dataset.
constexpr uint8_t FLAG_CHKSUM = 1, FLAG_OVERFLOW = 2, FLAG_AD_FAULT = 4;

// Rows of one board on their way to the file.
struct SRowBlock {
    std::size_t nBoard = 0;
    std::vector<double> vVolts;   // row after row, the scan's columns each
    std::vector<uint8_t> vDigital, vFlags;
    std::vector<uint64_t> vScan;
    std::vector<int64_t> vTime;   // nanoseconds since the Unix epoch
    struct SGap {
        uint64_t ullRow;          // the first row after the gap, within the block
        int64_t llLost, llResumed;
    };
    std::vector<SGap> vGaps;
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
    // starts the single-writer mode; false with the reason.
    bool Create(const std::string& strPath, unsigned nSeq, const std::vector<const SBoardMeta*>& vBoards,
                int nDeflate, std::string& strError);
    bool Append(std::size_t nGroup, const SRowBlock& b, std::string& strError);
    bool Flush(std::string& strError);
    // Closes the file and opens it again to go on writing.
    bool Reopen(std::string& strError);
    uint64_t Size() const;
    uint64_t Rows(std::size_t nGroup) const { return m_vGroups[nGroup].ullRows; }
    // Closes, then opens the file once more to store each group's end.
    bool Close(const std::vector<SGroupEnd>& vEnds, std::string& strError);
    // After a failed write: the datasets are cut back to the rows of the
    // last flush that succeeded (a full disk leaves rows of the file's fill
    // value beyond them otherwise), then the file is closed.
    void Abandon();
    const std::string& Path() const { return m_strPath; }

private:
    struct SGroup {
        int64_t hGroup = -1;
        int64_t hVolts = -1, hDigital = -1, hFlags = -1, hScan = -1, hTime = -1, hGaps = -1;
        std::string strName;
        std::size_t nColumns = 0;
        uint64_t nChunkRows = 16;
        uint64_t ullRows = 0, ullGaps = 0;
        uint64_t ullFlushedRows = 0, ullFlushedGaps = 0;
    };
    std::string Failed(const std::string& strWhat) const;
    bool CreateGroups(unsigned nSeq, const std::vector<const SBoardMeta*>& vBoards, int nDeflate,
                      std::string& strError);
    void CloseHandles();
    void MakeGapType();

    std::string m_strPath;
    int64_t m_hFile = -1;
    int64_t m_hGapType = -1;
    std::vector<SGroup> m_vGroups;
};

// The group name of a board: "host:port".
std::string GroupName(const SBoardMeta& meta);

}  // namespace cli
