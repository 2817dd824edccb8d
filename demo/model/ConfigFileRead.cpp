#include "model/ConfigFileRead.h"

#include "platform/RegularFile.h"

namespace demo {

ConfigFileText ReadConfigFile(const std::string &path, std::size_t nLimit)
{
    ConfigFileText result;
    // One byte past the bound tells a file that is longer.
    switch (plat::ReadRegularFile(path, nLimit + 1, &result.Text)) {
    case plat::ERegularFile::Read: result.State = ConfigFileState::Read; break;
    case plat::ERegularFile::NotRegular: result.State = ConfigFileState::NotRegular; return result;
    case plat::ERegularFile::Absent: return result;
    }
    if (result.Text.size() > nLimit) {
        // Only whole lines before the bound: a value cut in two would read
        // as another value.
        std::size_t nCut = nLimit;
        while (nCut > 0 && result.Text[nCut - 1] != '\n' && result.Text[nCut - 1] != '\r')
            --nCut;
        result.Text.resize(nCut);
        result.bCut = true;
    }
    return result;
}

std::string NotRegularFileMessage(const std::string &path)
{
    return "Could not read " + path + ": it is not a regular file; the program goes on as if it were absent";
}

} // namespace demo
