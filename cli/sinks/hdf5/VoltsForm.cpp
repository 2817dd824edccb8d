#include "VoltsForm.h"

#include "Hdf5Attributes.h"
#include "Hdf5Datasets.h"
#include "Hdf5Errors.h"

#include <hdf5_hl.h>

namespace cli {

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

namespace {

// The float64 volts while they are written, before they take the counts' place.
constexpr const char* NEW_VOLTS = "volts_float64";

// The rows as float64 volts in a dataset of the group under NEW_VOLTS, with
// their attributes, all of it on the disk; on failure the name is gone
// again, and errors holds the library's reason.
bool WriteNewVolts(hid_t hFile, hid_t hGroup, const std::vector<double>& vVolts, uint64_t ullRows,
                   std::size_t nColumns, double fStep, const std::vector<std::string>& vColumns, int nDeflate,
                   uint64_t nChunkRows, CErrorsKept& errors)
{
    CDatasetHandle hNew = CreateRows(hGroup, NEW_VOLTS, H5T_IEEE_F64LE, nColumns, nDeflate, nChunkRows);
    bool bOk = (hNew.Valid() &&
                AppendRows(hNew.Get(), H5T_NATIVE_DOUBLE, 0, static_cast<std::size_t>(ullRows), nColumns,
                           vVolts.data()) &&
                VoltsAttributes(hNew.Get(), false, fStep, vColumns)) ||
               errors.Fail();
    // Its chunks leave the cache at its close; the flush puts what
    // describes them on the disk too, or tells that the disk is full.
    bOk = (hNew.Close() && bOk && H5Fflush(hFile, H5F_SCOPE_LOCAL) >= 0) || errors.Fail();
    if (!bOk && H5Lexists(hGroup, NEW_VOLTS, H5P_DEFAULT) > 0) H5Ldelete(hGroup, NEW_VOLTS, H5P_DEFAULT);
    return bOk;
}

}  // namespace

bool VoltsToFloat64(hid_t hFile, const std::string& strGroup, uint64_t ullRows, std::size_t nColumns, double fStep,
                    const std::vector<std::string>& vColumns, int nDeflate, uint64_t nChunkRows)
{
    CErrorsKept errors;   // the reason of a failure, past the handles' close
    const CGroupHandle hGroup(H5Gopen2(hFile, strGroup.c_str(), H5P_DEFAULT));
    const CDatasetHandle hTime(hGroup.Valid() ? H5Dopen2(hGroup.Get(), "time", H5P_DEFAULT) : -1);
    const CDatasetHandle hColumn(hGroup.Valid() ? H5Dopen2(hGroup.Get(), "column", H5P_DEFAULT) : -1);
    bool bOk = hTime.Valid() && hColumn.Valid();
    std::vector<double> vVolts;
    {
        const CDatasetHandle hOld(bOk ? H5Dopen2(hGroup.Get(), "volts", H5P_DEFAULT) : -1);
        bOk = bOk && hOld.Valid();
        std::vector<int32_t> vCounts(static_cast<std::size_t>(ullRows) * nColumns);
        if (bOk && !vCounts.empty())
            bOk = H5Dread(hOld.Get(), H5T_NATIVE_INT32, H5S_ALL, H5S_ALL, H5P_DEFAULT, vCounts.data()) >= 0;
        vVolts.resize(vCounts.size());
        for (std::size_t i = 0; i < vCounts.size(); ++i) vVolts[i] = static_cast<double>(vCounts[i]) * fStep;
    }
    // The group keeps its complete counts until the float64 volts are
    // whole on the disk (a full disk stops them on the way): only then do
    // the links change, in place, the old dataset closed before its link goes.
    if (!bOk) return errors.Fail();
    if (!WriteNewVolts(hFile, hGroup.Get(), vVolts, ullRows, nColumns, fStep, vColumns, nDeflate, nChunkRows, errors))
        return false;
    {
        const CDatasetHandle hOld(H5Dopen2(hGroup.Get(), "volts", H5P_DEFAULT));
        bOk = hOld.Valid() && H5DSdetach_scale(hOld.Get(), hTime.Get(), 0) >= 0 &&
              H5DSdetach_scale(hOld.Get(), hColumn.Get(), 1) >= 0;
    }
    {
        const CDatasetHandle hNew(bOk ? H5Dopen2(hGroup.Get(), NEW_VOLTS, H5P_DEFAULT) : -1);
        bOk = hNew.Valid() && H5DSattach_scale(hNew.Get(), hTime.Get(), 0) >= 0 &&
              H5DSattach_scale(hNew.Get(), hColumn.Get(), 1) >= 0;
    }
    return (bOk && H5Ldelete(hGroup.Get(), "volts", H5P_DEFAULT) >= 0 &&
            H5Lmove(hGroup.Get(), NEW_VOLTS, hGroup.Get(), "volts", H5P_DEFAULT, H5P_DEFAULT) >= 0 &&
            AttrString(hGroup.Get(), "volts_form", "volts")) ||
           errors.Fail();
}

}  // namespace cli
