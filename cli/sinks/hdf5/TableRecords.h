// The rows of a group's tables (gaps, segments, arrivals) as they are in
// memory and in the file, and their compound types.
#pragma once

#include "Hdf5Handle.h"

#include <cstdint>

namespace cli {

struct SGapRecord {
    uint64_t ullRow;
    int64_t llLost, llResumed;
};
struct SSegmentRecord {
    uint64_t ullRow, ullScan;
    int64_t llStart;
    double fPeriod;
};
struct SArrivalRecord {
    uint64_t ullRow;
    int64_t llTime;
};

struct STableTypes {
    CTypeHandle hGap, hSegment, hArrival;
};

// The tables' types in the file's little-endian form.
STableTypes MakeTableTypes();

}  // namespace cli
