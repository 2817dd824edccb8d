#include "base/Trace.h"

#include "base/ConfigFile.h"
#include "platform/Clock.h"
#include "platform/Module.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

int g_nDebugLevel = 0;

namespace {

constexpr long TRACE_FILE_CAP = 10000000;
constexpr int CFG_LINE_MAX = 500;  // 499 characters and the terminating NUL

bool g_bTraceOn = false;
bool g_bTraceFileFull = false;
std::FILE* g_TraceFile = nullptr;
// Lines come from the application's and the driver's threads; one line is
// one locked write, so lines never mix and the cap is checked exactly.
std::mutex g_TraceMutex;

}  // namespace

const std::string& DriverFolder()
{
    static const std::string strFolder = [] {
        const std::string strPath = plat::ModulePathOf(reinterpret_cast<const void*>(&ReadDebugLevel));
        return strPath.empty() ? std::string() : plat::FolderOf(strPath);
    }();
    return strFolder;
}

std::string ConfigFilePath()
{
    return DriverFolder().empty() ? std::string() : DriverFolder() + "/Ravix.cfg";
}

bool ParseDebugLine(const char* pszLine, int* pnLevel)
{
    if (std::strstr(pszLine, "//")) return false;
    std::string strUpper(pszLine);
    while (!strUpper.empty() && (strUpper.back() == '\n' || strUpper.back() == '\r')) strUpper.pop_back();
    for (char& c : strUpper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::size_t nDebug = strUpper.find("DEBUG");
    if (nDebug == std::string::npos) return false;
    const std::size_t nEquals = strUpper.find('=', nDebug + 5);
    if (nEquals == std::string::npos || nEquals + 1 >= strUpper.size()) return false;
    *pnLevel = static_cast<int>(std::strtol(strUpper.c_str() + nEquals + 1, nullptr, 10));
    return true;
}

void ReadDebugLevelIn(const std::string& strFolder)
{
    std::lock_guard<std::mutex> lock(g_TraceMutex);
    g_bTraceOn = false;
    g_bTraceFileFull = false;
    if (g_TraceFile) std::fclose(g_TraceFile);
    g_TraceFile = nullptr;
    g_nDebugLevel = 0;
    if (strFolder.empty()) return;

    std::string strText;
    if (!ReadConfigFile(strFolder + "/Ravix.cfg", &strText)) return;
    bool bFound = false;
    int nLevel = 0;
    for (std::size_t nPos = 0; nPos < strText.size() && !bFound;) {
        // A line as the level has always been read: up to and with its line
        // feed, a longer one in pieces of CFG_LINE_MAX - 1 characters.
        const std::size_t nFeed = strText.find('\n', nPos);
        const std::size_t nEnd = std::min(nFeed == std::string::npos ? strText.size() : nFeed + 1,
                                          nPos + CFG_LINE_MAX - 1);
        const std::string strLine = strText.substr(nPos, nEnd - nPos);
        bFound = ParseDebugLine(strLine.c_str(), &nLevel);
        nPos = nEnd;
    }
    if (!bFound) return;

    g_nDebugLevel = nLevel;
    if (nLevel == 0) return;
    g_TraceFile = std::fopen((strFolder + "/Ravix.dbg").c_str(), "w");
    if (!g_TraceFile) return;
    g_bTraceOn = true;
    std::fprintf(g_TraceFile, "DEBUG LEVEL = %d", nLevel);
    std::fflush(g_TraceFile);
}

void ReadDebugLevel() { ReadDebugLevelIn(DriverFolder()); }

void TraceWrite(const char* pszText)
{
    std::lock_guard<std::mutex> lock(g_TraceMutex);
    if (!g_bTraceOn || !g_TraceFile || g_bTraceFileFull) return;
    const long lPos = std::ftell(g_TraceFile);
    if (lPos > TRACE_FILE_CAP) {
        g_bTraceFileFull = true;
        std::fputs("\n FILE > 10MB.FUTURE DEBUG INFO WILL NOT BE WRITTEN", g_TraceFile);
        std::fflush(g_TraceFile);
        return;
    }
    const std::tm tmNow = plat::LocalTime(std::time(nullptr));
    char szTime[32];
    std::strftime(szTime, sizeof szTime, "%H:%M::%S", &tmNow);
    std::fprintf(g_TraceFile, "\n %s >> %s", szTime, pszText);
    std::fflush(g_TraceFile);
}

void TraceLevel(int nLevel, const char* pszFormat, ...)
{
    if (!TraceOn(nLevel) || !g_bTraceOn) return;
    char szText[4096];
    va_list args;
    va_start(args, pszFormat);
    std::vsnprintf(szText, sizeof szText, pszFormat, args);
    va_end(args);
    TraceWrite(szText);
}

void TraceClose()
{
    std::lock_guard<std::mutex> lock(g_TraceMutex);
    if (g_TraceFile) std::fclose(g_TraceFile);
    g_TraceFile = nullptr;
    g_bTraceOn = false;
}
