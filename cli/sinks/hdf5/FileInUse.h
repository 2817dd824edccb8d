// Whether another writer still holds an HDF5 file: a writer in the
// library's single-writer mode holds no lock, but marks the file's
// superblock until it closes it.
#pragma once

#include <string>

namespace cli {

// An HDF5 file that another writer still holds is never replaced: false
// with the reason when the file at strPath is marked open for writing.
bool CheckNotInUse(const std::string& strPath, std::string& strError);

}  // namespace cli
