// Reading a small text file that may not be what its name promises: only a
// regular file is read, opened without blocking (a FIFO or a device under
// the name must not stall the reader, least of all a library's load), and
// never more than a cap.
#pragma once

#include "PlatformApi.h"

#include <cstddef>
#include <string>

namespace plat {

enum class ERegularFile {
    Read,         // *pstrText holds the file's first bytes
    Absent,       // no such file, or it could not be opened or read
    NotRegular,   // a folder, FIFO, socket or device stands under the name
};

// The first nCap bytes (all of a smaller file) of the regular file at
// strPath into *pstrText; *pstrText is empty unless the file was read.
PLATFORM_API ERegularFile ReadRegularFile(const std::string& strPath, std::size_t nCap, std::string* pstrText);

}  // namespace plat
