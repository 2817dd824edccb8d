/*
 * Builds a board's group in a recording file so that it describes itself before any rows arrive.
 * CreateGroupLayout copies the columns and the count step into g and decides whether volts are
 * stored as counts or as float64. It then makes the group, its attributes, its datasets, and
 * lastly the dimension scales and the datasets' own attributes. The choice in g.bCounts drives the
 * volts dataset's type, the volts_form attribute and VoltsAttributes alike. The handles stay in g,
 * through which Extend and its companions grow and fill the datasets and WriteEndAttributes fills
 * in the end.
 */
#include "GroupLayout.h"

#include "ChunkSizes.h"
#include "Formats.h"
#include "GroupEnd.h"
#include "Hdf5Attributes.h"
#include "Hdf5Datasets.h"
#include "VoltsForm.h"

#include <hdf5_hl.h>

#include <initializer_list>

namespace cli {

namespace {

// The form "unit since epoch" is what netCDF readers parse to turn the integers into dates, so the
// values WriteAxisChunk computes have to keep to this unit and epoch.
constexpr const char* TIME_UNITS = "nanoseconds since 1970-01-01T00:00:00Z";

// What a reader who never saw this tool needs to read the group's numbers.
constexpr const char* GROUP_DESCRIPTION =
    "One board's scan. rate: the board's conversions per second (points, over all columns); scan_rate: "
    "scans (rows) per second, rate divided by the points of a scan; scan_period: seconds between rows by the "
    "board's clock. start_time: when the board's scan first started in the run (not this file's start); "
    "first_row_time, last_row_time: this file's first and last row. rows_written: rows of the board written "
    "over the whole run up to this file's end, all files of a rotation together; rows_in_file: rows in this "
    "file. points, scans, checksum_errors, overflows, ad_faults, reconnects, seconds_lost, longest_gap_s: the "
    "run's counters up to this file's end. Times are this machine's local time in ISO 8601.";
constexpr const char* TIME_DESCRIPTION =
    "The scan's time by the board's clock: within a segment (see segments) the rows are one scan period "
    "apart, the segment's first row placed so that the last row of its first delivery falls on that "
    "delivery's arrival at the recording machine. A resumption of a lost link begins a new segment. The "
    "host's arrival times of every delivery are in arrivals.";

// The braced list has every call made, left to right, before the results are looked at here, so
// one failure does not skip the calls after it as && would.
bool IsOk(const std::initializer_list<bool>& v)
{
    bool b = true;
    for (const bool x : v) b = b && x;
    return b;
}

std::string IsoTime(WallTime t) { return IsoLocalTime(t); }

}  // namespace

std::string GroupName(const SBoardMeta& meta) { return meta.strHost + ":" + std::to_string(meta.usPort); }

bool CreateGroupLayout(hid_t hFile, const SBoardMeta& m, const STableTypes& types, int nDeflate,
                       SRecordingGroup& g)
{
    g.nColumns = m.vColumns.size();
    g.vColumns = m.vColumns;
    g.strName = GroupName(m);
    // A single or multi-channel scan averages and subtracts volts, no
    // whole counts; an extended scan does both in counts. Any other
    // value that is no whole count is found as it is written (Unpack).
    g.fStep = m.fVoltsPerCount;
    // An extended scan stays in counts at any averaging. Another kind does so only with nAvg at
    // most 1 and bCal off: with nAvg 4 its volts are stored as float64. A step of 0 also means
    // volts, since counts could not be scaled back by it.
    g.bCounts = g.fStep > 0.0 && (m.eKind == EScanKind::Extended || (m.nAvg <= 1 && !m.bCal));
    // H5Gcreate2 fails on a name that exists, so two boards with the same host and port cannot
    // share a file.
    g.hGroup = CGroupHandle(H5Gcreate2(hFile, g.strName.c_str(), H5P_DEFAULT, GroupCreation().Get(), H5P_DEFAULT));
    if (!g.hGroup.Valid()) return false;
    const hid_t h = g.hGroup.Get();
    // The chain stops at the first attribute that fails. scan_period is the inverse of the scan
    // rate, 0.004 s at 250 scans per second, and 0 when the rate is not positive, which avoids a
    // division by zero.
    bool bOk = AttrString(h, "board", m.strBoard) && AttrString(h, "address", m.strHost) &&
               AttrInt(h, "port", m.usPort) && AttrString(h, "firmware", m.strFirmware) &&
               AttrString(h, "input_range", m.strRange) && AttrInt(h, "input_range_code", m.bRangeCode) &&
               AttrDouble(h, "volts_per_count", m.fVoltsPerCount) &&
               AttrDouble(h, "rate_asked", m.fRateAsked) && AttrDouble(h, "rate", m.fRateAchieved) &&
               AttrDouble(h, "scan_rate", m.fScanRate) &&
               AttrDouble(h, "scan_period", m.fScanRate > 0.0 ? 1.0 / m.fScanRate : 0.0) &&
               AttrInt(h, "averaging", m.nAvg) && AttrString(h, "scan_kind", m.strScanKind) &&
               AttrString(h, "channels", m.strChannels) && AttrStrings(h, "columns", m.vColumns) &&
               AttrInt(h, "mux_inverted", m.bMuxInverted ? 1 : 0) && AttrString(h, "mode", m.strMode) &&
               AttrString(h, "trigger", m.strTrigger) && AttrString(h, "start_time", IsoTime(m.tStart)) &&
               AttrString(h, "units", "V") &&
               AttrString(h, "volts_form", g.bCounts ? "counts" : "volts") &&
               AttrString(h, "flags_bits", "1 checksum error, 2 buffer overflow, 4 A/D fault") &&
               AttrString(h, "digital_bits", "bit n: digital input n, 1 high") &&
               AttrString(h, "description", GROUP_DESCRIPTION);
    // Needed before the close: WriteEndAttributes opens these attributes and does not create them.
    bOk = bOk && CreateEndAttributes(h);
    // One length for volts, digital and flags, so that a chunk of each covers the same rows.
    const uint64_t nChunk = ChunkRows(m.fScanRate, g.nColumns);
    g.nChunkRows = nChunk;
    {
        // The tables' named types stay open no longer than their datasets' creation.
        const CTypeHandle hGapType = CommitType(h, "gap_t", types.hGap.Get());
        const CTypeHandle hSegmentType = CommitType(h, "segment_t", types.hSegment.Get());
        const CTypeHandle hArrivalType = CommitType(h, "arrival_t", types.hArrival.Get());
        // WriteAxisChunk hands over whole chunks of AXIS_CHUNK_ROWS 8-byte values as they lie in
        // memory, and H5Dwrite_chunk converts nothing. The element type, its byte order and the
        // chunk length therefore have to match what is encoded there; the same holds for scan
        // below.
        g.hTime = CreateRows(h, "time", H5T_STD_I64LE, 0, nDeflate, AXIS_CHUNK_ROWS);
        g.hColumn = CreateColumns(h, m.vColumns);
        g.hVolts = CreateRows(h, "volts", g.bCounts ? H5T_STD_I32LE : H5T_IEEE_F64LE, g.nColumns, nDeflate, nChunk);
        g.hDigital = CreateRows(h, "digital", H5T_STD_U8LE, 0, nDeflate, nChunk);
        g.hScan = CreateRows(h, "scan", H5T_STD_U64LE, 0, nDeflate, AXIS_CHUNK_ROWS);
        g.hFlags = CreateRows(h, "flags", H5T_STD_U8LE, 0, nDeflate, nChunk);
        g.hGaps = CreateRows(h, "gaps", hGapType.Get(), 0, 0, MIN_CHUNK_ROWS);
        // AddSegments appends these rows through AppendRows, not as ready-made chunks, so their
        // chunk length is not tied to an encoder's.
        g.hSegments = CreateRows(h, "segments", hSegmentType.Get(), 0, 0, MIN_CHUNK_ROWS);
        // WriteArrivals pads to ARRIVAL_CHUNK_ROWS records and encodes them at its caller's
        // nDeflate, so the chunk length has to agree with it, and either both deflate or neither
        // does.
        g.hArrivals = CreateRows(h, "arrivals", hArrivalType.Get(), 0, nDeflate, ARRIVAL_CHUNK_ROWS);
        // Tested inside the block, because the type handles are gone after it.
        bOk = bOk && hGapType.Valid() && hSegmentType.Valid() && hArrivalType.Valid();
    }
    // The creations above are not tested one by one; this stops before an invalid id reaches the
    // scale calls.
    bOk = bOk && g.hVolts.Valid() && g.hDigital.Valid() && g.hScan.Valid() && g.hTime.Valid() && g.hFlags.Valid() &&
          g.hGaps.Valid() && g.hColumn.Valid() && g.hSegments.Valid() && g.hArrivals.Valid();
    if (!bOk) return false;
    // Dimension scales name the axes for netCDF readers: the rows' time,
    // the volts' column, and each table its own.
    const hid_t hTime = g.hTime.Get(), hColumn = g.hColumn.Get(), hVolts = g.hVolts.Get();
    const hid_t hDigital = g.hDigital.Get(), hFlags = g.hFlags.Get(), hScan = g.hScan.Get();
    const hid_t hGaps = g.hGaps.Get(), hSegments = g.hSegments.Get(), hArrivals = g.hArrivals.Get();
    // The set calls stand first, so that time and column are named scales before they are
    // attached. Dimension 0 is the rows and dimension 1, which only volts has, the columns. Gaps,
    // segments and arrivals become scales of their own and are attached to nothing.
    bOk = IsOk({H5DSset_scale(hTime, "time") >= 0, H5DSset_scale(hColumn, "column") >= 0,
                H5DSset_scale(hGaps, "gaps") >= 0, H5DSset_scale(hSegments, "segments") >= 0,
                H5DSset_scale(hArrivals, "arrivals") >= 0,
                H5DSattach_scale(hVolts, hTime, 0) >= 0, H5DSattach_scale(hVolts, hColumn, 1) >= 0,
                H5DSattach_scale(hDigital, hTime, 0) >= 0, H5DSattach_scale(hScan, hTime, 0) >= 0,
                H5DSattach_scale(hFlags, hTime, 0) >= 0});
    // flag_meanings names the masks in the order flag_masks lists them, so the two change
    // together. The texts spell the bits out as 1, 2 and 4, here and in the group's flags_bits, so
    // a change to the ROW_ constants has to reach them too. By the segments' formula, a segment at
    // row 100 with a period of 1000000 ns puts row 103 at start + 3000000.
    return bOk && VoltsAttributes(hVolts, g.bCounts, g.fStep, m.vColumns) &&
           Described(hTime, "time of the scan", TIME_UNITS, TIME_DESCRIPTION) &&
           AttrString(hTime, "standard_name", "time") && AttrString(hTime, "calendar", "standard") &&
           AttrString(hTime, "axis", "T") && AttrString(hColumn, "long_name", "volts column") &&
           Described(hDigital, "digital inputs", "1",
                     "The board's digital-input byte sent with the row's first point: bit n is digital "
                     "input n, 1 high.") &&
           Described(hFlags, "point status", "1",
                     "Bits: 1 checksum error, 2 buffer overflow, 4 A/D fault; each stays set from when "
                     "the driver saw it until the board's next start.") &&
           AttrBytes(hFlags, "flag_masks", {ROW_CHKSUM_ERROR, ROW_OVERFLOW, ROW_AD_FAULT}) &&
           AttrString(hFlags, "flag_meanings", "checksum_error buffer_overflow ad_fault") &&
           Described(hScan, "scan number", "1",
                     "1 for the run's first scan, counting on over resumptions and files.") &&
           Described(hGaps, "lost and resumed links", "ns",
                     "row: the first row after the gap, in this file; lost, resumed: when the link was "
                     "lost and when the scan resumed, nanoseconds since 1970-01-01T00:00:00Z by this "
                     "machine's clock.") &&
           Described(hSegments, "segments of the time axis", "ns",
                     "row: the segment's first row in this file; scan: its scan number; start: its time, "
                     "nanoseconds since 1970-01-01T00:00:00Z; period: nanoseconds from row to row. "
                     "time[r] = start + round((r - row) * period) for the rows up to the next segment.") &&
           Described(hArrivals, "arrival of each delivery", "ns",
                     "row: the delivery's first row, in this file; time: when it reached the recording "
                     "machine, nanoseconds since 1970-01-01T00:00:00Z by its clock.");
}

}  // namespace cli
