// The rules of extended scans that are arithmetic on a slot's settings: the
// inputs a selection scans and in which order its values arrive, the tick
// rules of the selection sheet, the packing of the value sheet's columns,
// and the sub-channel-0 offset correction.
#pragma once

#include "model/BoardSettings.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace demo {

constexpr int EX_MAX_VALUES_PER_SCAN = 2 * NUM_SUB_CHANS + 2; // AD0 and AD1 sub-channels, AD6, AD7
constexpr uint32_t EX_MAX_SCANS_PER_READ = 10;                // scans read per slot and tick

// One value of an extended scan: the analog input (0, 1, 6 or 7) and, for
// AD0 and AD1, the multiplexer's sub-channel.
struct ExtColumn {
    int Input = 0;
    int Sub = 0;
    bool operator==(const ExtColumn &) const = default;
};

// The values of one scan in the order the driver delivers them: AD0
// sub-channels ExAD0Start..ExAD0End, AD1 likewise, AD6, AD7. A range whose
// start is negative is not scanned.
std::vector<ExtColumn> ExtendedColumns(const BoardSettings &s);

// The inputs the start counts: the length of each selected range plus AD6
// and AD7 (each 0 or 1); 0 means nothing is selected.
int32_t ExtendedChannelCount(const BoardSettings &s);

// AD0 values in one scan; 0 when AD0 is not selected (or its range ends
// beyond the multiplexer's last sub-channel).
int32_t ExtendedAD0Count(const BoardSettings &s);

// A selected range must lie within sub-channels 0..15 and not run
// backwards; the settings file can hold anything. The message says which
// range is unusable, or nothing when both are fine.
std::optional<std::string> ExtendedRangeError(const BoardSettings &s);

// The channel the main window selects at an extended start when the
// operator's choice does not name one: the first AD0 sub-channel, else the
// first AD1 sub-channel (16 + n), else channel 6 (96), else channel 7 (112).
uint8_t DefaultExtendedSelChan(const BoardSettings &s);

// A sub-channel's box of the selection sheet was ticked or unticked: ticking
// extends the range to it (or starts one), unticking the first sub-channel
// drops the range, unticking another ends the range before it.
void TickSubChannel(int32_t &start, int32_t &end, int n, bool bTicked);

// The value sheet packs the visible columns to the left in the order AD0,
// AD1, 6, 7: the place (0..3) of each, or -1 when hidden.
struct ExtColumnPlaces {
    int AD0 = -1, AD1 = -1, AD6 = -1, AD7 = -1;
    int Count = 0; // visible columns
};
ExtColumnPlaces PackExtendedColumns(bool bAD0, bool bAD1, bool bAD6, bool bAD7);

// Every sub-channel's extremes back to their start (lowest 100, highest -100).
void ResetSubChannelExtremes(BoardSettings &s);

// The calibration with sub-channel 0 as offset: in each of the ExScanCount
// scans held, sub-channels 1.. of AD0 (when its range starts at 0) become
// differences to sub-channel 0, which keeps its value, and feed the
// sub-channel extremes; AD1 the same, its values from ExAD0Count on.
void ApplyOffsetChannel(BoardSettings &s);

} // namespace demo
