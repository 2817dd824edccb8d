// Whether a request is answered, and with what: GET or HEAD of a known path
// with no body, and the token where one is set. Pure.
#pragma once

#include <string>

namespace cli {

constexpr std::size_t MAX_URI_LENGTH = 512;
constexpr int MAX_REQUEST_HEADERS = 40;

enum class ETarget { None, File, Metrics, Boards, Stream };

struct SRequestFacts {
    const char* szMethod = nullptr;
    const char* szRawUri = nullptr;   // as asked, before dot segments are taken out
    const char* szUri = nullptr;      // decoded and cleaned
    const char* szQuery = nullptr;
    const char* szAuthorization = nullptr;
    long long llContentLength = -1;
    bool bChunked = false;   // a Transfer-Encoding header: a body follows
    int nHeaders = 0;
};

struct SRequestVerdict {
    int nStatus = 200;
    const char* szReason = "OK";
    ETarget eTarget = ETarget::None;
};

// bKnownFile: the cleaned path is one of the dashboard's files. The
// dashboard's own files carry no data and need no token, so that the page
// can load and ask for it; everything else needs it.
SRequestVerdict CheckRequest(const SRequestFacts& req, const std::string& strToken, bool bKnownFile);

}  // namespace cli
