// Reading a small text file that may not be what its name promises: only a
// regular file is read, opened without blocking (a FIFO or a device under
// the name must not stall the reader, least of all a library's load), and
// never more than a cap.
#pragma once

#include "PlatformApi.h"

#include <cstddef>
#include <string>

namespace plat {

// The first nCap bytes (all of a smaller file) of the regular file at
// strPath into *pstrText. False, with *pstrText empty, when there is no such
// file, it is not a regular file (folder, FIFO, socket, device) or it cannot
// be read.
PLATFORM_API bool ReadRegularFile(const std::string& strPath, std::size_t nCap, std::string* pstrText);

}  // namespace plat
