#include "Hdf5File.h"

#include "ChunkEncoder.h"
#include "ChunkSizes.h"
#include "CountPacking.h"
#include "FileInUse.h"
#include "Formats.h"
#include "GroupAxis.h"
#include "GroupLayout.h"
#include "Hdf5Attributes.h"
#include "Hdf5Datasets.h"
#include "Hdf5Errors.h"
#include "OutputFiles.h"
#include "RowAge.h"
#include "VoltsForm.h"

#include <algorithm>
#include <bit>
#include <sys/stat.h>
#include <unistd.h>

#ifndef RAVIX_VERSION
#define RAVIX_VERSION "unknown"
#endif

namespace cli {

namespace {

// Chunks go to the file as they are in memory, in the datasets' little-endian types.
static_assert(std::endian::native == std::endian::little);

template <typename T>
void AppendPart(std::vector<T>& vTo, const std::vector<T>& vFrom, std::size_t nFrom, std::size_t n)
{
    vTo.insert(vTo.end(), vFrom.begin() + static_cast<std::ptrdiff_t>(nFrom),
               vFrom.begin() + static_cast<std::ptrdiff_t>(nFrom + n));
}

}  // namespace

CHdf5File::~CHdf5File() { Abandon(); }

std::string CHdf5File::Failed(const std::string& strWhat) const
{
    // A step that knows why it failed better than the library tells it.
    if (!m_strReason.empty()) return m_strReason;
    return "cannot write " + m_strPath + ": " + ErrorStackText() + " (" + strWhat + ")";
}

bool CHdf5File::Create(const std::string& strPath, unsigned nSeq, const std::vector<const SBoardMeta*>& vBoards,
                       int nDeflate, std::string& strError, bool bOverwrite)
{
    // A file whose last writes failed (a full disk) may fail to close and
    // stay open in the library, whose clean-up at exit would close it once
    // more and crash: the system closes it at exit instead. Before any other
    // call of the library, or it does nothing.
    static const bool bNoCleanUp = H5dont_atexit() >= 0;
    (void)bNoCleanUp;
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    m_strPath = strPath;
    m_nDeflate = nDeflate;
    // The library's own open of an existing name would wait for a FIFO's
    // reader, and says only that it failed. A new file is made exclusively
    // (which never waits: anything under the name refuses it); a file to be
    // replaced is opened here first, without blocking, and emptied.
    if (bOverwrite) {
        if (!CheckNotInUse(strPath, strError)) return false;
        const int hCheck = OpenOutputFile(strPath, true, strError);
        if (hCheck < 0) return false;
        close(hCheck);
    }
    m_hFile = CFileHandle(H5Fcreate(strPath.c_str(), bOverwrite ? H5F_ACC_TRUNC : H5F_ACC_EXCL, H5P_DEFAULT,
                                    FileAccess(vBoards.size()).Get()));
    if (!m_hFile.Valid()) {
        strError = Failed("creating it");
        if (bOverwrite) return false;
        // The reason in the system's words, as for a text file.
        const std::string strLibrary = strError;
        const int h = OpenOutputFile(strPath, false, strError);
        if (h >= 0) {
            close(h);
            unlink(strPath.c_str());
            strError = strLibrary;
        }
        return false;
    }
    struct stat st {};
    if (stat(strPath.c_str(), &st) == 0) {
        m_ullDevice = st.st_dev;
        m_ullInode = st.st_ino;
    }
    return CreateGroups(nSeq, vBoards, nDeflate, strError);
}

bool CHdf5File::CreateGroups(unsigned nSeq, const std::vector<const SBoardMeta*>& vBoards, int nDeflate,
                             std::string& strError)
{
    m_Types = MakeTableTypes();
    const hid_t hFile = m_hFile.Get();
    bool bOk = AttrString(hFile, "tool", "ravix scan") && AttrString(hFile, "tool_version", RAVIX_VERSION) &&
               AttrInt(hFile, "sequence", nSeq) &&
               AttrString(hFile, "run_id", vBoards.empty() ? std::string() : vBoards[0]->strRunId) &&
               AttrString(hFile, "file_start_time", IsoLocalTime(std::chrono::system_clock::now()));
    for (const SBoardMeta* p : vBoards) {
        if (!bOk) break;
        bOk = CreateGroupLayout(hFile, *p, m_Types, nDeflate, m_vGroups.emplace_back());
    }
    // The single-writer mode starts with no named datatype open, and the
    // tables' datasets hold theirs: they are opened again once it runs.
    for (SGroup& g : m_vGroups)
        for (CDatasetHandle* p : {&g.hGaps, &g.hSegments, &g.hArrivals}) p->Close();
    bOk = bOk && H5Fstart_swmr_write(hFile) >= 0;
    for (SGroup& g : m_vGroups) {
        if (!bOk) break;
        g.hGaps = OpenRows(g.hGroup.Get(), "gaps");
        g.hSegments = OpenRows(g.hGroup.Get(), "segments");
        g.hArrivals = OpenRows(g.hGroup.Get(), "arrivals");
        bOk = g.hGaps.Valid() && g.hSegments.Valid() && g.hArrivals.Valid();
    }
    if (!bOk) {
        strError = Failed("creating its groups");
        Abandon();
        return false;
    }
    return true;
}

bool CHdf5File::OpenDatasets(SGroup& g)
{
    g.hGroup = CGroupHandle(H5Gopen2(m_hFile.Get(), g.strName.c_str(), H5P_DEFAULT));
    if (!g.hGroup.Valid()) return false;
    const hid_t h = g.hGroup.Get();
    g.hVolts = OpenRows(h, "volts");
    g.hDigital = OpenRows(h, "digital");
    g.hScan = OpenRows(h, "scan");
    g.hTime = OpenRows(h, "time");
    g.hFlags = OpenRows(h, "flags");
    g.hGaps = OpenRows(h, "gaps");
    g.hColumn = CDatasetHandle(H5Dopen2(h, "column", H5P_DEFAULT));
    g.hSegments = OpenRows(h, "segments");
    g.hArrivals = OpenRows(h, "arrivals");
    return g.hVolts.Valid() && g.hDigital.Valid() && g.hScan.Valid() && g.hTime.Valid() && g.hFlags.Valid() &&
           g.hGaps.Valid() && g.hColumn.Valid() && g.hSegments.Valid() && g.hArrivals.Valid();
}

bool CHdf5File::Reopen(std::string& strError)
{
    // The library keeps memory per flush of a file in the single-writer
    // mode that only a close gives back: closed and opened again now and
    // then, the file keeps the tool's memory flat on a run of days.
    CloseObjects();
    if (!StillUnderItsName(strError)) return false;
    m_hFile = CFileHandle(
        H5Fopen(m_strPath.c_str(), H5F_ACC_RDWR | H5F_ACC_SWMR_WRITE, FileAccess(m_vGroups.size()).Get()));
    if (!m_hFile.Valid()) {
        strError = Failed("opening it again");
        return false;
    }
    m_Types = MakeTableTypes();
    bool bOk = true;
    for (SGroup& g : m_vGroups) bOk = OpenDatasets(g) && bOk;
    if (!bOk) {
        strError = Failed("opening its datasets again");
        return false;
    }
    return true;
}

bool CHdf5File::StillUnderItsName(std::string& strError) const
{
    // Another file (a FIFO, say) put under the name meanwhile is not opened:
    // the library's open of it could wait for good.
    struct stat st {};
    if (stat(m_strPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != m_ullDevice ||
        st.st_ino != m_ullInode) {
        strError = "cannot write " + m_strPath + ": the file was moved or replaced while it was written";
        return false;
    }
    return true;
}

bool CHdf5File::CloseObjects()
{
    bool bOk = true;
    for (SGroup& g : m_vGroups) bOk = g.CloseObjects() && bOk;
    m_Types = STableTypes{};
    return m_hFile.Close() && bOk;
}

// The chunk being filled, its first nRows rows (zeros after them, beyond
// the datasets' extent), into each dataset.
bool CHdf5File::WriteChunk(SGroup& g, std::size_t nRows)
{
    const SRowBlock& c = g.chunk;
    const std::size_t nFull = g.nChunkRows;
    const hsize_t offset[2] = {g.ullChunkFirst, 0};
    thread_local SChunkEncoder encoder;
    thread_local std::vector<int32_t> vCounts;
    const std::size_t nValues = nRows * g.nColumns;
    if (g.bCounts) {
        vCounts.resize(nValues);
        // A value that is no whole count of the step: from here on the
        // group's volts are float64 volts, the rows written so far too.
        if (!PackCounts(c.vVolts.data(), nValues, g.fStep, vCounts.data()) && !Unpack(g)) return false;
    }
    const std::size_t nVolt = g.bCounts ? sizeof(int32_t) : sizeof(double);
    const struct {
        hid_t hSet;
        const void* p;
        std::size_t nRowBytes, nElement;
    } sets[] = {{g.hVolts.Get(), g.bCounts ? static_cast<const void*>(vCounts.data()) : c.vVolts.data(),
                 g.nColumns * nVolt, nVolt},
                {g.hDigital.Get(), c.vDigital.data(), 1, 1},
                {g.hFlags.Get(), c.vFlags.data(), 1, 1}};
    for (const auto& d : sets) {
        std::size_t nOut = 0;
        const uint8_t* p = encoder.Encode(m_nDeflate, d.p, nRows * d.nRowBytes, nFull * d.nRowBytes, d.nElement, nOut);
        if (!p || H5Dwrite_chunk(d.hSet, H5P_DEFAULT, 0, offset, nOut, p) < 0) return false;
    }
    return true;
}

bool CHdf5File::Append(std::size_t nGroup, const SRowBlock& b, std::string& strError)
{
    SGroup& g = m_vGroups[nGroup];
    const std::size_t n = b.Rows();
    const Steady::time_point tNow = Steady::now();
    const uint64_t ullBefore = g.ullChunkFirst + g.chunk.Rows();
    std::vector<SGapRecord> vGaps;
    for (const SRowBlock::SGap& gap : b.vGaps) vGaps.push_back({ullBefore + gap.ullRow, gap.llLost, gap.llResumed});
    if (!AppendRows(g.hGaps.Get(), m_Types.hGap.Get(), g.ullGaps, vGaps.size(), 0, vGaps.data())) {
        strError = Failed("appending rows");
        return false;
    }
    g.ullGaps += vGaps.size();
    if (n == 0) return true;
    if (!AddSegments(g, b, ullBefore, m_Types.hSegment.Get())) {
        strError = Failed("appending rows");
        return false;
    }
    const int64_t llArrival = b.vArrivals.empty() ? NowNanos() : b.vArrivals.front().llTime;
    if (ullBefore == g.ullFlushedRows) {
        g.tPending = tNow;
        g.llPendingTime = llArrival;
    }
    if (ullBefore == g.ullRows) {
        g.tUnwritten = tNow;
        g.llUnwrittenTime = llArrival;
    }
    for (const SRowBlock::SArrival& a : b.vArrivals) {
        g.vArrivals.push_back({ullBefore + a.ullRow, a.llTime});
        if (g.vArrivals.size() < ARRIVAL_CHUNK_ROWS) continue;
        if (!WriteArrivals(g, m_nDeflate)) {
            strError = Failed("appending rows");
            return false;
        }
        g.ullArrivalChunkFirst += ARRIVAL_CHUNK_ROWS;
        g.vArrivals.clear();
    }
    const std::size_t nFull = (g.chunk.Rows() + n) / g.nChunkRows;
    if (nFull > 0 && !Extend(g, g.ullChunkFirst + nFull * g.nChunkRows, m_nDeflate)) {
        strError = Failed("appending rows");
        return false;
    }
    const std::size_t nCols = g.nColumns;
    for (std::size_t nDone = 0; nDone < n;) {
        const std::size_t m = std::min<std::size_t>(n - nDone, g.nChunkRows - g.chunk.Rows());
        AppendPart(g.chunk.vVolts, b.vVolts, nDone * nCols, m * nCols);
        AppendPart(g.chunk.vDigital, b.vDigital, nDone, m);
        AppendPart(g.chunk.vFlags, b.vFlags, nDone, m);
        AppendPart(g.chunk.vScan, b.vScan, nDone, m);
        nDone += m;
        if (g.chunk.Rows() < g.nChunkRows) break;
        if (!WriteChunk(g, g.nChunkRows)) {
            strError = Failed("appending rows");
            return false;
        }
        g.ullChunkFirst += g.nChunkRows;
        g.chunk.Clear();
        if (nDone < n) {
            g.tUnwritten = tNow;
            g.llUnwrittenTime = llArrival;
        }
    }
    return true;
}

double CHdf5File::PendingAge() const
{
    const int64_t llNow = NowNanos();
    const Steady::time_point tNow = Steady::now();
    double f = 0.0;
    for (const SGroup& g : m_vGroups)
        if (g.ullChunkFirst + g.chunk.Rows() > g.ullFlushedRows)
            f = std::max(f, AgeOf(g.llPendingTime, llNow, g.tPending, tNow));
    return f;
}

bool CHdf5File::Flush(double fTailAge, std::string& strError)
{
    const int64_t llNow = NowNanos();
    const Steady::time_point tNow = Steady::now();
    for (SGroup& g : m_vGroups) {
        const uint64_t ullAll = g.ullChunkFirst + g.chunk.Rows();
        if (ullAll == g.ullRows || AgeOf(g.llUnwrittenTime, llNow, g.tUnwritten, tNow) < fTailAge) continue;
        if (!Extend(g, ullAll, m_nDeflate) || !WriteChunk(g, g.chunk.Rows()) || !WriteArrivals(g, m_nDeflate)) {
            strError = Failed("appending rows");
            return false;
        }
    }
    if (H5Fflush(m_hFile.Get(), H5F_SCOPE_LOCAL) < 0) {
        strError = Failed("flushing");
        return false;
    }
    for (SGroup& g : m_vGroups) {
        g.ullFlushedRows = g.ullRows;
        g.ullFlushedGaps = g.ullGaps;
        g.ullFlushedSegments = g.ullSegmentsInFile;
        g.ullFlushedArrivals = g.ullArrivals;
        // Rows still held wait since they came in.
        g.tPending = g.tUnwritten;
        g.llPendingTime = g.llUnwrittenTime;
    }
    return true;
}

// The group's volts from counts to float64 volts, the rows in the file
// too: the single-writer mode creates no dataset, so the file is opened as
// a plain one for it, and then again as before; after a failure too, so
// that the rows beyond the last flush can be cut back (Abandon) where the
// disk still allows it. A failure keeps its own reason for the caller.
bool CHdf5File::Unpack(SGroup& g)
{
    CloseObjects();
    if (!StillUnderItsName(m_strReason)) return false;
    bool bOk = false;
    {
        CFileHandle hFile(H5Fopen(m_strPath.c_str(), H5F_ACC_RDWR, FileAccess(m_vGroups.size()).Get()));
        bOk = hFile.Valid() && VoltsToFloat64(hFile.Get(), g.strName, g.ullRows, g.nColumns, g.fStep, g.vColumns,
                                              m_nDeflate, g.nChunkRows);
        // Told before the close, which starts the library's account anew.
        if (!bOk) m_strReason = Failed("turning its volts into float64 volts");
        bOk = hFile.Close() && bOk;
        if (!bOk && m_strReason.empty()) m_strReason = Failed("turning its volts into float64 volts");
    }
    if (bOk) g.bCounts = false;
    std::string strError;
    if (!Reopen(strError)) {
        if (m_strReason.empty()) m_strReason = strError;
        return false;
    }
    return bOk;
}

uint64_t CHdf5File::Size() const
{
    hsize_t n = 0;
    if (m_hFile.Valid()) H5Fget_filesize(m_hFile.Get(), &n);
    return n;
}

void CHdf5File::Abandon()
{
    bool bCut = false;
    for (SGroup& g : m_vGroups) {
        g.chunk.Clear();
        g.vArrivals.clear();
        if (g.ullRows == g.ullFlushedRows && g.ullGaps == g.ullFlushedGaps &&
            g.ullSegmentsInFile == g.ullFlushedSegments && g.ullArrivals == g.ullFlushedArrivals)
            continue;
        bCut = true;
        for (const CDatasetHandle* p : {&g.hVolts, &g.hDigital, &g.hFlags, &g.hScan, &g.hTime}) {
            const hsize_t size[2] = {g.ullFlushedRows, g.nColumns};
            if (p->Valid()) H5Dset_extent(p->Get(), size);
        }
        const struct {
            hid_t h;
            uint64_t& ullNow;
            uint64_t ullFlushed;
        } tables[] = {{g.hGaps.Get(), g.ullGaps, g.ullFlushedGaps},
                      {g.hSegments.Get(), g.ullSegmentsInFile, g.ullFlushedSegments},
                      {g.hArrivals.Get(), g.ullArrivals, g.ullFlushedArrivals}};
        for (const auto& t : tables) {
            const hsize_t size[1] = {t.ullFlushed};
            if (t.h >= 0) H5Dset_extent(t.h, size);
            t.ullNow = t.ullFlushed;
        }
        g.ullRows = g.ullFlushedRows;
    }
    if (bCut && m_hFile.Valid()) H5Fflush(m_hFile.Get(), H5F_SCOPE_LOCAL);
    CloseObjects();
    H5Eclear2(H5E_DEFAULT);
}

bool CHdf5File::Close(const std::vector<SGroupEnd>& vEnds, std::string& strError)
{
    // The single-writer mode allows no new attribute: those of the end,
    // made at the start, are written over in place, which takes no room.
    if (!m_hFile.Valid() || !Flush(0.0, strError)) {
        if (strError.empty()) strError = Failed("closing it");
        return false;
    }
    bool bOk = true;
    for (std::size_t k = 0; k < vEnds.size() && k < m_vGroups.size() && bOk; ++k)
        bOk = WriteEndAttributes(m_vGroups[k], vEnds[k]);
    if (bOk && H5Fflush(m_hFile.Get(), H5F_SCOPE_LOCAL) < 0) bOk = false;
    if (!bOk) {
        strError = Failed("storing the boards' counters");
        return false;
    }
    bOk = CloseObjects();
    if (!bOk) strError = Failed("closing it");
    return bOk;
}

}  // namespace cli
