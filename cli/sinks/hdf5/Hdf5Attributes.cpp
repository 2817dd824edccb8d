/*
 * Wraps HDF5's attribute calls so that a caller gets one bool for the whole sequence. AttrString,
 * AttrInt and AttrDouble go through AttrScalar, which replaces an attribute of the same name,
 * while AttrRewrite opens an existing one and overwrites its value. AttrBytes and AttrStrings make
 * one-dimensional attributes and fail when the name is taken.
 */
#include "Hdf5Attributes.h"

namespace cli {

CTypeHandle StringType()
{
    CTypeHandle t(H5Tcopy(H5T_C_S1));
    H5Tset_size(t.Get(), H5T_VARIABLE);
    H5Tset_cset(t.Get(), H5T_CSET_UTF8);
    return t;
}

bool AttrScalar(hid_t hLoc, const char* pszName, hid_t hType, const void* pValue)
{
    // H5Acreate2 fails on an existing name, so the old attribute goes first.
    if (H5Aexists(hLoc, pszName) > 0) H5Adelete(hLoc, pszName);
    const CSpaceHandle hSpace(H5Screate(H5S_SCALAR));
    const CAttributeHandle hAttr(H5Acreate2(hLoc, pszName, hType, hSpace.Get(), H5P_DEFAULT, H5P_DEFAULT));
    return hAttr.Valid() && H5Awrite(hAttr.Get(), hType, pValue) >= 0;
}

bool AttrString(hid_t hLoc, const char* pszName, const std::string& s)
{
    const CTypeHandle t = StringType();
    // A variable-length string is written from the address of its char pointer, and ends at the
    // first zero byte.
    const char* psz = s.c_str();
    return AttrScalar(hLoc, pszName, t.Get(), &psz);
}

bool AttrDouble(hid_t hLoc, const char* pszName, double f) { return AttrScalar(hLoc, pszName, H5T_NATIVE_DOUBLE, &f); }
bool AttrInt(hid_t hLoc, const char* pszName, int64_t ll) { return AttrScalar(hLoc, pszName, H5T_NATIVE_INT64, &ll); }

bool AttrRewrite(hid_t hLoc, const char* pszName, hid_t hType, const void* pValue)
{
    // The attribute keeps the type and size it was made with; hType only describes the value at
    // pValue.
    const CAttributeHandle hAttr(H5Aopen(hLoc, pszName, H5P_DEFAULT));
    return hAttr.Valid() && H5Awrite(hAttr.Get(), hType, pValue) >= 0;
}

bool AttrBytes(hid_t hLoc, const char* pszName, const std::vector<uint8_t>& v)
{
    const hsize_t n = v.size();
    const CSpaceHandle hSpace(H5Screate_simple(1, &n, nullptr));
    const CAttributeHandle hAttr(H5Acreate2(hLoc, pszName, H5T_STD_U8LE, hSpace.Get(), H5P_DEFAULT, H5P_DEFAULT));
    return hAttr.Valid() && H5Awrite(hAttr.Get(), H5T_NATIVE_UINT8, v.data()) >= 0;
}

bool AttrStrings(hid_t hLoc, const char* pszName, const std::vector<std::string>& v)
{
    // These pointers borrow from v, which has to stay unchanged until the write is done.
    std::vector<const char*> vp;
    for (const std::string& s : v) vp.push_back(s.c_str());
    const hsize_t n = vp.size();
    const CTypeHandle t = StringType();
    const CSpaceHandle hSpace(H5Screate_simple(1, &n, nullptr));
    const CAttributeHandle hAttr(H5Acreate2(hLoc, pszName, t.Get(), hSpace.Get(), H5P_DEFAULT, H5P_DEFAULT));
    return hAttr.Valid() && H5Awrite(hAttr.Get(), t.Get(), vp.data()) >= 0;
}

bool Described(hid_t h, const char* pszLongName, const char* pszUnits, const char* pszDescription)
{
    // A null description is simply left out and does not count as a failure.
    return AttrString(h, "long_name", pszLongName) && AttrString(h, "units", pszUnits) &&
           (!pszDescription || AttrString(h, "description", pszDescription));
}

}  // namespace cli
