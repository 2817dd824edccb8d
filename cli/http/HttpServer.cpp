/*
 * Answers requests on civetweb's threads from texts the scan loop swaps in, and keeps live streams
 * open for that loop to write to. Answer gathers the facts, lets CheckRequest decide, then sends a
 * file, a text or hands over to Stream. Stream registers the connection and sleeps on m_EndedCond;
 * AddFrame or Stop marks it ended and wakes it. m_Mutex guards the two texts, the stream list and
 * m_bStopping. The token and the file map are set before civetweb starts and only read afterwards,
 * so they need no lock.
 */
#include "HttpServer.h"

#include "ConnectionSocket.h"
#include "HttpRequestCheck.h"
#include "HttpTexts.h"

#include <civetweb.h>
#include <sys/socket.h>

#include <chrono>
#include <cstring>

namespace cli {

namespace {

constexpr const char* SECURITY_HEADERS = "X-Content-Type-Options: nosniff\r\n"
                                         "Content-Security-Policy: default-src 'self'; style-src 'self' 'unsafe-inline'\r\n"
                                         "Cache-Control: no-store\r\n";

// Content-Length is the body's size even when bHead holds the body back, so HEAD reports what GET
// would send. szExtra must be empty or whole header lines, each ended by \r\n, since it is printed
// straight into the header block.
void SendText(mg_connection* pConn, int nStatus, const char* szReason, const char* szType, const std::string& strBody,
              bool bHead, const char* szExtra = "")
{
    mg_printf(pConn,
              "HTTP/1.1 %d %s\r\nContent-Type: %s\r\nContent-Length: %zu\r\n%s%sConnection: close\r\n\r\n", nStatus,
              szReason, szType, strBody.size(), SECURITY_HEADERS, szExtra);
    if (!bHead && !strBody.empty()) mg_write(pConn, strBody.data(), strBody.size());
}

int Refuse(mg_connection* pConn, const SRequestVerdict& v)
{
    SendText(pConn, v.nStatus, v.szReason, "text/plain; charset=utf-8", std::string(v.szReason) + "\n", false,
             v.nStatus == 401 ? "WWW-Authenticate: Bearer realm=\"ravix\"\r\n" : "");
    return v.nStatus;
}

}  // namespace

CHttpServer::~CHttpServer() { Stop(); }

bool CHttpServer::Start(const SHttpOptions& opt, const std::string& strToken, std::map<std::string, SWebFile> mapFiles,
                        std::string& strError)
{
    // Both members are filled before mg_start, because its threads may call Answer at once and
    // read them without the lock.
    m_strToken = strToken;
    m_mapFiles = std::move(mapFiles);
    mg_init_library(0);
    const std::string strListen = opt.strHost + ":" + std::to_string(opt.usPort);
    // No document root: civetweb serves no file of its own. No access log:
    // nothing of a request (its token) is written anywhere.
    const char* OPTIONS[] = {"listening_ports", strListen.c_str(),
                             "num_threads", "24",
                             "request_timeout_ms", "10000",
                             "max_request_size", "16384",
                             "enable_keep_alive", "no",
                             nullptr};
    mg_callbacks cb{};
    // civetweb's own complaints (a refused request) stay unprinted.
    cb.log_message = [](const mg_connection*, const char*) { return 1; };
    // Every request is answered here, before civetweb's own handling (which
    // would drop a request for another host without a word).
    cb.begin_request = [](mg_connection* pConn) {
        // The server is found again through the user data given to mg_start. A nonzero return
        // tells civetweb the request is dealt with, and every path through Answer returns its HTTP
        // status.
        return static_cast<CHttpServer*>(mg_get_user_data(mg_get_context(pConn)))->Answer(pConn);
    };
    m_pCtx = mg_start(&cb, this, OPTIONS);
    if (!m_pCtx) {
        strError = "--http: cannot listen on " + strListen + " (in use, or not an address of this machine)";
        return false;
    }
    // With port 0 the system picks the port, so the real one is read back for Port().
    mg_server_port ports[4]{};
    if (mg_get_server_ports(m_pCtx, 4, ports) >= 1) m_usPort = static_cast<uint16_t>(ports[0].port);
    return true;
}

// The order matters: mg_stop waits for civetweb's threads, and a thread still asleep in Stream
// would keep it waiting. So the streams are marked ended and woken first. A second call, such as
// the destructor's after an explicit Stop, finds m_pCtx null and returns.
void CHttpServer::Stop()
{
    if (!m_pCtx) return;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_bStopping = true;
        // civetweb drops a write under way once stopped: the streams first
        // take the rest of the last frame (the boards ended).
        const auto tUntil = std::chrono::steady_clock::now() + LAST_FRAME_WAIT;
        // One deadline is shared by all the streams, so several stuck browsers do not each add
        // their own wait.
        for (const auto& p : m_vStreams) {
            p->stream.Finish(tUntil);
            p->bEnded = true;
        }
        m_vStreams.clear();
        m_nStreamsOpen.store(0, std::memory_order_relaxed);
    }
    m_EndedCond.notify_all();
    mg_stop(m_pCtx);
    m_pCtx = nullptr;
}

// The shared string is built before the lock is taken, so the lock covers little more than a
// pointer swap. An answer under way keeps the old text alive through its own pointer.
void CHttpServer::SetMetrics(std::string strText)
{
    auto p = std::make_shared<const std::string>(std::move(strText));
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_pMetrics = std::move(p);
}

void CHttpServer::SetBoards(std::string strJson)
{
    auto p = std::make_shared<const std::string>(std::move(strJson));
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_pBoards = std::move(p);
}

