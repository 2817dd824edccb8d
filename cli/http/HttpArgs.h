// `--http` and `--http-token-file` checked and read before anything starts:
// an address beyond this machine needs a token.
#pragma once

#include "HttpOptions.h"

#include <string>

namespace cli {

bool MakeHttpOptions(const std::string& strAddr, const std::string& strTokenFile, SHttpOptions& opt,
                     std::string& strError);

}  // namespace cli
