/*
 * Stores a group's closing counters and times as attributes, in two passes over one list of names
 * and types. CreateEndAttributes runs ForEachEnd over zeroed values to make the attributes;
 * WriteEndAttributes runs it again over the real ones through AttrRewrite, which opens what exists
 * and so needs the first pass to have succeeded. Sharing the list keeps names and types the same
 * in both passes.
 */
#include "GroupEnd.h"

#include "Hdf5Attributes.h"
#include "Formats.h"
#include "TimeAxis.h"

#include <cstdio>

namespace cli {

namespace {

constexpr std::size_t END_TIME_BYTES = 48;

// A fixed length, unlike the variable one of StringType, so an empty time and a real one take the
// same bytes and can be overwritten in place.
CTypeHandle EndTimeType()
{
    CTypeHandle t(H5Tcopy(H5T_C_S1));
    H5Tset_size(t.Get(), END_TIME_BYTES);
    H5Tset_strpad(t.Get(), H5T_STR_NULLTERM);
    H5Tset_cset(t.Get(), H5T_CSET_UTF8);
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

// Calls fn with name, type and address for one value after another and stops at the first failure,
// leaving the later ones untouched. A new counter needs a field in SEndValues, a line here and its
// assignment in WriteEndAttributes.
template <typename F>
bool ForEachEnd(SEndValues& v, F fn)
{
    const CTypeHandle hTextType = EndTimeType();
    const hid_t hText = hTextType.Get();
    return fn("end_time", hText, v.szEnd) && fn("first_row_time", hText, v.szFirstRow) &&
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
}

}  // namespace

bool CreateEndAttributes(hid_t h)
{
    SEndValues none;
    return ForEachEnd(none, [h](const char* pszName, hid_t hType, const void* pValue) {
        return AttrScalar(h, pszName, hType, pValue);
    });
}

bool WriteEndAttributes(const SRecordingGroup& g, const SGroupEnd& end)
{
    const SLinkCounters& c = end.counters;
    SEndValues v;
    std::snprintf(v.szEnd, sizeof v.szEnd, "%s", IsoLocalTime(end.tEnd).c_str());
    v.ullPoints = c.ullPoints;
    v.ullScans = c.ullScans;
    v.ullChkSum = c.ullChkSumErrors;
    v.ullOverflows = c.ullOverflows;
    v.ullAdFaults = c.ullAdFaults;
    v.ullReconnects = c.ullReconnects;
    v.fSecondsLost = c.fSecondsLost;
    v.fLongestGap = c.fLongestGap;
    v.ullRowsWritten = c.ullRowsWritten;
    v.ullRowsInFile = g.ullRows;
    // A file without rows or segments keeps both row times empty.
    if (g.ullRows > 0 && !g.vSegments.empty()) {
        const SSegment& s = g.vSegments.back();
        // With 1000 rows and the last segment at row 600, the last row lies 999 - 600 = 399
        // periods after that segment's start. The subtraction is unsigned, so the segment has to
        // begin on a row already in the file.
        const int64_t llLast = RowTimeOf(s.llStart, g.ullRows - 1 - s.ullRow, s.fPeriod);
        std::snprintf(v.szFirstRow, sizeof v.szFirstRow, "%s", IsoLocalTime(WallTimeOf(g.vSegments.front().llStart)).c_str());
        std::snprintf(v.szLastRow, sizeof v.szLastRow, "%s", IsoLocalTime(WallTimeOf(llLast)).c_str());
    }
    const hid_t h = g.hGroup.Get();
    return ForEachEnd(v, [h](const char* pszName, hid_t hType, const void* pValue) {
        return AttrRewrite(h, pszName, hType, pValue);
    });
}

}  // namespace cli
