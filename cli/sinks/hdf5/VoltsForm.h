// The two forms of a group's volts: the board's counts with their step as
// scale_factor where every value is a whole count (a third of the bytes),
// or float64 volts; and the change from the first to the second when a
// value that is no whole count comes.
#pragma once

#include "Hdf5Handle.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cli {

// The volts dataset's attributes for its form.
bool VoltsAttributes(hid_t hVolts, bool bCounts, double fStep, const std::vector<std::string>& vColumns);

// Replaces the counts of the group strGroup in the file, open as a plain
// one (the single-writer mode creates no dataset), by float64 volts of the
// same ullRows rows: the dataset made anew with its chunks and filters,
// its dimension scales and attributes, the group's volts_form "volts".
// The counts stay the group's volts until the float64 dataset is whole on
// the disk: whatever fails, the group holds one complete volts dataset.
bool VoltsToFloat64(hid_t hFile, const std::string& strGroup, uint64_t ullRows, std::size_t nColumns, double fStep,
                    const std::vector<std::string>& vColumns, int nDeflate, uint64_t nChunkRows);

}  // namespace cli
