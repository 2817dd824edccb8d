// Attributes of the recording's files, groups and datasets: scalars,
// strings and lists of them, written at the start; and the few written
// over in place at the end, when the single-writer mode allows no new one.
#pragma once

#include "Hdf5Handle.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

// A variable-length UTF-8 string.
CTypeHandle StringType();

// Each makes the attribute anew (an earlier one of the name goes); false
// when the library failed.
bool AttrScalar(hid_t hLoc, const char* pszName, hid_t hType, const void* pValue);
bool AttrString(hid_t hLoc, const char* pszName, const std::string& s);
bool AttrDouble(hid_t hLoc, const char* pszName, double f);
bool AttrInt(hid_t hLoc, const char* pszName, int64_t ll);
bool AttrBytes(hid_t hLoc, const char* pszName, const std::vector<uint8_t>& v);
bool AttrStrings(hid_t hLoc, const char* pszName, const std::vector<std::string>& v);

// An attribute made before the single-writer mode, written anew in it.
bool AttrRewrite(hid_t hLoc, const char* pszName, hid_t hType, const void* pValue);

// The netCDF names of a dataset (long_name, units) and what it holds.
bool Described(hid_t h, const char* pszLongName, const char* pszUnits, const char* pszDescription);

}  // namespace cli
