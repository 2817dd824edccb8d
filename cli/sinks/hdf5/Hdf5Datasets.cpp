#include "Hdf5Datasets.h"

#include "Hdf5Attributes.h"
#include "Hdf5Errors.h"

#include <algorithm>

namespace cli {

namespace {

// A file's metadata cache: a base, and room for each group's object
// headers, which the library keeps pinned while they are open. A cache too
// small for what a file holds pinned crashes the library (a file holding
// every board of a rack of 64 came within a few kilobytes of it at 256 kB).
constexpr std::size_t METADATA_CACHE_BYTES = 256 * 1024;
constexpr std::size_t METADATA_CACHE_BYTES_PER_GROUP = 32 * 1024;

// A group's few dozen attributes and dozen links kept in its object
// header: in the library's dense form each group also holds a B-tree and a
// heap with room to spare, more bytes than a minute's time axis.
constexpr unsigned GROUP_COMPACT_ATTRIBUTES = 64, GROUP_COMPACT_LINKS = 32;

// A write that converts its values (the column names' strings) gets a
// conversion buffer of their size: the library's default is a megabyte,
// cleared for each write: about 40 % of the time of making a file.
CPropertyList SmallTransfer(std::size_t nBytes)
{
    CPropertyList hDxpl(H5Pcreate(H5P_DATASET_XFER));
    H5Pset_buffer(hDxpl.Get(), std::max<std::size_t>(nBytes, 1024), nullptr, nullptr);
    return hDxpl;
}

}  // namespace

// The rows' chunks are written whole, past the library's chunk cache: it
// is left without room, so that memory stays flat however many boards and
// however long the run.
CPropertyList RowsAccess()
{
    CPropertyList hDapl(H5Pcreate(H5P_DATASET_ACCESS));
    H5Pset_chunk_cache(hDapl.Get(), 1, 0, 1.0);
    return hDapl;
}

CDatasetHandle OpenRows(hid_t hGroup, const char* pszName)
{
    const CPropertyList hDapl = RowsAccess();
    return CDatasetHandle(H5Dopen2(hGroup, pszName, hDapl.Get()));
}

CDatasetHandle CreateRows(hid_t hGroup, const char* pszName, hid_t hType, std::size_t nColumns, int nDeflate,
                          hsize_t nChunkRows)
{
    const int nRank = nColumns ? 2 : 1;
    const hsize_t dims[2] = {0, nColumns}, maxDims[2] = {H5S_UNLIMITED, nColumns};
    const hsize_t chunk[2] = {nChunkRows, nColumns ? nColumns : 1};
    const CSpaceHandle hSpace(H5Screate_simple(nRank, dims, maxDims));
    const CPropertyList hDcpl(H5Pcreate(H5P_DATASET_CREATE));
    H5Pset_chunk(hDcpl.Get(), nRank, chunk);
    if (nDeflate > 0) {
        H5Pset_shuffle(hDcpl.Get());
        H5Pset_deflate(hDcpl.Get(), static_cast<unsigned>(nDeflate));
    }
    const CPropertyList hDapl = RowsAccess();
    return CDatasetHandle(H5Dcreate2(hGroup, pszName, hType, hSpace.Get(), H5P_DEFAULT, hDcpl.Get(), hDapl.Get()));
}

bool AppendRows(hid_t hSet, hid_t hMemType, uint64_t ullFrom, std::size_t nRows, std::size_t nColumns,
                const void* pData)
{
    if (nRows == 0) return true;
    const int nRank = nColumns ? 2 : 1;
    const hsize_t size[2] = {ullFrom + nRows, nColumns};
    if (H5Dset_extent(hSet, size) < 0) return false;
    CErrorsKept errors;   // the reason of a failed write, past the spaces' close
    const CSpaceHandle hFile(H5Dget_space(hSet));
    const hsize_t start[2] = {ullFrom, 0}, count[2] = {nRows, nColumns};
    H5Sselect_hyperslab(hFile.Get(), H5S_SELECT_SET, start, nullptr, count, nullptr);
    const CSpaceHandle hMem(H5Screate_simple(nRank, count, nullptr));
    return H5Dwrite(hSet, hMemType, hMem.Get(), hFile.Get(), H5P_DEFAULT, pData) >= 0 || errors.Fail();
}

CPropertyList FileAccess(std::size_t nGroups)
{
    CPropertyList hFapl(H5Pcreate(H5P_FILE_ACCESS));
    H5Pset_libver_bounds(hFapl.Get(), H5F_LIBVER_LATEST, H5F_LIBVER_LATEST);
    // Each file's metadata cache would grow to many megabytes over a long
    // run; with a file per board that is the tool's memory. A small fixed
    // cache holds what the growing datasets need.
    const std::size_t nCache = METADATA_CACHE_BYTES + METADATA_CACHE_BYTES_PER_GROUP * nGroups;
    H5AC_cache_config_t mdc{};
    mdc.version = H5AC__CURR_CACHE_CONFIG_VERSION;
    if (H5Pget_mdc_config(hFapl.Get(), &mdc) >= 0) {
        mdc.set_initial_size = true;
        mdc.initial_size = nCache;
        mdc.min_size = nCache;
        mdc.max_size = nCache;
        mdc.incr_mode = H5C_incr__off;
        mdc.flash_incr_mode = H5C_flash_incr__off;
        mdc.decr_mode = H5C_decr__off;
        H5Pset_mdc_config(hFapl.Get(), &mdc);
    }
    return hFapl;
}

CPropertyList GroupCreation()
{
    CPropertyList hGcpl(H5Pcreate(H5P_GROUP_CREATE));
    H5Pset_attr_phase_change(hGcpl.Get(), GROUP_COMPACT_ATTRIBUTES, GROUP_COMPACT_ATTRIBUTES - 1);
    H5Pset_link_phase_change(hGcpl.Get(), GROUP_COMPACT_LINKS, GROUP_COMPACT_LINKS - 1);
    return hGcpl;
}

CDatasetHandle CreateColumns(hid_t hGroup, const std::vector<std::string>& vColumns)
{
    std::vector<const char*> vp;
    for (const std::string& str : vColumns) vp.push_back(str.c_str());
    const hsize_t n = vp.size();
    const CTypeHandle t = StringType();
    const CSpaceHandle hSpace(H5Screate_simple(1, &n, nullptr));
    CDatasetHandle h(H5Dcreate2(hGroup, "column", t.Get(), hSpace.Get(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT));
    const CPropertyList hDxpl = SmallTransfer(vp.size() * sizeof(hvl_t));
    if (h.Valid() && n > 0 && H5Dwrite(h.Get(), t.Get(), H5S_ALL, H5S_ALL, hDxpl.Get(), vp.data()) < 0) return {};
    return h;
}

CTypeHandle CommitType(hid_t hGroup, const char* pszName, hid_t hType)
{
    CTypeHandle t(H5Tcopy(hType));
    if (H5Tcommit2(hGroup, pszName, t.Get(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT) < 0) return {};
    return t;
}

}  // namespace cli
