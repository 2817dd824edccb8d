/*
 * Finds the folder that holds the dashboard's files and loads the fixed list SERVED into a map
 * keyed by the path asked for. One file that cannot be read fails the whole load.
 */
#include "WebFiles.h"

#include "platform/RegularFile.h"

#include <climits>
#include <unistd.h>

namespace cli {

namespace {

constexpr std::size_t MAX_WEB_FILE = 4 << 20;

struct SServed {
    const char* szPath;   // as asked for
    const char* szFile;   // in the folder
    const char* szType;
};

const SServed SERVED[] = {
    {"/", "index.html", "text/html; charset=utf-8"},
    {"/dashboard.js", "dashboard.js", "text/javascript; charset=utf-8"},
    {"/dashboard.css", "dashboard.css", "text/css; charset=utf-8"},
    {"/uPlot.iife.min.js", "uPlot.iife.min.js", "text/javascript; charset=utf-8"},
    {"/uPlot.min.css", "uPlot.min.css", "text/css; charset=utf-8"},
};

}  // namespace

std::string WebFolder()
{
    char sz[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the length it returns.
    const ssize_t n = readlink("/proc/self/exe", sz, sizeof sz - 1);
    if (n > 0) {
        std::string strExe(sz, static_cast<std::size_t>(n));
        const std::string strDir = strExe.substr(0, strExe.rfind('/'));
        const std::string strInstalled = strDir + "/../share/ravix/web";
        if (access((strInstalled + "/index.html").c_str(), R_OK) == 0) return strInstalled;
    }
    return RAVIX_WEB_BUILD_DIR;
}

bool LoadWebFiles(const std::string& strFolder, std::map<std::string, SWebFile>& mapFiles, std::string& strError)
{
    for (const SServed& s : SERVED) {
        SWebFile f;
        f.strType = s.szType;
        const std::string strPath = strFolder + "/" + s.szFile;
        if (plat::ReadRegularFile(strPath, MAX_WEB_FILE, &f.strBody) != plat::ERegularFile::Read) {
            strError = "--http: the dashboard's file " + strPath +
                       " is missing (tools/install-deps.sh installs the plotting library; then build again)";
            return false;
        }
        // The key is the request path, not the file name: index.html is found under "/" alone.
        // Entries loaded before a failure stay in the map.
        mapFiles[s.szPath] = std::move(f);
    }
    return true;
}

}  // namespace cli
