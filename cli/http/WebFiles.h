// The dashboard's files, read once at start from its folder and served
// from memory: nothing else on the disk is ever reachable over HTTP.
#pragma once

#include <map>
#include <string>

namespace cli {

struct SWebFile {
    std::string strType;   // Content-Type
    std::string strBody;
};

// The folder beside the installed tool (../share/ravix/web), else the build
// tree's copy.
std::string WebFolder();
// Reads the dashboard's files; false with the folder and the missing file.
bool LoadWebFiles(const std::string& strFolder, std::map<std::string, SWebFile>& mapFiles, std::string& strError);

}  // namespace cli
