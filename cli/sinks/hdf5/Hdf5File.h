// One HDF5 recording file, used from the writer thread only: a group per
// board with datasets that grow by whole chunks, written in the library's
// single-writer/multiple-reader mode so that readers can follow, and
// finished with the boards' counters as attributes. The volts are kept as
// the board's counts with their scale where they are whole counts, the
// time as segments of the board's clock; dimension scales and the netCDF
// attributes (long_name, units, scale_factor) let netCDF tools read it.
#pragma once

#include "FileInUse.h"
#include "GroupEnd.h"
#include "RecordingGroup.h"
#include "RowBlock.h"
#include "TableRecords.h"
#include "sinks/RowSink.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace cli {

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
    using SGroup = SRecordingGroup;
    std::string Failed(const std::string& strWhat) const;
    bool CreateGroups(unsigned nSeq, const std::vector<const SBoardMeta*>& vBoards, int nDeflate,
                      std::string& strError);
    bool OpenDatasets(SGroup& g);
    bool WriteChunk(SGroup& g, std::size_t nRows);
    bool Unpack(SGroup& g);
    // The file under the path is still the one made; the reason when not.
    bool StillUnderItsName(std::string& strError) const;
    // What the file holds open, then the file; false when the library
    // failed to close one.
    bool CloseObjects();

    std::string m_strPath;
    // The file before what is open in it, so that it closes after them.
    CFileHandle m_hFile;
    STableTypes m_Types;
    std::vector<SGroup> m_vGroups;
    int m_nDeflate = 0;
    // Why a step failed, where the step knows it better than the library's
    // error stack (the file replaced before the counts turn into volts):
    // what Failed tells from then on.
    std::string m_strReason;
    // The file made, so that it is opened again only while it stands under its name.
    uint64_t m_ullDevice = 0, m_ullInode = 0;
};

}  // namespace cli
