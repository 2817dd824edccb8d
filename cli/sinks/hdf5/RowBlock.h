// Rows of one board on their way from the scan loop to a recording file:
// the columns of the datasets, and the gaps, time-axis marks and arrivals
// that go with them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cli {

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
    // Empty, its vectors' room kept for the next rows.
    void Clear()
    {
        vVolts.clear();
        vDigital.clear();
        vFlags.clear();
        vScan.clear();
        vGaps.clear();
        vSegments.clear();
        vArrivals.clear();
    }
};

}  // namespace cli
