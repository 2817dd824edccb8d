// How a recording's datasets are cut into chunks.
//
// A chunk is the unit the filters compress, written once when its rows
// are all there: a partly filled chunk written at a flush is written again
// when full, and in the single-writer mode the space of its first copy is
// not used again. Rows wait in memory until their chunk is full or until
// they are FLUSH_AGE old (see RecordingFiles.h), so a chunk holds a little less
// than that age of rows plus the scan loop's hand-off: then at a steady
// rate every chunk is written once, and a file is flushed once a chunk.
// Longer chunks would compress a little better and cost less per row, but
// would be flushed part-filled.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cli {

constexpr double CHUNK_SECONDS = 0.65;
constexpr uint64_t MIN_CHUNK_ROWS = 16, MAX_CHUNK_BYTES = 1 << 20;
// The time and scan of a row follow from its segment: their chunks are
// written ahead, once, with the rows they will hold (beyond the datasets'
// extent no reader sees them), and again only when a segment begins inside
// one. Long chunks of a steady progression compress to next to nothing.
constexpr uint64_t AXIS_CHUNK_ROWS = 65536;
// Written once a minute or so: level 6 halves their bytes (0.10 a row
// instead of 0.19 for the time) for 1.2 ms instead of 0.6 ms a chunk.
constexpr int AXIS_DEFLATE_LEVEL = 6;
// A delivery every few milliseconds at most: a chunk of arrivals fills in
// a fraction of the flush age in the fast modes.
constexpr uint64_t ARRIVAL_CHUNK_ROWS = 64;

// The rows of a chunk of the volts, digital inputs and flags at a scan
// rate: CHUNK_SECONDS of rows, within MIN_CHUNK_ROWS and MAX_CHUNK_BYTES of
// float64 volts.
uint64_t ChunkRows(double fScansPerSecond, std::size_t nColumns);

}  // namespace cli
