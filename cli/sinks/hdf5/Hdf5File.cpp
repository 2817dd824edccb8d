#include "Hdf5File.h"

#include "OutputFiles.h"

#include <hdf5.h>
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
// rate every chunk is written once. Longer chunks would compress a little
// better and cost less per row, but would be flushed part-filled.
constexpr std::size_t METADATA_CACHE_BYTES = 256 * 1024;
constexpr double CHUNK_SECONDS = 0.5;
constexpr hsize_t MIN_CHUNK_ROWS = 16, MAX_CHUNK_BYTES = 1 << 20;
constexpr int DEFLATE_MEM_LEVEL = 6;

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
    uint64_t ullPoints = 0, ullScans = 0, ullChkSum = 0, ullOverflows = 0, ullAdFaults = 0, ullReconnects = 0;
    double fSecondsLost = 0.0, fLongestGap = 0.0;
    uint64_t ullRowsWritten = 0, ullRowsInFile = 0;
};

template <typename F>
bool ForEachEnd(SEndValues& v, F fn)
{
    const hid_t hText = EndTimeType();
    const bool bOk = fn("end_time", hText, v.szEnd) && fn("points", H5T_NATIVE_UINT64, &v.ullPoints) &&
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
        vOut.resize(deflateBound(&z, nFull));
        z.next_in = vPlain.data();
        z.avail_in = static_cast<uInt>(nFull);
        z.next_out = vOut.data();
        z.avail_out = static_cast<uInt>(vOut.size());
        if (deflate(&z, Z_FINISH) != Z_STREAM_END) return nullptr;
        nOut = vOut.size() - z.avail_out;
        return vOut.data();
    }
};

}  // namespace

