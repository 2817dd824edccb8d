// `--http [ADDR:]PORT` and its token: where the tool's HTTP side listens and
// who may ask it. Pure.
#pragma once

#include <cstdint>
#include <string>

namespace cli {

constexpr const char* HTTP_LOOPBACK = "127.0.0.1";
constexpr std::size_t MIN_TOKEN_LENGTH = 16;

struct SHttpOptions {
    std::string strHost = HTTP_LOOPBACK;   // dotted IPv4
    uint16_t usPort = 0;                   // 0: any free port, said at start
    std::string strTokenFile;              // empty: no token (loopback only)
    std::string strToken;                  // read from it at start; never shown
};

// "PORT" (loopback) or "ADDR:PORT" with a dotted IPv4 address.
bool ParseHttpAddr(const std::string& str, SHttpOptions& opt, std::string& strError);
bool IsLoopbackHost(const std::string& strHost);
// The token is the file's first line; empty or short tokens are refused.
bool TokenFromFile(const std::string& strText, std::string& strToken, std::string& strError);
// "Bearer TOKEN", compared in a time that does not depend on where the
// texts differ.
bool BearerMatches(const char* szHeader, const std::string& strToken);

}  // namespace cli
