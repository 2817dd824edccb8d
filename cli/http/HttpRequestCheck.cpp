/*
 * Decides a request's status and target from plain facts, without touching the connection. The
 * tests run in a fixed order and the first that fails gives the answer: form, method, body, path,
 * then token. An unknown path therefore gets 404 even when the token is missing.
 */
#include "HttpRequestCheck.h"

#include "HttpOptions.h"

#include <cstring>

namespace cli {

namespace {

SRequestVerdict Verdict(int nStatus, const char* szReason) { return {nStatus, szReason, ETarget::None}; }

bool Clean(const char* sz)
{
    // No dot segment, no backslash, no control byte: the path names one of
    // a few fixed answers and nothing else.
    if (!sz || sz[0] != '/' || std::strlen(sz) > MAX_URI_LENGTH) return false;
    // The first pattern also refuses names that merely begin with two dots, such as /..a.
    if (std::strstr(sz, "/..") || std::strstr(sz, "/./") || std::strchr(sz, '\\')) return false;
    for (const char* p = sz; *p; ++p)
        if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7f) return false;
    return true;
}

}  // namespace

SRequestVerdict CheckRequest(const SRequestFacts& req, const std::string& strToken, bool bKnownFile)
{
    // The raw path is checked as well, because the cleaned one has lost its dot segments:
    // /a/../metrics would arrive as /metrics.
    if (!req.szMethod || !req.szUri || !Clean(req.szRawUri) || !Clean(req.szUri) ||
        req.nHeaders > MAX_REQUEST_HEADERS)
        return Verdict(400, "Bad Request");
    if (std::strcmp(req.szMethod, "GET") != 0 && std::strcmp(req.szMethod, "HEAD") != 0)
        return Verdict(405, "Method Not Allowed");
    // GET and HEAD carry no body here.
    if (req.llContentLength > 0 || req.bChunked) return Verdict(400, "Bad Request");
    const std::string strUri = req.szUri;
    ETarget e = ETarget::None;
    if (bKnownFile) e = ETarget::File;
    else if (strUri == "/metrics") e = ETarget::Metrics;
    else if (strUri == "/api/boards") e = ETarget::Boards;
    else if (strUri == "/api/stream") e = ETarget::Stream;
    else return Verdict(404, "Not Found");
    if (e != ETarget::File && !strToken.empty() && !BearerMatches(req.szAuthorization, strToken))
        return Verdict(401, "Unauthorized");
    return {200, "OK", e};
}

}  // namespace cli