// Offers one shared text to each open stream. A stream whose Offer returns false is marked ended
// under the lock, since its thread reads the flag there, then leaves the list. Its thread still
// holds a shared_ptr, so the object outlives the removal. Without an ended stream nobody is woken.
void CHttpServer::AddFrame(std::string strEvent)
{
    const auto p = std::make_shared<const std::string>(std::move(strEvent));
    const auto now = std::chrono::steady_clock::now();
    bool bEnded = false;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (const auto& pOpen : m_vStreams) {
            if (pOpen->stream.Offer(p, now)) continue;
            pOpen->bEnded = bEnded = true;
        }
        if (!bEnded) return;
        std::erase_if(m_vStreams, [](const auto& pOpen) { return pOpen->bEnded; });
        m_nStreamsOpen.store(m_vStreams.size(), std::memory_order_relaxed);
    }
    m_EndedCond.notify_all();
}

int CHttpServer::Answer(mg_connection* pConn)
{
    const mg_request_info* pInfo = mg_get_request_info(pConn);
    SRequestFacts facts;
    facts.szMethod = pInfo->request_method;
    facts.szRawUri = pInfo->local_uri_raw;
    facts.szUri = pInfo->local_uri;
    facts.szQuery = pInfo->query_string;
    facts.szAuthorization = mg_get_header(pConn, "Authorization");
    facts.llContentLength = pInfo->content_length;
    facts.bChunked = mg_get_header(pConn, "Transfer-Encoding") != nullptr;
    facts.nHeaders = pInfo->num_headers;
    // A null path is looked up as an empty one here; CheckRequest then refuses it with 400, so the
    // code below can rely on local_uri being set.
    const SRequestVerdict v = CheckRequest(facts, m_strToken, m_mapFiles.count(facts.szUri ? facts.szUri : "") > 0);
    if (v.nStatus != 200) return Refuse(pConn, v);
    const bool bHead = std::strcmp(pInfo->request_method, "HEAD") == 0;
    const std::string strUri = pInfo->local_uri;
    if (v.eTarget == ETarget::File) {
        const SWebFile& f = m_mapFiles.at(strUri);
        SendText(pConn, 200, "OK", f.strType.c_str(), f.strBody, bHead);
        return 200;
    }
    // HEAD of the stream gets headers only and is never added to the open streams.
    if (v.eTarget == ETarget::Stream) return bHead ? (SendText(pConn, 200, "OK", "text/event-stream", "", true), 200)
                                                   : Stream(pConn);
    // Only the pointer is copied under the lock. The text is copied and sent after it is released,
    // so a slow client does not block SetMetrics or SetBoards here.
    std::shared_ptr<const std::string> p;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        p = v.eTarget == ETarget::Metrics ? m_pMetrics : m_pBoards;
    }
    // Before the first text is set the pointer is null: the metrics are then an empty body and the
    // boards an empty JSON array.
    const std::string strBody = p ? *p : (v.eTarget == ETarget::Metrics ? std::string() : std::string("[]"));
    SendText(pConn, 200, "OK", v.eTarget == ETarget::Metrics ? METRICS_CONTENT_TYPE : "application/json", strBody, bHead);
    return 200;
}

int CHttpServer::Stream(mg_connection* pConn)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_vStreams.size() >= MAX_STREAMS || m_bStopping) {
            SendText(pConn, 503, "Service Unavailable", "text/plain; charset=utf-8", "too many live streams\n", false);
            return 503;
        }
    }
    const mg_request_info* pInfo = mg_get_request_info(pConn);
    const int nFd = ConnectionSocket(pInfo->remote_addr, static_cast<uint16_t>(pInfo->remote_port),
                                     static_cast<uint16_t>(pInfo->server_port));
    if (nFd < 0) {
        SendText(pConn, 500, "Internal Server Error", "text/plain; charset=utf-8",
                 "the live stream's connection was not found, or not alone, among the tool's sockets\n", false);
        return 500;
    }
    // A fixed send buffer: a browser that stops reading holds little of the
    // kernel's memory and is soon found stuck; still many frames of a rack.
    const int nSendBuffer = STREAM_SEND_BUFFER;
    setsockopt(nFd, SOL_SOCKET, SO_SNDBUF, &nSendBuffer, sizeof nSendBuffer);
    mg_printf(pConn, "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n%sConnection: close\r\n\r\n",
              SECURITY_HEADERS);
    // A line that starts with a colon is a comment in an event stream, which browsers ignore. If
    // even this write fails the client is gone, and nothing has been registered yet.
    if (mg_write(pConn, ": ravix\n\n", 9) <= 0) return 200;
    // From here on the scan loop writes the frames; this thread only holds
    // the connection open until the stream ends.
    const auto pOpen = std::make_shared<SOpenStream>(nFd);
    std::unique_lock<std::mutex> lock(m_Mutex);
    // Stop may have run since the first check. It has then already emptied the list, so nobody
    // would set bEnded for this stream and the wait below would not end. Adding the stream only
    // now, after the headers, also keeps a frame from going out ahead of them.
    if (m_bStopping) return 200;
    m_vStreams.push_back(pOpen);
    m_nStreamsOpen.store(m_vStreams.size(), std::memory_order_relaxed);
    // The wake-up goes to all waiting streams, so each looks at its own flag. Every open stream
    // occupies one of civetweb's 24 threads here; with 16 open, 8 remain for other requests, so
    // keep num_threads above MAX_STREAMS.
    m_EndedCond.wait(lock, [&] { return pOpen->bEnded; });
    return 200;
}

}  // namespace cli
