/*
 * Keeps a recording group's time and scan values, its segments and its arrivals in step with the
 * rows in the file. AddSegments records where segments begin and lowers ullAxisChunksDone to the
 * first axis chunk they touch; Extend then grows the row datasets and has WriteAxisChunk compute
 * the chunks from that mark on. A block's segments have to be added before the Extend that covers
 * its rows, or those chunks are computed from the old segment. Axis and arrival chunks are encoded
 * here and go to H5Dwrite_chunk, past the library's own filters.
 */
#include "GroupAxis.h"

#include "ChunkEncoder.h"
#include "ChunkSizes.h"
#include "Hdf5Datasets.h"
#include "TableRecords.h"
#include "TimeAxis.h"

#include <algorithm>
#include <utility>

namespace cli {

bool Extend(SRecordingGroup& g, uint64_t ullRows, int nDeflate)
{
    // Never shrinks. This return also comes before the axis loop, so a lowered ullAxisChunksDone
    // is acted on at the next call that adds rows.
    if (ullRows <= g.ullRows) return true;
    // The one-dimensional datasets read just size[0]; volts takes both.
    const hsize_t size[2] = {ullRows, g.nColumns};
    for (const CDatasetHandle* p : {&g.hVolts, &g.hDigital, &g.hFlags, &g.hScan, &g.hTime})
        if (H5Dset_extent(p->Get(), size) < 0) return false;
    g.ullRows = ullRows;
    // The time and scan chunks these rows reach, written ahead.
    while (g.ullAxisChunksDone * AXIS_CHUNK_ROWS < ullRows) {
        if (!WriteAxisChunk(g, g.ullAxisChunksDone, nDeflate)) return false;
        ++g.ullAxisChunksDone;
    }
    return true;
}

bool WriteAxisChunk(SRecordingGroup& g, uint64_t ullChunk, int nDeflate)
{
    // Without a segment there are no times to compute. Extend still counts the chunk as done, and
    // the file's first segment lowers the mark again.
    if (g.vSegments.empty()) return true;
    thread_local std::vector<int64_t> vTime;
    thread_local std::vector<uint64_t> vScan;
    thread_local SChunkEncoder encoder;
    vTime.resize(AXIS_CHUNK_ROWS);
    vScan.resize(AXIS_CHUNK_ROWS);
    const uint64_t ullFirst = ullChunk * AXIS_CHUNK_ROWS;
    std::size_t k = 0;
    for (std::size_t i = 0; i < AXIS_CHUNK_ROWS; ++i) {
        const uint64_t r = ullFirst + i;
        while (k + 1 < g.vSegments.size() && g.vSegments[k + 1].ullRow <= r) ++k;
        const SSegment& s = g.vSegments[k];
        // With a segment at row 100 and scan 501, row 103 is 3 after it and gets scan 504. Rows
        // before the first segment take its start.
        const uint64_t ullAfter = r >= s.ullRow ? r - s.ullRow : 0;
        vTime[i] = RowTimeOf(s.llStart, ullAfter, s.fPeriod);
        vScan[i] = s.ullScan + ullAfter;
    }
    const hsize_t offset[1] = {ullFirst};
    const std::size_t nBytes = AXIS_CHUNK_ROWS * sizeof(int64_t);
    for (const auto& d : {std::pair<hid_t, const void*>{g.hTime.Get(), vTime.data()}, {g.hScan.Get(), vScan.data()}}) {
        std::size_t nOut = 0;
        // The result lasts until the next Encode, so time is written before scan is encoded.
        const uint8_t* p = encoder.Encode(nDeflate > 0 ? AXIS_DEFLATE_LEVEL : 0, d.second, nBytes, nBytes,
                                          sizeof(int64_t), nOut);
        if (!p || H5Dwrite_chunk(d.first, H5P_DEFAULT, 0, offset, nOut, p) < 0) return false;
    }
    return true;
}

bool WriteArrivals(SRecordingGroup& g, int nDeflate)
{
    // At most ARRIVAL_CHUNK_ROWS arrivals may wait here: Encode pads them with zeros to one full
    // chunk, and that chunk is written over as it fills.
    const std::size_t n = g.vArrivals.size();
    if (n == 0 || g.ullArrivalChunkFirst + n == g.ullArrivals) return true;
    const hsize_t size[1] = {g.ullArrivalChunkFirst + n};
    if (H5Dset_extent(g.hArrivals.Get(), size) < 0) return false;
    g.ullArrivals = size[0];
    thread_local std::vector<SArrivalRecord> v;
    v.clear();
    for (const SRowBlock::SArrival& a : g.vArrivals) v.push_back({a.ullRow, a.llTime});
    thread_local SChunkEncoder encoder;
    const hsize_t offset[1] = {g.ullArrivalChunkFirst};
    std::size_t nOut = 0;
    const uint8_t* p = encoder.Encode(nDeflate, v.data(), n * sizeof(SArrivalRecord),
                                      ARRIVAL_CHUNK_ROWS * sizeof(SArrivalRecord), sizeof(SArrivalRecord), nOut);
    return p && H5Dwrite_chunk(g.hArrivals.Get(), H5P_DEFAULT, 0, offset, nOut, p) >= 0;
}

bool AddSegments(SRecordingGroup& g, const SRowBlock& b, uint64_t ullBefore, hid_t hSegmentType)
{
    std::vector<SSegmentRecord> vNew;
    for (const SRowBlock::SSegmentMark& m : b.vSegments) {
        // A mark that continues a segment counts only while the group has none yet.
        if (!m.bNew && !g.vSegments.empty()) continue;
        const uint64_t ullRow = ullBefore + m.ullRow;
        // A segment at row 70000 lowers the mark to at most 70000 / 65536 = 1, so chunk 0 stays as
        // written.
        g.vSegments.push_back({ullRow, m.ullScan, m.llTime, m.fPeriod});
        vNew.push_back({ullRow, m.ullScan, m.llTime, m.fPeriod});
        // A chunk of time and scan written ahead with the segment before is
        // written again.
        g.ullAxisChunksDone = std::min<uint64_t>(g.ullAxisChunksDone, ullRow / AXIS_CHUNK_ROWS);
    }
    if (!AppendRows(g.hSegments.Get(), hSegmentType, g.ullSegmentsInFile, vNew.size(), 0, vNew.data())) return false;
    g.ullSegmentsInFile += vNew.size();
    return true;
}

}  // namespace cli
