// A group's time axis as the rows go into the file: its segments, the
// chunks of time and scan written ahead with the rows they will hold, and
// the arrivals of the deliveries, by whole chunks as the rows.
#pragma once

#include "RecordingGroup.h"

#include <cstdint>

namespace cli {

// Grows the rows' datasets to ullRows rows, the time and scan chunks those
// rows reach written ahead.
bool Extend(SRecordingGroup& g, uint64_t ullRows, int nDeflate);

// The time and scan of every row of axis chunk ullChunk, by the segments
// known: rows past the last one's known rows as that segment would go on.
bool WriteAxisChunk(SRecordingGroup& g, uint64_t ullChunk, int nDeflate);

// The arrivals of the chunk being filled into the file, the dataset grown
// to hold them.
bool WriteArrivals(SRecordingGroup& g, int nDeflate);

// The block's segments from file row ullBefore on; the file's first rows
// always begin one, continuing the board's segment of the file before.
bool AddSegments(SRecordingGroup& g, const SRowBlock& b, uint64_t ullBefore, hid_t hSegmentType);

}  // namespace cli
