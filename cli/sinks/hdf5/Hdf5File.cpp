#include "Hdf5File.h"

#include "OutputFiles.h"
#include "CountPacking.h"
#include "TimeAxis.h"

#include <hdf5.h>
#include <hdf5_hl.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef RAVIX_VERSION
#define RAVIX_VERSION "unknown"
#endif

namespace cli {

namespace {

static_assert(sizeof(hid_t) == sizeof(int64_t));
// Chunks go to the file as they are in memory, in the datasets' little-endian types.
static_assert(std::endian::native == std::endian::little);

// A chunk is the unit the filters compress, written once when its rows
// are all there: a partly filled chunk written at a flush is written again
// when full, and in the single-writer mode the space of its first copy is
// not used again. Rows wait in memory until their chunk is full or until
// they are FLUSH_AGE old (see CHdf5Sink), so a chunk holds a little less
// than that age of rows plus the scan loop's hand-off: then at a steady
// rate every chunk is written once, and a file is flushed once a chunk.
// Longer chunks would compress a little better and cost less per row, but
// would be flushed part-filled.
constexpr std::size_t METADATA_CACHE_BYTES = 256 * 1024;
constexpr double CHUNK_SECONDS = 0.65;
constexpr hsize_t MIN_CHUNK_ROWS = 16, MAX_CHUNK_BYTES = 1 << 20;
constexpr int DEFLATE_MEM_LEVEL = 6;
// Byte planes of a shuffled chunk at least this long get a deflate block
// of their own (see SChunkEncoder).
constexpr std::size_t SPLIT_PLANE_BYTES = 256;
// The time and scan of a row follow from its segment: their chunks are
// written ahead, once, with the rows they will hold (beyond the datasets'
// extent no reader sees them), and again only when a segment begins inside
// one. Long chunks of a steady progression compress to next to nothing.
constexpr hsize_t AXIS_CHUNK_ROWS = 65536;
// Written once a minute or so: level 6 halves their bytes (0.10 a row
// instead of 0.19 for the time) for 1.2 ms instead of 0.6 ms a chunk.
constexpr int AXIS_DEFLATE_LEVEL = 6;
// A delivery every few milliseconds at most: a chunk of arrivals fills in
// a fraction of the flush age in the fast modes.
constexpr hsize_t ARRIVAL_CHUNK_ROWS = 64;
constexpr const char* TIME_UNITS = "nanoseconds since 1970-01-01T00:00:00Z";

hsize_t ChunkRows(double fScansPerSecond, std::size_t nColumns)
{
    const hsize_t nMax = std::max<hsize_t>(MIN_CHUNK_ROWS, MAX_CHUNK_BYTES / (sizeof(double) * std::max<std::size_t>(nColumns, 1)));
    const double f = std::ceil(fScansPerSecond * CHUNK_SECONDS);
    if (!(f > static_cast<double>(MIN_CHUNK_ROWS))) return MIN_CHUNK_ROWS;
    return f >= static_cast<double>(nMax) ? nMax : static_cast<hsize_t>(f);
}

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

// The system's reason in the library's error stack ("No space left on
// device"), or the innermost description.
herr_t WalkError(unsigned, const H5E_error2_t* pErr, void* pCtx)
{
    auto* p = static_cast<std::string*>(pCtx);
    const std::string s = pErr->desc ? pErr->desc : "";
    const std::size_t n = s.find("error message = '");
    if (n != std::string::npos) {
        const std::size_t e = s.find('\'', n + 17);
        *p = s.substr(n + 17, e == std::string::npos ? std::string::npos : e - n - 17);
        return 1;
    }
    if (p->empty() || p->rfind("!", 0) == 0) *p = "!" + s;
    return 0;
}

std::string ErrorStackText()
{
    std::string s;
    H5Ewalk2(H5E_DEFAULT, H5E_WALK_DOWNWARD, &WalkError, &s);
    H5Eclear2(H5E_DEFAULT);
    if (s.rfind("!", 0) == 0) s.erase(0, 1);
    return s.empty() ? "the HDF5 library failed" : s;
}

hid_t StringType()
{
    const hid_t t = H5Tcopy(H5T_C_S1);
    H5Tset_size(t, H5T_VARIABLE);
    H5Tset_cset(t, H5T_CSET_UTF8);
    return t;
}

bool AttrScalar(hid_t hLoc, const char* pszName, hid_t hType, const void* pValue)
{
    if (H5Aexists(hLoc, pszName) > 0) H5Adelete(hLoc, pszName);
    const hid_t hSpace = H5Screate(H5S_SCALAR);
    const hid_t hAttr = H5Acreate2(hLoc, pszName, hType, hSpace, H5P_DEFAULT, H5P_DEFAULT);
    const bool bOk = hAttr >= 0 && H5Awrite(hAttr, hType, pValue) >= 0;
    if (hAttr >= 0) H5Aclose(hAttr);
    H5Sclose(hSpace);
    return bOk;
}

bool AttrString(hid_t hLoc, const char* pszName, const std::string& s)
{
    const hid_t t = StringType();
    const char* psz = s.c_str();
    const bool bOk = AttrScalar(hLoc, pszName, t, &psz);
    H5Tclose(t);
    return bOk;
}

bool AttrDouble(hid_t hLoc, const char* pszName, double f) { return AttrScalar(hLoc, pszName, H5T_NATIVE_DOUBLE, &f); }
bool AttrInt(hid_t hLoc, const char* pszName, int64_t ll) { return AttrScalar(hLoc, pszName, H5T_NATIVE_INT64, &ll); }

// The end of a group: made with the group, zero and an empty end time
// until the file is closed, then written in place.
constexpr std::size_t END_TIME_BYTES = 48;

hid_t EndTimeType()
{
    const hid_t t = H5Tcopy(H5T_C_S1);
    H5Tset_size(t, END_TIME_BYTES);
    H5Tset_strpad(t, H5T_STR_NULLTERM);
    H5Tset_cset(t, H5T_CSET_UTF8);
    return t;
}

// Each counter of the group's end, what holds it, and its type.
struct SEndValues {
    char szEnd[END_TIME_BYTES] = {};
    char szFirstRow[END_TIME_BYTES] = {}, szLastRow[END_TIME_BYTES] = {};   // this file's own rows
    uint64_t ullPoints = 0, ullScans = 0, ullChkSum = 0, ullOverflows = 0, ullAdFaults = 0, ullReconnects = 0;
    double fSecondsLost = 0.0, fLongestGap = 0.0;
    uint64_t ullRowsWritten = 0, ullRowsInFile = 0;
};

template <typename F>
bool ForEachEnd(SEndValues& v, F fn)
{
    const hid_t hText = EndTimeType();
    const bool bOk = fn("end_time", hText, v.szEnd) && fn("first_row_time", hText, v.szFirstRow) &&
                     fn("last_row_time", hText, v.szLastRow) && fn("points", H5T_NATIVE_UINT64, &v.ullPoints) &&
                     fn("scans", H5T_NATIVE_UINT64, &v.ullScans) &&
                     fn("checksum_errors", H5T_NATIVE_UINT64, &v.ullChkSum) &&
                     fn("overflows", H5T_NATIVE_UINT64, &v.ullOverflows) &&
                     fn("ad_faults", H5T_NATIVE_UINT64, &v.ullAdFaults) &&
                     fn("reconnects", H5T_NATIVE_UINT64, &v.ullReconnects) &&
                     fn("seconds_lost", H5T_NATIVE_DOUBLE, &v.fSecondsLost) &&
                     fn("longest_gap_s", H5T_NATIVE_DOUBLE, &v.fLongestGap) &&
                     fn("rows_written", H5T_NATIVE_UINT64, &v.ullRowsWritten) &&
                     fn("rows_in_file", H5T_NATIVE_UINT64, &v.ullRowsInFile);
    H5Tclose(hText);
    return bOk;
}

// An attribute made before the single-writer mode, written anew in it.
bool AttrRewrite(hid_t hLoc, const char* pszName, hid_t hType, const void* pValue)
{
    const hid_t hAttr = H5Aopen(hLoc, pszName, H5P_DEFAULT);
    const bool bOk = hAttr >= 0 && H5Awrite(hAttr, hType, pValue) >= 0;
    if (hAttr >= 0) H5Aclose(hAttr);
    return bOk;
}

bool AttrBytes(hid_t hLoc, const char* pszName, const std::vector<uint8_t>& v)
{
    const hsize_t n = v.size();
    const hid_t hSpace = H5Screate_simple(1, &n, nullptr);
    const hid_t hAttr = H5Acreate2(hLoc, pszName, H5T_STD_U8LE, hSpace, H5P_DEFAULT, H5P_DEFAULT);
    const bool bOk = hAttr >= 0 && H5Awrite(hAttr, H5T_NATIVE_UINT8, v.data()) >= 0;
    if (hAttr >= 0) H5Aclose(hAttr);
    H5Sclose(hSpace);
    return bOk;
}

bool AttrStrings(hid_t hLoc, const char* pszName, const std::vector<std::string>& v)
{
    std::vector<const char*> vp;
    for (const std::string& s : v) vp.push_back(s.c_str());
    const hsize_t n = vp.size();
    const hid_t t = StringType();
    const hid_t hSpace = H5Screate_simple(1, &n, nullptr);
    const hid_t hAttr = H5Acreate2(hLoc, pszName, t, hSpace, H5P_DEFAULT, H5P_DEFAULT);
    const bool bOk = hAttr >= 0 && H5Awrite(hAttr, t, vp.data()) >= 0;
    if (hAttr >= 0) H5Aclose(hAttr);
    H5Sclose(hSpace);
    H5Tclose(t);
    return bOk;
}

// The rows' chunks are written whole, past the library's chunk cache: it
// is left without room, so that memory stays flat however many boards and
// however long the run.
hid_t RowsAccess()
{
    const hid_t hDapl = H5Pcreate(H5P_DATASET_ACCESS);
    H5Pset_chunk_cache(hDapl, 1, 0, 1.0);
    return hDapl;
}

hid_t OpenRows(hid_t hGroup, const char* pszName)
{
    const hid_t hDapl = RowsAccess();
    const hid_t h = H5Dopen2(hGroup, pszName, hDapl);
    H5Pclose(hDapl);
    return h;
}

// A dataset of rows that grows without bound: nColumns 0 is one value a row.
hid_t CreateRows(hid_t hGroup, const char* pszName, hid_t hType, std::size_t nColumns, int nDeflate, hsize_t nChunkRows)
{
    const int nRank = nColumns ? 2 : 1;
    const hsize_t dims[2] = {0, nColumns}, maxDims[2] = {H5S_UNLIMITED, nColumns};
    const hsize_t chunk[2] = {nChunkRows, nColumns ? nColumns : 1};
    const hid_t hSpace = H5Screate_simple(nRank, dims, maxDims);
    const hid_t hDcpl = H5Pcreate(H5P_DATASET_CREATE);
    H5Pset_chunk(hDcpl, nRank, chunk);
    if (nDeflate > 0) {
        H5Pset_shuffle(hDcpl);
        H5Pset_deflate(hDcpl, static_cast<unsigned>(nDeflate));
    }
    const hid_t hDapl = RowsAccess();
    const hid_t h = H5Dcreate2(hGroup, pszName, hType, hSpace, H5P_DEFAULT, hDcpl, hDapl);
    H5Pclose(hDapl);
    H5Pclose(hDcpl);
    H5Sclose(hSpace);
    return h;
}

bool AppendRows(hid_t hSet, hid_t hMemType, uint64_t ullFrom, std::size_t nRows, std::size_t nColumns,
                const void* pData)
{
    if (nRows == 0) return true;
    const int nRank = nColumns ? 2 : 1;
    const hsize_t size[2] = {ullFrom + nRows, nColumns};
    if (H5Dset_extent(hSet, size) < 0) return false;
    const hid_t hFile = H5Dget_space(hSet);
    const hsize_t start[2] = {ullFrom, 0}, count[2] = {nRows, nColumns};
    H5Sselect_hyperslab(hFile, H5S_SELECT_SET, start, nullptr, count, nullptr);
    const hid_t hMem = H5Screate_simple(nRank, count, nullptr);
    const bool bOk = H5Dwrite(hSet, hMemType, hMem, hFile, H5P_DEFAULT, pData) >= 0;
    H5Sclose(hMem);
    H5Sclose(hFile);
    return bOk;
}

hid_t FileAccess()
{
    const hid_t hFapl = H5Pcreate(H5P_FILE_ACCESS);
    H5Pset_libver_bounds(hFapl, H5F_LIBVER_LATEST, H5F_LIBVER_LATEST);
    // Each file's metadata cache would grow to many megabytes over a long
    // run; with a file per board that is the tool's memory. A small fixed
    // cache holds what the growing datasets need.
    H5AC_cache_config_t mdc{};
    mdc.version = H5AC__CURR_CACHE_CONFIG_VERSION;
    if (H5Pget_mdc_config(hFapl, &mdc) >= 0) {
        mdc.set_initial_size = true;
        mdc.initial_size = METADATA_CACHE_BYTES;
        mdc.min_size = METADATA_CACHE_BYTES;
        mdc.max_size = METADATA_CACHE_BYTES;
        mdc.incr_mode = H5C_incr__off;
        mdc.flash_incr_mode = H5C_flash_incr__off;
        mdc.decr_mode = H5C_decr__off;
        H5Pset_mdc_config(hFapl, &mdc);
    }
    return hFapl;
}

// A group's few dozen attributes and dozen links kept in its object
// header: in the library's dense form each group also holds a B-tree and a
// heap with room to spare, more bytes than a minute's time axis.
constexpr unsigned GROUP_COMPACT_ATTRIBUTES = 64, GROUP_COMPACT_LINKS = 32;

hid_t GroupCreation()
{
    const hid_t hGcpl = H5Pcreate(H5P_GROUP_CREATE);
    H5Pset_attr_phase_change(hGcpl, GROUP_COMPACT_ATTRIBUTES, GROUP_COMPACT_ATTRIBUTES - 1);
    H5Pset_link_phase_change(hGcpl, GROUP_COMPACT_LINKS, GROUP_COMPACT_LINKS - 1);
    return hGcpl;
}

std::string IsoTime(WallTime t) { return IsoLocalTime(t); }

int64_t NowNanos()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The later of a row's age by its own time and by the steady clock since
// it came in: a clock set back makes no row look young for long.
double AgeOf(int64_t llRowTime, int64_t llNow, std::chrono::steady_clock::time_point tCame,
             std::chrono::steady_clock::time_point tNow)
{
    return std::max(static_cast<double>(llNow - llRowTime) * 1e-9,
                    std::chrono::duration<double>(tNow - tCame).count());
}

template <typename T>
void AppendPart(std::vector<T>& vTo, const std::vector<T>& vFrom, std::size_t nFrom, std::size_t n)
{
    vTo.insert(vTo.end(), vFrom.begin() + static_cast<std::ptrdiff_t>(nFrom),
               vFrom.begin() + static_cast<std::ptrdiff_t>(nFrom + n));
}

// The datasets' shuffle and deflate filters, applied here once per chunk
// with one compressor kept for the writer thread: the library would set a
// new one up (and clear its tables) for every chunk it writes.
struct SChunkEncoder {
    int nLevel = -1;   // of the compressor set up
    z_stream z{};
    bool bInit = false;
    std::vector<uint8_t> vPlain, vOut;

