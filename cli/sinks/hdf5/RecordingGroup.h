// One board's group of an open recording file, as the writer thread holds
// it: the library's objects open on it, the rows of the chunk being
// filled, and how far its rows, gaps, time axis and arrivals have gone
// into the file and been flushed there.
#pragma once

#include "Hdf5Handle.h"
#include "RowBlock.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace cli {

// A segment of the time axis, its first row within the file.
struct SSegment {
    uint64_t ullRow, ullScan;
    int64_t llStart;
    double fPeriod;
};

struct SRecordingGroup {
    using Steady = std::chrono::steady_clock;
    // The group first, so that its datasets close before it.
    CGroupHandle hGroup;
    CDatasetHandle hVolts, hDigital, hFlags, hScan, hTime, hGaps;
    CDatasetHandle hColumn, hSegments, hArrivals;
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

    // The group's datasets, then the group; false when the library failed
    // to close one.
    bool CloseObjects()
    {
        bool bOk = true;
        for (CDatasetHandle* p :
             {&hVolts, &hDigital, &hFlags, &hScan, &hTime, &hGaps, &hColumn, &hSegments, &hArrivals})
            bOk = p->Close() && bOk;
        return hGroup.Close() && bOk;
    }
};

}  // namespace cli
