/*
 * Turns the two option texts into a filled SHttpOptions, or gives a message and false. The address
 * is parsed first, because whether the token file may be left out depends on the host it gives.
 */
#include "HttpArgs.h"

#include "platform/RegularFile.h"

namespace cli {

bool MakeHttpOptions(const std::string& strAddr, const std::string& strTokenFile, SHttpOptions& opt,
                     std::string& strError)
{
    if (!ParseHttpAddr(strAddr, opt, strError)) return false;
    if (strTokenFile.empty()) {
        if (IsLoopbackHost(opt.strHost)) return true;
        strError = "--http " + strAddr + " can be reached from other machines: give --http-token-file FILE "
                   "(its first line, at least 16 characters, is asked of every request)";
        return false;
    }
    std::string strText;
    if (plat::ReadRegularFile(strTokenFile, 4096, &strText) != plat::ERegularFile::Read) {
        strError = "--http-token-file: cannot read " + strTokenFile + " as a regular file";
        return false;
    }
    // TokenFromFile's message names neither the option nor the file, so both are put in front of
    // it here.
    if (!TokenFromFile(strText, opt.strToken, strError)) {
        strError = "--http-token-file " + strTokenFile + ": " + strError;
        return false;
    }
    opt.strTokenFile = strTokenFile;
    return true;
}

}  // namespace cli