    ~SChunkEncoder()
    {
        if (bInit) deflateEnd(&z);
    }
    // The chunk of nFull bytes, the first nBytes from p and zeros after, as
    // the filters store it; nullptr when the compressor failed.
    const uint8_t* Encode(int nDeflate, const void* p, std::size_t nBytes, std::size_t nFull, std::size_t nElement,
                          std::size_t& nOut)
    {
        const auto* pIn = static_cast<const uint8_t*>(p);
        const std::size_t nElements = nFull / nElement;
        vPlain.resize(nFull);
        if (nDeflate > 0 && nElement > 1 && nElements > 1) {
            const std::size_t nHave = nBytes / nElement;
            for (std::size_t j = 0; j < nElement; ++j) {
                uint8_t* pTo = vPlain.data() + j * nElements;
                for (std::size_t i = 0; i < nHave; ++i) pTo[i] = pIn[i * nElement + j];
                std::memset(pTo + nHave, 0, nElements - nHave);
            }
        } else {
            if (nBytes) std::memcpy(vPlain.data(), pIn, nBytes);
            std::memset(vPlain.data() + nBytes, 0, nFull - nBytes);
        }
        if (nDeflate <= 0) {
            nOut = nFull;
            return vPlain.data();
        }
        if (bInit && nLevel != nDeflate) {
            deflateEnd(&z);
            bInit = false;
        }
        if (!bInit) {
            // A smaller hash than zlib's default: cleared for every chunk,
            // and chunks are a few kilobytes.
            if (deflateInit2(&z, nDeflate, Z_DEFLATED, 15, DEFLATE_MEM_LEVEL, Z_DEFAULT_STRATEGY) != Z_OK) return nullptr;
            bInit = true;
            nLevel = nDeflate;
        } else if (deflateReset(&z) != Z_OK) {
            return nullptr;
        }
        // Each byte plane of the shuffled chunk in a deflate block of its
        // own, with its own code table: one table for the counts' noisy low
        // bytes and their nearly constant high bytes fits neither (a tenth
        // more bytes on a noisy signal). Still one zlib stream, as every
        // reader's deflate filter expects; planes too short to pay for a
        // table of their own stay together.
        const bool bSplit = nElement > 1 && nElements >= SPLIT_PLANE_BYTES;
        const std::size_t nParts = bSplit ? nElement : 1, nPart = bSplit ? nElements : nFull;
        vOut.resize(deflateBound(&z, nFull) + nParts * 8);
        z.next_out = vOut.data();
        z.avail_out = static_cast<uInt>(vOut.size());
        for (std::size_t k = 0; k < nParts; ++k) {
            z.next_in = vPlain.data() + k * nPart;
            z.avail_in = static_cast<uInt>(nPart);
            const bool bLast = k + 1 == nParts;
            const int nRc = deflate(&z, bLast ? Z_FINISH : Z_BLOCK);
            if (bLast ? nRc != Z_STREAM_END : (nRc != Z_OK || z.avail_in != 0)) return nullptr;
        }
        nOut = vOut.size() - z.avail_out;
        return vOut.data();
    }
};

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

bool IsOk(const std::initializer_list<bool>& v)
{
    bool b = true;
    for (const bool x : v) b = b && x;
    return b;
}

bool Described(hid_t h, const char* pszLongName, const char* pszUnits, const char* pszDescription)
{
    return AttrString(h, "long_name", pszLongName) && AttrString(h, "units", pszUnits) &&
           (!pszDescription || AttrString(h, "description", pszDescription));
}

bool VoltsAttributes(hid_t hVolts, bool bCounts, double fStep, const std::vector<std::string>& vColumns)
{
    bool bOk = Described(hVolts, "input voltage", "V",
                         bCounts ? "Stored as the board's signed counts (count minus mid-scale 0x800000); "
                                   "volts = counts * scale_factor + add_offset, exactly the driver's volts."
                                 : "Stored as the driver's volts, float64: this scan's values are not whole "
                                   "counts of the range's step (averaged or calibration scans).") &&
               AttrStrings(hVolts, "columns", vColumns) && AttrString(hVolts, "form", bCounts ? "counts" : "volts");
    if (bCounts) bOk = bOk && AttrDouble(hVolts, "scale_factor", fStep) && AttrDouble(hVolts, "add_offset", 0.0);
    return bOk;
}

// A dataset of strings, one per column, as the volts' second dimension.
hid_t CreateColumns(hid_t hGroup, const std::vector<std::string>& vColumns)
{
    std::vector<const char*> vp;
    for (const std::string& str : vColumns) vp.push_back(str.c_str());
    const hsize_t n = vp.size();
    const hid_t t = StringType();
    const hid_t hSpace = H5Screate_simple(1, &n, nullptr);
    const hid_t h = H5Dcreate2(hGroup, "column", t, hSpace, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    if (h >= 0 && n > 0 && H5Dwrite(h, t, H5S_ALL, H5S_ALL, H5P_DEFAULT, vp.data()) < 0) {
        H5Dclose(h);
        H5Sclose(hSpace);
        H5Tclose(t);
        return -1;
    }
    H5Sclose(hSpace);
    H5Tclose(t);
    return h;
}

hid_t CommitType(hid_t hGroup, const char* pszName, hid_t hType)
{
    const hid_t t = H5Tcopy(hType);
    if (H5Tcommit2(hGroup, pszName, t, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT) < 0) {
        H5Tclose(t);
        return -1;
    }
    return t;
}

}  // namespace

void SRowBlock::Clear()
{
    vVolts.clear();
    vDigital.clear();
    vFlags.clear();
    vScan.clear();
    vGaps.clear();
    vSegments.clear();
    vArrivals.clear();
}

namespace {

// Whether the HDF5 file at strPath is marked open for writing: its
// superblock (version 2 or later, at 0, 512, 1024, ...) carries the
// writer's flags until that writer closes it. A writer in the
// single-writer mode holds no lock that would show it otherwise.
bool MarkedOpenForWriting(const std::string& strPath)
{
    static const uint8_t SIGNATURE[8] = {0x89, 'H', 'D', 'F', '\r', '\n', 0x1a, '\n'};
    const int h = open(strPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (h < 0) return false;
    bool bMarked = false;
    struct stat st {};
    if (fstat(h, &st) == 0 && S_ISREG(st.st_mode)) {
        for (off_t at = 0; at + 12 <= st.st_size && at <= (off_t(1) << 30); at = at ? at * 2 : 512) {
            uint8_t a[12];
            if (pread(h, a, sizeof a, at) != static_cast<ssize_t>(sizeof a)) break;
            if (std::memcmp(a, SIGNATURE, sizeof SIGNATURE) != 0) continue;
            bMarked = a[8] >= 2 && (a[11] & 0x05) != 0;
            break;
        }
    }
    close(h);
    return bMarked;
}

}  // namespace

bool CheckNotInUse(const std::string& strPath, std::string& strError)
{
    if (!MarkedOpenForWriting(strPath)) return true;
    strError = "cannot write " + strPath +
               ": open by another program (or left open by one that was killed: 'h5clear -s' clears the mark)";
    return false;
}

std::string GroupName(const SBoardMeta& meta) { return meta.strHost + ":" + std::to_string(meta.usPort); }

CHdf5File::~CHdf5File() { Abandon(); }

std::string CHdf5File::Failed(const std::string& strWhat) const
{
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
    const hid_t hFapl = FileAccess();
    m_hFile = H5Fcreate(strPath.c_str(), bOverwrite ? H5F_ACC_TRUNC : H5F_ACC_EXCL, H5P_DEFAULT, hFapl);
    H5Pclose(hFapl);
    if (m_hFile < 0) {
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
    MakeTypes();
    bool bOk = AttrString(m_hFile, "tool", "ravix scan") && AttrString(m_hFile, "tool_version", RAVIX_VERSION) &&
               AttrInt(m_hFile, "sequence", nSeq) &&
               AttrString(m_hFile, "run_id", vBoards.empty() ? std::string() : vBoards[0]->strRunId) &&
               AttrString(m_hFile, "file_start_time", IsoTime(std::chrono::system_clock::now()));
    for (const SBoardMeta* p : vBoards) {
        if (!bOk) break;
        const SBoardMeta& m = *p;
        SGroup& g = m_vGroups.emplace_back();
        g.nColumns = m.vColumns.size();
        g.vColumns = m.vColumns;
        g.strName = GroupName(m);
        // A single or multi-channel scan averages and subtracts volts, no
        // whole counts; an extended scan does both in counts. Any other
        // value that is no whole count is found as it is written (Unpack).
        g.fStep = m.fVoltsPerCount;
        g.bCounts = g.fStep > 0.0 && (m.eKind == EScanKind::Extended || (m.nAvg <= 1 && !m.bCal));
        const hid_t hGcpl = GroupCreation();
        g.hGroup = H5Gcreate2(m_hFile, g.strName.c_str(), H5P_DEFAULT, hGcpl, H5P_DEFAULT);
        H5Pclose(hGcpl);
        if (g.hGroup < 0) {
            bOk = false;
            break;
        }
        const hid_t h = g.hGroup;
        bOk = AttrString(h, "board", m.strBoard) && AttrString(h, "address", m.strHost) &&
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
        SEndValues none;
        bOk = bOk && ForEachEnd(none, [h](const char* pszName, hid_t hType, const void* pValue) {
                  return AttrScalar(h, pszName, hType, pValue);
              });
        const hsize_t nChunk = ChunkRows(m.fScanRate, g.nColumns);
        g.nChunkRows = nChunk;
        const hid_t hGapType = CommitType(h, "gap_t", m_hGapType);
        const hid_t hSegmentType = CommitType(h, "segment_t", m_hSegmentType);
        const hid_t hArrivalType = CommitType(h, "arrival_t", m_hArrivalType);
        g.hTime = CreateRows(h, "time", H5T_STD_I64LE, 0, nDeflate, AXIS_CHUNK_ROWS);
        g.hColumn = CreateColumns(h, m.vColumns);
        g.hVolts = CreateRows(h, "volts", g.bCounts ? H5T_STD_I32LE : H5T_IEEE_F64LE, g.nColumns, nDeflate, nChunk);
        g.hDigital = CreateRows(h, "digital", H5T_STD_U8LE, 0, nDeflate, nChunk);
        g.hScan = CreateRows(h, "scan", H5T_STD_U64LE, 0, nDeflate, AXIS_CHUNK_ROWS);
        g.hFlags = CreateRows(h, "flags", H5T_STD_U8LE, 0, nDeflate, nChunk);
        g.hGaps = CreateRows(h, "gaps", hGapType, 0, 0, MIN_CHUNK_ROWS);
        g.hSegments = CreateRows(h, "segments", hSegmentType, 0, 0, MIN_CHUNK_ROWS);
        g.hArrivals = CreateRows(h, "arrivals", hArrivalType, 0, nDeflate, ARRIVAL_CHUNK_ROWS);
        for (const hid_t t : {hGapType, hSegmentType, hArrivalType})
            if (t >= 0) H5Tclose(t);
        bOk = bOk && hGapType >= 0 && hSegmentType >= 0 && hArrivalType >= 0 && g.hVolts >= 0 && g.hDigital >= 0 &&
              g.hScan >= 0 && g.hTime >= 0 && g.hFlags >= 0 && g.hGaps >= 0 && g.hColumn >= 0 &&
              g.hSegments >= 0 && g.hArrivals >= 0;
        if (!bOk) break;
        // Dimension scales name the axes for netCDF readers: the rows' time,
        // the volts' column, and each table its own.
        bOk = IsOk({H5DSset_scale(g.hTime, "time") >= 0, H5DSset_scale(g.hColumn, "column") >= 0,
                    H5DSset_scale(g.hGaps, "gaps") >= 0, H5DSset_scale(g.hSegments, "segments") >= 0,
                    H5DSset_scale(g.hArrivals, "arrivals") >= 0,
                    H5DSattach_scale(g.hVolts, g.hTime, 0) >= 0, H5DSattach_scale(g.hVolts, g.hColumn, 1) >= 0,
                    H5DSattach_scale(g.hDigital, g.hTime, 0) >= 0, H5DSattach_scale(g.hScan, g.hTime, 0) >= 0,
                    H5DSattach_scale(g.hFlags, g.hTime, 0) >= 0});
        bOk = bOk && VoltsAttributes(g.hVolts, g.bCounts, g.fStep, m.vColumns) &&
              Described(g.hTime, "time of the scan", TIME_UNITS, TIME_DESCRIPTION) &&
              AttrString(g.hTime, "standard_name", "time") && AttrString(g.hTime, "calendar", "standard") &&
              AttrString(g.hTime, "axis", "T") && AttrString(g.hColumn, "long_name", "volts column") &&
              Described(g.hDigital, "digital inputs", "1",
                        "The board's digital-input byte sent with the row's first point: bit n is digital "
                        "input n, 1 high.") &&
              Described(g.hFlags, "point status", "1",
                        "Bits: 1 checksum error, 2 buffer overflow, 4 A/D fault; each stays set from when "
                        "the driver saw it until the board's next start.") &&
              AttrBytes(g.hFlags, "flag_masks", {ROW_CHKSUM_ERROR, ROW_OVERFLOW, ROW_AD_FAULT}) &&
              AttrString(g.hFlags, "flag_meanings", "checksum_error buffer_overflow ad_fault") &&
              Described(g.hScan, "scan number", "1",
                        "1 for the run's first scan, counting on over resumptions and files.") &&
              Described(g.hGaps, "lost and resumed links", "ns",
                        "row: the first row after the gap, in this file; lost, resumed: when the link was "
                        "lost and when the scan resumed, nanoseconds since 1970-01-01T00:00:00Z by this "
                        "machine's clock.") &&
              Described(g.hSegments, "segments of the time axis", "ns",
                        "row: the segment's first row in this file; scan: its scan number; start: its time, "
                        "nanoseconds since 1970-01-01T00:00:00Z; period: nanoseconds from row to row. "
                        "time[r] = start + round((r - row) * period) for the rows up to the next segment.") &&
              Described(g.hArrivals, "arrival of each delivery", "ns",
                        "row: the delivery's first row, in this file; time: when it reached the recording "
                        "machine, nanoseconds since 1970-01-01T00:00:00Z by its clock.");
    }
    // The single-writer mode starts with no named datatype open, and the
    // tables' datasets hold theirs: they are opened again once it runs.
    for (SGroup& g : m_vGroups)
        for (int64_t* p : {&g.hGaps, &g.hSegments, &g.hArrivals})
            if (*p >= 0) {
                H5Dclose(*p);
                *p = -1;
            }
    bOk = bOk && H5Fstart_swmr_write(m_hFile) >= 0;
    for (SGroup& g : m_vGroups) {
        if (!bOk) break;
        g.hGaps = OpenRows(g.hGroup, "gaps");
        g.hSegments = OpenRows(g.hGroup, "segments");
        g.hArrivals = OpenRows(g.hGroup, "arrivals");
        bOk = g.hGaps >= 0 && g.hSegments >= 0 && g.hArrivals >= 0;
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
    g.hGroup = H5Gopen2(m_hFile, g.strName.c_str(), H5P_DEFAULT);
    if (g.hGroup < 0) return false;
    g.hVolts = OpenRows(g.hGroup, "volts");
    g.hDigital = OpenRows(g.hGroup, "digital");
    g.hScan = OpenRows(g.hGroup, "scan");
    g.hTime = OpenRows(g.hGroup, "time");
    g.hFlags = OpenRows(g.hGroup, "flags");
    g.hGaps = OpenRows(g.hGroup, "gaps");
    g.hColumn = H5Dopen2(g.hGroup, "column", H5P_DEFAULT);
    g.hSegments = OpenRows(g.hGroup, "segments");
    g.hArrivals = OpenRows(g.hGroup, "arrivals");
    return g.hVolts >= 0 && g.hDigital >= 0 && g.hScan >= 0 && g.hTime >= 0 && g.hFlags >= 0 && g.hGaps >= 0 &&
           g.hColumn >= 0 && g.hSegments >= 0 && g.hArrivals >= 0;
}

bool CHdf5File::Reopen(std::string& strError)
{
    // The library keeps memory per flush of a file in the single-writer
    // mode that only a close gives back: closed and opened again now and
    // then, the file keeps the tool's memory flat on a run of days.
    CloseHandles();
    // Another file (a FIFO, say) put under the name meanwhile is not opened:
    // the library's open of it could wait for good.
    struct stat st {};
    if (stat(m_strPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != m_ullDevice ||
        st.st_ino != m_ullInode) {
        strError = "cannot write " + m_strPath + ": the file was moved or replaced while it was written";
        return false;
    }
    const hid_t hFapl = FileAccess();
    m_hFile = H5Fopen(m_strPath.c_str(), H5F_ACC_RDWR | H5F_ACC_SWMR_WRITE, hFapl);
    H5Pclose(hFapl);
    if (m_hFile < 0) {
        strError = Failed("opening it again");
        return false;
    }
    MakeTypes();
    bool bOk = true;
    for (SGroup& g : m_vGroups) bOk = OpenDatasets(g) && bOk;
    if (!bOk) {
        strError = Failed("opening its datasets again");
        return false;
    }
    return true;
}

void CHdf5File::CloseHandles()
{
    for (SGroup& g : m_vGroups) {
        for (int64_t* p : {&g.hVolts, &g.hDigital, &g.hFlags, &g.hScan, &g.hTime, &g.hGaps, &g.hColumn, &g.hSegments,
                           &g.hArrivals, &g.hGroup}) {
            if (*p < 0) continue;
            if (p == &g.hGroup) H5Gclose(*p);
            else H5Dclose(*p);
            *p = -1;
        }
    }
    for (int64_t* p : {&m_hGapType, &m_hSegmentType, &m_hArrivalType}) {
        if (*p >= 0) H5Tclose(*p);
        *p = -1;
    }
    if (m_hFile >= 0) H5Fclose(m_hFile);
    m_hFile = -1;
}

void CHdf5File::MakeTypes()
{
    m_hGapType = H5Tcreate(H5T_COMPOUND, sizeof(SGapRecord));
    H5Tinsert(m_hGapType, "row", HOFFSET(SGapRecord, ullRow), H5T_STD_U64LE);
    H5Tinsert(m_hGapType, "lost", HOFFSET(SGapRecord, llLost), H5T_STD_I64LE);
    H5Tinsert(m_hGapType, "resumed", HOFFSET(SGapRecord, llResumed), H5T_STD_I64LE);
    m_hSegmentType = H5Tcreate(H5T_COMPOUND, sizeof(SSegmentRecord));
    H5Tinsert(m_hSegmentType, "row", HOFFSET(SSegmentRecord, ullRow), H5T_STD_U64LE);
    H5Tinsert(m_hSegmentType, "scan", HOFFSET(SSegmentRecord, ullScan), H5T_STD_U64LE);
    H5Tinsert(m_hSegmentType, "start", HOFFSET(SSegmentRecord, llStart), H5T_STD_I64LE);
    H5Tinsert(m_hSegmentType, "period", HOFFSET(SSegmentRecord, fPeriod), H5T_IEEE_F64LE);
    m_hArrivalType = H5Tcreate(H5T_COMPOUND, sizeof(SArrivalRecord));
    H5Tinsert(m_hArrivalType, "row", HOFFSET(SArrivalRecord, ullRow), H5T_STD_U64LE);
    H5Tinsert(m_hArrivalType, "time", HOFFSET(SArrivalRecord, llTime), H5T_STD_I64LE);
}

bool CHdf5File::Extend(SGroup& g, uint64_t ullRows)
{
    if (ullRows <= g.ullRows) return true;
    const hsize_t size[2] = {ullRows, g.nColumns};
    for (const int64_t h : {g.hVolts, g.hDigital, g.hFlags, g.hScan, g.hTime})
        if (H5Dset_extent(h, size) < 0) return false;
    g.ullRows = ullRows;
    // The time and scan chunks these rows reach, written ahead.
    while (g.ullAxisChunksDone * AXIS_CHUNK_ROWS < ullRows) {
        if (!WriteAxisChunk(g, g.ullAxisChunksDone)) return false;
        ++g.ullAxisChunksDone;
    }
    return true;
}

// The time and scan of every row of an axis chunk, by the segments known:
// rows past the last one's known rows as that segment would go on.
bool CHdf5File::WriteAxisChunk(SGroup& g, uint64_t ullChunk)
{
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
        const uint64_t ullAfter = r >= s.ullRow ? r - s.ullRow : 0;
        vTime[i] = RowTimeOf(s.llStart, ullAfter, s.fPeriod);
        vScan[i] = s.ullScan + ullAfter;
    }
    const hsize_t offset[1] = {ullFirst};
    const std::size_t nBytes = AXIS_CHUNK_ROWS * sizeof(int64_t);
    for (const auto& d : {std::pair<int64_t, const void*>{g.hTime, vTime.data()}, {g.hScan, vScan.data()}}) {
        std::size_t nOut = 0;
        const uint8_t* p = encoder.Encode(m_nDeflate > 0 ? AXIS_DEFLATE_LEVEL : 0, d.second, nBytes, nBytes,
                                          sizeof(int64_t), nOut);
        if (!p || H5Dwrite_chunk(d.first, H5P_DEFAULT, 0, offset, nOut, p) < 0) return false;
    }
    return true;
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
        int64_t hSet;
        const void* p;
        std::size_t nRowBytes, nElement;
    } sets[] = {{g.hVolts, g.bCounts ? static_cast<const void*>(vCounts.data()) : c.vVolts.data(),
                 g.nColumns * nVolt, nVolt},
                {g.hDigital, c.vDigital.data(), 1, 1},
                {g.hFlags, c.vFlags.data(), 1, 1}};
    for (const auto& d : sets) {
        std::size_t nOut = 0;
        const uint8_t* p = encoder.Encode(m_nDeflate, d.p, nRows * d.nRowBytes, nFull * d.nRowBytes, d.nElement, nOut);
        if (!p || H5Dwrite_chunk(d.hSet, H5P_DEFAULT, 0, offset, nOut, p) < 0) return false;
    }
    return true;
}

bool CHdf5File::WriteArrivals(SGroup& g)
{
    const std::size_t n = g.vArrivals.size();
    if (n == 0 || g.ullArrivalChunkFirst + n == g.ullArrivals) return true;
    const hsize_t size[1] = {g.ullArrivalChunkFirst + n};
    if (H5Dset_extent(g.hArrivals, size) < 0) return false;
    g.ullArrivals = size[0];
    thread_local std::vector<SArrivalRecord> v;
    v.clear();
    for (const SRowBlock::SArrival& a : g.vArrivals) v.push_back({a.ullRow, a.llTime});
    thread_local SChunkEncoder encoder;
    const hsize_t offset[1] = {g.ullArrivalChunkFirst};
    std::size_t nOut = 0;
    const uint8_t* p = encoder.Encode(m_nDeflate, v.data(), n * sizeof(SArrivalRecord),
                                      ARRIVAL_CHUNK_ROWS * sizeof(SArrivalRecord), sizeof(SArrivalRecord), nOut);
    return p && H5Dwrite_chunk(g.hArrivals, H5P_DEFAULT, 0, offset, nOut, p) >= 0;
}

// The block's segments from file row ullBefore on; the file's first rows
// always begin one, continuing the board's segment of the file before.
bool CHdf5File::AddSegments(SGroup& g, const SRowBlock& b, uint64_t ullBefore)
{
    std::vector<SSegmentRecord> vNew;
    for (const SRowBlock::SSegmentMark& m : b.vSegments) {
        if (!m.bNew && !g.vSegments.empty()) continue;
        const uint64_t ullRow = ullBefore + m.ullRow;
        g.vSegments.push_back({ullRow, m.ullScan, m.llTime, m.fPeriod});
        vNew.push_back({ullRow, m.ullScan, m.llTime, m.fPeriod});
        // A chunk of time and scan written ahead with the segment before is
        // written again.
        g.ullAxisChunksDone = std::min<uint64_t>(g.ullAxisChunksDone, ullRow / AXIS_CHUNK_ROWS);
    }
    if (!AppendRows(g.hSegments, m_hSegmentType, g.ullSegmentsInFile, vNew.size(), 0, vNew.data())) return false;
    g.ullSegmentsInFile += vNew.size();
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
    if (!AppendRows(g.hGaps, m_hGapType, g.ullGaps, vGaps.size(), 0, vGaps.data())) {
        strError = Failed("appending rows");
        return false;
    }
    g.ullGaps += vGaps.size();
    if (n == 0) return true;
    if (!AddSegments(g, b, ullBefore)) {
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
        if (!WriteArrivals(g)) {
            strError = Failed("appending rows");
            return false;
        }
        g.ullArrivalChunkFirst += ARRIVAL_CHUNK_ROWS;
        g.vArrivals.clear();
    }
    const std::size_t nFull = (g.chunk.Rows() + n) / g.nChunkRows;
    if (nFull > 0 && !Extend(g, g.ullChunkFirst + nFull * g.nChunkRows)) {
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
        if (!Extend(g, ullAll) || !WriteChunk(g, g.chunk.Rows()) || !WriteArrivals(g)) {
            strError = Failed("appending rows");
            return false;
        }
    }
    if (H5Fflush(m_hFile, H5F_SCOPE_LOCAL) < 0) {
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
// a plain one for it, and then again as before.
bool CHdf5File::Unpack(SGroup& g)
{
    const std::string strName = g.strName;
    const uint64_t ullRows = g.ullRows;
    const std::size_t nColumns = g.nColumns;
    const std::vector<std::string> vColumns = g.vColumns;
    CloseHandles();
    const hid_t hFapl = FileAccess();
    const hid_t hFile = H5Fopen(m_strPath.c_str(), H5F_ACC_RDWR, hFapl);
    H5Pclose(hFapl);
    if (hFile < 0) return false;
    const hid_t hGroup = H5Gopen2(hFile, strName.c_str(), H5P_DEFAULT);
    const hid_t hOld = hGroup >= 0 ? H5Dopen2(hGroup, "volts", H5P_DEFAULT) : -1;
    const hid_t hTime = hGroup >= 0 ? H5Dopen2(hGroup, "time", H5P_DEFAULT) : -1;
    const hid_t hColumn = hGroup >= 0 ? H5Dopen2(hGroup, "column", H5P_DEFAULT) : -1;
    bool bOk = hOld >= 0 && hTime >= 0 && hColumn >= 0;
    std::vector<int32_t> vCounts(static_cast<std::size_t>(ullRows) * nColumns);
    if (bOk && !vCounts.empty())
        bOk = H5Dread(hOld, H5T_NATIVE_INT32, H5S_ALL, H5S_ALL, H5P_DEFAULT, vCounts.data()) >= 0;
    std::vector<double> vVolts(vCounts.size());
    for (std::size_t i = 0; i < vCounts.size(); ++i) vVolts[i] = static_cast<double>(vCounts[i]) * g.fStep;
    if (bOk) {
        bOk = H5DSdetach_scale(hOld, hTime, 0) >= 0 && H5DSdetach_scale(hOld, hColumn, 1) >= 0;
    }
    if (hOld >= 0) H5Dclose(hOld);
    if (bOk) bOk = H5Ldelete(hGroup, "volts", H5P_DEFAULT) >= 0;
    const hid_t hNew = bOk ? CreateRows(hGroup, "volts", H5T_IEEE_F64LE, nColumns, m_nDeflate, g.nChunkRows) : -1;
    bOk = hNew >= 0 && AppendRows(hNew, H5T_NATIVE_DOUBLE, 0, static_cast<std::size_t>(ullRows), nColumns,
                                  vVolts.data()) &&
          H5DSattach_scale(hNew, hTime, 0) >= 0 && H5DSattach_scale(hNew, hColumn, 1) >= 0 &&
          VoltsAttributes(hNew, false, g.fStep, vColumns) && AttrString(hGroup, "volts_form", "volts");
    if (hNew >= 0) H5Dclose(hNew);
    for (const hid_t h : {hTime, hColumn})
        if (h >= 0) H5Dclose(h);
    if (hGroup >= 0) H5Gclose(hGroup);
    if (H5Fclose(hFile) < 0) bOk = false;
    g.bCounts = false;
    std::string strError;
    return bOk && Reopen(strError);
}

uint64_t CHdf5File::Size() const
{
    hsize_t n = 0;
    if (m_hFile >= 0) H5Fget_filesize(m_hFile, &n);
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
        for (const int64_t h : {g.hVolts, g.hDigital, g.hFlags, g.hScan, g.hTime}) {
            const hsize_t size[2] = {g.ullFlushedRows, g.nColumns};
            if (h >= 0) H5Dset_extent(h, size);
        }
        const struct {
            int64_t h;
            uint64_t& ullNow;
            uint64_t ullFlushed;
        } tables[] = {{g.hGaps, g.ullGaps, g.ullFlushedGaps},
                      {g.hSegments, g.ullSegmentsInFile, g.ullFlushedSegments},
                      {g.hArrivals, g.ullArrivals, g.ullFlushedArrivals}};
        for (const auto& t : tables) {
            const hsize_t size[1] = {t.ullFlushed};
            if (t.h >= 0) H5Dset_extent(t.h, size);
            t.ullNow = t.ullFlushed;
        }
        g.ullRows = g.ullFlushedRows;
    }
    if (bCut && m_hFile >= 0) H5Fflush(m_hFile, H5F_SCOPE_LOCAL);
    CloseHandles();
    H5Eclear2(H5E_DEFAULT);
}

bool CHdf5File::Close(const std::vector<SGroupEnd>& vEnds, std::string& strError)
{
    // The single-writer mode allows no new attribute: those of the end,
    // made at the start, are written over in place, which takes no room.
    if (m_hFile < 0 || !Flush(0.0, strError)) {
        if (strError.empty()) strError = Failed("closing it");
        return false;
    }
    bool bOk = true;
    for (std::size_t k = 0; k < vEnds.size() && k < m_vGroups.size() && bOk; ++k) {
        const SLinkCounters& c = vEnds[k].counters;
        SEndValues v;
        std::snprintf(v.szEnd, sizeof v.szEnd, "%s", IsoTime(vEnds[k].tEnd).c_str());
        v.ullPoints = c.ullPoints;
        v.ullScans = c.ullScans;
        v.ullChkSum = c.ullChkSumErrors;
        v.ullOverflows = c.ullOverflows;
        v.ullAdFaults = c.ullAdFaults;
        v.ullReconnects = c.ullReconnects;
        v.fSecondsLost = c.fSecondsLost;
        v.fLongestGap = c.fLongestGap;
        v.ullRowsWritten = c.ullRowsWritten;
        const SGroup& g = m_vGroups[k];
        v.ullRowsInFile = g.ullRows;
        if (g.ullRows > 0 && !g.vSegments.empty()) {
            const SSegment& s = g.vSegments.back();
            const int64_t llLast = RowTimeOf(s.llStart, g.ullRows - 1 - s.ullRow, s.fPeriod);
            const auto Wall = [](int64_t ll) {
                return WallTime(std::chrono::duration_cast<WallTime::duration>(std::chrono::nanoseconds(ll)));
            };
            std::snprintf(v.szFirstRow, sizeof v.szFirstRow, "%s", IsoTime(Wall(g.vSegments.front().llStart)).c_str());
            std::snprintf(v.szLastRow, sizeof v.szLastRow, "%s", IsoTime(Wall(llLast)).c_str());
        }
        const hid_t h = g.hGroup;
        bOk = ForEachEnd(v, [h](const char* pszName, hid_t hType, const void* pValue) {
            return AttrRewrite(h, pszName, hType, pValue);
        });
    }
    if (bOk && H5Fflush(m_hFile, H5F_SCOPE_LOCAL) < 0) bOk = false;
    if (!bOk) {
        strError = Failed("storing the boards' counters");
        return false;
    }
    for (SGroup& g : m_vGroups) {
        for (int64_t* p : {&g.hVolts, &g.hDigital, &g.hFlags, &g.hScan, &g.hTime, &g.hGaps, &g.hColumn, &g.hSegments,
                           &g.hArrivals})
            if (*p >= 0 && H5Dclose(*p) < 0) bOk = false;
        if (g.hGroup >= 0 && H5Gclose(g.hGroup) < 0) bOk = false;
        g.hGroup = -1;
        g.hVolts = g.hDigital = g.hFlags = g.hScan = g.hTime = g.hGaps = g.hColumn = g.hSegments = g.hArrivals = -1;
    }
    for (int64_t* p : {&m_hGapType, &m_hSegmentType, &m_hArrivalType}) {
        if (*p >= 0) H5Tclose(*p);
        *p = -1;
    }
    if (H5Fclose(m_hFile) < 0) bOk = false;
    m_hFile = -1;
    if (!bOk) strError = Failed("closing it");
    return bOk;
}

}  // namespace cli
