// The recording's datasets of rows, which grow by whole chunks and are
// written past the library's chunk cache, and the property lists of its
// files and groups.
#pragma once

#include "Hdf5Handle.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cli {

// Without room in the chunk cache: memory stays flat however many boards
// and however long the run.
CPropertyList RowsAccess();
CDatasetHandle OpenRows(hid_t hGroup, const char* pszName);
// A dataset of rows that grows without bound: nColumns 0 is one value a
// row. With nDeflate above 0 its chunks are shuffled and deflated.
CDatasetHandle CreateRows(hid_t hGroup, const char* pszName, hid_t hType, std::size_t nColumns, int nDeflate,
                          hsize_t nChunkRows);
// nRows rows from pData (of hMemType) at row ullFrom, the dataset grown to
// hold them.
bool AppendRows(hid_t hSet, hid_t hMemType, uint64_t ullFrom, std::size_t nRows, std::size_t nColumns,
                const void* pData);

// The latest file format, with a small fixed metadata cache for a file of
// nGroups boards.
CPropertyList FileAccess(std::size_t nGroups);
// A group whose attributes and links stay in its own header.
CPropertyList GroupCreation();

// A dataset of strings, one per column, as the volts' second dimension.
CDatasetHandle CreateColumns(hid_t hGroup, const std::vector<std::string>& vColumns);
// A copy of hType committed under pszName in the group.
CTypeHandle CommitType(hid_t hGroup, const char* pszName, hid_t hType);

}  // namespace cli
