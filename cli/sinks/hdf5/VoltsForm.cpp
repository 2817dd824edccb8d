#include "VoltsForm.h"

#include "Hdf5Attributes.h"
#include "Hdf5Datasets.h"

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

bool VoltsToFloat64(hid_t hFile, const std::string& strGroup, uint64_t ullRows, std::size_t nColumns, double fStep,
                    const std::vector<std::string>& vColumns, int nDeflate, uint64_t nChunkRows)
{
    const CGroupHandle hGroup(H5Gopen2(hFile, strGroup.c_str(), H5P_DEFAULT));
    const CDatasetHandle hTime(hGroup.Valid() ? H5Dopen2(hGroup.Get(), "time", H5P_DEFAULT) : -1);
    const CDatasetHandle hColumn(hGroup.Valid() ? H5Dopen2(hGroup.Get(), "column", H5P_DEFAULT) : -1);
    bool bOk = hTime.Valid() && hColumn.Valid();
    std::vector<double> vVolts;
    {
        // Closed before its link goes.
        const CDatasetHandle hOld(hGroup.Valid() ? H5Dopen2(hGroup.Get(), "volts", H5P_DEFAULT) : -1);
        bOk = bOk && hOld.Valid();
        std::vector<int32_t> vCounts(static_cast<std::size_t>(ullRows) * nColumns);
        if (bOk && !vCounts.empty())
            bOk = H5Dread(hOld.Get(), H5T_NATIVE_INT32, H5S_ALL, H5S_ALL, H5P_DEFAULT, vCounts.data()) >= 0;
        vVolts.resize(vCounts.size());
        for (std::size_t i = 0; i < vCounts.size(); ++i) vVolts[i] = static_cast<double>(vCounts[i]) * fStep;
        if (bOk) {
            bOk = H5DSdetach_scale(hOld.Get(), hTime.Get(), 0) >= 0 &&
                  H5DSdetach_scale(hOld.Get(), hColumn.Get(), 1) >= 0;
        }
    }
    if (bOk) bOk = H5Ldelete(hGroup.Get(), "volts", H5P_DEFAULT) >= 0;
    const CDatasetHandle hNew =
        bOk ? CreateRows(hGroup.Get(), "volts", H5T_IEEE_F64LE, nColumns, nDeflate, nChunkRows) : CDatasetHandle();
    return hNew.Valid() &&
           AppendRows(hNew.Get(), H5T_NATIVE_DOUBLE, 0, static_cast<std::size_t>(ullRows), nColumns, vVolts.data()) &&
           H5DSattach_scale(hNew.Get(), hTime.Get(), 0) >= 0 && H5DSattach_scale(hNew.Get(), hColumn.Get(), 1) >= 0 &&
           VoltsAttributes(hNew.Get(), false, fStep, vColumns) && AttrString(hGroup.Get(), "volts_form", "volts");
}

}  // namespace cli
