// The configuration file "Ravix.cfg" beside the library, as its readers (the
// debug level, the error-log requests) take it: only a regular file is
// read, at most its first mebibyte; anything else under the name (a FIFO, a
// folder, a device) counts as no file, and a read never blocks.
#pragma once

#include <cstddef>
#include <string>

constexpr std::size_t CONFIG_FILE_CAP = std::size_t(1) << 20;

// The text of the file at strPath; false (and empty) when it counts as absent.
bool ReadConfigFile(const std::string& strPath, std::string* pstrText);
