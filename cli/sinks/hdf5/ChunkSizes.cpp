/*
 * Turns a scan rate into rows per chunk: 1000 scans/s over 8 columns gives 650 rows, under that
 * width's cap of 16384.
 */
#include "ChunkSizes.h"

#include <algorithm>
#include <cmath>

namespace cli {

uint64_t ChunkRows(double fScansPerSecond, std::size_t nColumns)
{
    const uint64_t nMax =
        std::max<uint64_t>(MIN_CHUNK_ROWS, MAX_CHUNK_BYTES / (sizeof(double) * std::max<std::size_t>(nColumns, 1)));
    const double f = std::ceil(fScansPerSecond * CHUNK_SECONDS);
    // Negated, so a NaN rate takes the minimum too.
    if (!(f > static_cast<double>(MIN_CHUNK_ROWS))) return MIN_CHUNK_ROWS;
    return f >= static_cast<double>(nMax) ? nMax : static_cast<uint64_t>(f);
}

}  // namespace cli
