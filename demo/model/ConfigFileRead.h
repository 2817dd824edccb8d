// Reading a configuration file beside the driver ("Ravix.cfg",
// "Callback.cfg") without ever waiting, through the platform's reader of
// regular files, up to a bound and in whole lines, so that a FIFO, a device
// or a runaway file in its place cannot stall the start.
#pragma once

#include <cstddef>
#include <string>

namespace demo {

enum class ConfigFileState {
    Read,       // Text holds the file's bytes
    Absent,     // missing, or it could not be opened or read
    NotRegular, // something else stands under the name; read as if absent
};

struct ConfigFileText {
    ConfigFileState State = ConfigFileState::Absent;
    std::string Text;
    bool bCut = false; // longer than the bound: Text ends at the last line end before it
};

// At most nLimit bytes of the file at path, cut back to the last line end
// (CR or LF) when the file is longer.
ConfigFileText ReadConfigFile(const std::string &path, std::size_t nLimit);

// What the program reports for a file it could not take as a regular file.
std::string NotRegularFileMessage(const std::string &path);

} // namespace demo