void SRowBlock::Clear()
{
    vVolts.clear();
    vDigital.clear();
    vFlags.clear();
    vScan.clear();
    vTime.clear();
    vGaps.clear();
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
    MakeGapType();
    bool bOk = AttrString(m_hFile, "tool", "ravix scan") && AttrString(m_hFile, "tool_version", RAVIX_VERSION) &&
               AttrInt(m_hFile, "sequence", nSeq) &&
               AttrString(m_hFile, "run_id", vBoards.empty() ? std::string() : vBoards[0]->strRunId) &&
               AttrString(m_hFile, "file_start_time", IsoTime(std::chrono::system_clock::now()));
    for (const SBoardMeta* p : vBoards) {
        if (!bOk) break;
        const SBoardMeta& m = *p;
        SGroup& g = m_vGroups.emplace_back();
        g.nColumns = m.vColumns.size();
        g.strName = GroupName(m);
        g.hGroup = H5Gcreate2(m_hFile, g.strName.c_str(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
        if (g.hGroup < 0) {
            bOk = false;
            break;
        }
        const hid_t h = g.hGroup;
        bOk = AttrString(h, "board", m.strBoard) && AttrString(h, "address", m.strHost) &&
              AttrInt(h, "port", m.usPort) && AttrString(h, "firmware", m.strFirmware) &&
              AttrString(h, "input_range", m.strRange) && AttrInt(h, "input_range_code", m.bRangeCode) &&
              AttrDouble(h, "rate_asked", m.fRateAsked) && AttrDouble(h, "rate", m.fRateAchieved) &&
              AttrDouble(h, "scan_rate", m.fScanRate) && AttrInt(h, "averaging", m.nAvg) &&
              AttrString(h, "scan_kind", m.strScanKind) && AttrString(h, "channels", m.strChannels) &&
              AttrStrings(h, "columns", m.vColumns) && AttrInt(h, "mux_inverted", m.bMuxInverted ? 1 : 0) &&
              AttrString(h, "mode", m.strMode) && AttrString(h, "trigger", m.strTrigger) &&
              AttrString(h, "start_time", IsoTime(m.tStart)) && AttrString(h, "units", "V") &&
              AttrString(h, "flags_bits", "1 checksum error, 2 buffer overflow, 4 A/D fault");
        SEndValues none;
        bOk = bOk && ForEachEnd(none, [h](const char* pszName, hid_t hType, const void* pValue) {
                  return AttrScalar(h, pszName, hType, pValue);
              });
        const hsize_t nChunk = ChunkRows(m.fScanRate, g.nColumns);
        g.nChunkRows = nChunk;
        g.hVolts = CreateRows(h, "volts", H5T_IEEE_F64LE, g.nColumns, nDeflate, nChunk);
        g.hDigital = CreateRows(h, "digital", H5T_STD_U8LE, 0, nDeflate, nChunk);
        g.hScan = CreateRows(h, "scan", H5T_STD_U64LE, 0, nDeflate, nChunk);
        g.hTime = CreateRows(h, "time", H5T_STD_I64LE, 0, nDeflate, nChunk);
        g.hFlags = CreateRows(h, "flags", H5T_STD_U8LE, 0, nDeflate, nChunk);
        g.hGaps = CreateRows(h, "gaps", m_hGapType, 0, 0, MIN_CHUNK_ROWS);
        bOk = bOk && g.hVolts >= 0 && g.hDigital >= 0 && g.hScan >= 0 && g.hTime >= 0 && g.hFlags >= 0 &&
              g.hGaps >= 0 && AttrStrings(g.hVolts, "columns", m.vColumns) && AttrString(g.hVolts, "units", "V") &&
              AttrString(g.hTime, "units", "ns since 1970-01-01T00:00:00Z");
    }
    if (!bOk || H5Fstart_swmr_write(m_hFile) < 0) {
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
    return g.hVolts >= 0 && g.hDigital >= 0 && g.hScan >= 0 && g.hTime >= 0 && g.hFlags >= 0 && g.hGaps >= 0;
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
    MakeGapType();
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
        for (int64_t* p : {&g.hVolts, &g.hDigital, &g.hFlags, &g.hScan, &g.hTime, &g.hGaps, &g.hGroup}) {
            if (*p < 0) continue;
            if (p == &g.hGroup) H5Gclose(*p);
            else H5Dclose(*p);
            *p = -1;
        }
    }
    if (m_hGapType >= 0) H5Tclose(m_hGapType);
    m_hGapType = -1;
    if (m_hFile >= 0) H5Fclose(m_hFile);
    m_hFile = -1;
}

void CHdf5File::MakeGapType()
{
    m_hGapType = H5Tcreate(H5T_COMPOUND, sizeof(SGapRecord));
    H5Tinsert(m_hGapType, "row", HOFFSET(SGapRecord, ullRow), H5T_NATIVE_UINT64);
    H5Tinsert(m_hGapType, "lost", HOFFSET(SGapRecord, llLost), H5T_NATIVE_INT64);
    H5Tinsert(m_hGapType, "resumed", HOFFSET(SGapRecord, llResumed), H5T_NATIVE_INT64);
}

bool CHdf5File::Extend(SGroup& g, uint64_t ullRows)
{
    if (ullRows <= g.ullRows) return true;
    const hsize_t size[2] = {ullRows, g.nColumns};
    for (const int64_t h : {g.hVolts, g.hDigital, g.hFlags, g.hScan, g.hTime})
        if (H5Dset_extent(h, size) < 0) return false;
    g.ullRows = ullRows;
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
    const struct {
        int64_t hSet;
        const void* p;
        std::size_t nRowBytes, nElement;
    } sets[] = {{g.hVolts, c.vVolts.data(), g.nColumns * sizeof(double), sizeof(double)},
                {g.hDigital, c.vDigital.data(), 1, 1},
                {g.hScan, c.vScan.data(), sizeof(uint64_t), sizeof(uint64_t)},
                {g.hTime, c.vTime.data(), sizeof(int64_t), sizeof(int64_t)},
                {g.hFlags, c.vFlags.data(), 1, 1}};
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
    if (!AppendRows(g.hGaps, m_hGapType, g.ullGaps, vGaps.size(), 0, vGaps.data())) {
        strError = Failed("appending rows");
        return false;
    }
    g.ullGaps += vGaps.size();
    if (n == 0) return true;
    if (ullBefore == g.ullFlushedRows) {
        g.tPending = tNow;
        g.llPendingTime = b.vTime[0];
    }
    if (ullBefore == g.ullRows) {
        g.tUnwritten = tNow;
        g.llUnwrittenTime = b.vTime[0];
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
        AppendPart(g.chunk.vTime, b.vTime, nDone, m);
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
            g.llUnwrittenTime = b.vTime[nDone];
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
        if (!Extend(g, ullAll) || !WriteChunk(g, g.chunk.Rows())) {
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
        // Rows still held wait since they came in.
        g.tPending = g.tUnwritten;
        g.llPendingTime = g.llUnwrittenTime;
    }
    return true;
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
        if (g.ullRows == g.ullFlushedRows && g.ullGaps == g.ullFlushedGaps) continue;
        bCut = true;
        for (const int64_t h : {g.hVolts, g.hDigital, g.hFlags, g.hScan, g.hTime}) {
            const hsize_t size[2] = {g.ullFlushedRows, g.nColumns};
            if (h >= 0) H5Dset_extent(h, size);
        }
        const hsize_t gaps[1] = {g.ullFlushedGaps};
        if (g.hGaps >= 0) H5Dset_extent(g.hGaps, gaps);
        g.ullRows = g.ullFlushedRows;
        g.ullGaps = g.ullFlushedGaps;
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
        v.ullRowsInFile = m_vGroups[k].ullRows;
        const hid_t h = m_vGroups[k].hGroup;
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
        for (int64_t* p : {&g.hVolts, &g.hDigital, &g.hFlags, &g.hScan, &g.hTime, &g.hGaps})
            if (*p >= 0 && H5Dclose(*p) < 0) bOk = false;
        if (g.hGroup >= 0 && H5Gclose(g.hGroup) < 0) bOk = false;
        g.hGroup = -1;
        g.hVolts = g.hDigital = g.hFlags = g.hScan = g.hTime = g.hGaps = -1;
    }
    if (m_hGapType >= 0) H5Tclose(m_hGapType);
    m_hGapType = -1;
    if (H5Fclose(m_hFile) < 0) bOk = false;
    m_hFile = -1;
    if (!bOk) strError = Failed("closing it");
    return bOk;
}

}  // namespace cli
