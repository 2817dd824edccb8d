#include "HttpServer.h"

#include "HttpRequestCheck.h"
#include "HttpTexts.h"

#include <civetweb.h>

#include <chrono>
#include <cstring>

namespace cli {

namespace {

constexpr const char* SECURITY_HEADERS = "X-Content-Type-Options: nosniff\r\n"
                                         "Content-Security-Policy: default-src 'self'; style-src 'self' 'unsafe-inline'\r\n"
                                         "Cache-Control: no-store\r\n";
constexpr std::chrono::seconds STREAM_KEEPALIVE{5};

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
        return static_cast<CHttpServer*>(mg_get_user_data(mg_get_context(pConn)))->Answer(pConn);
    };
    m_pCtx = mg_start(&cb, this, OPTIONS);
    if (!m_pCtx) {
        strError = "--http: cannot listen on " + strListen + " (in use, or not an address of this machine)";
        return false;
    }
    mg_server_port ports[4]{};
    if (mg_get_server_ports(m_pCtx, 4, ports) >= 1) m_usPort = static_cast<uint16_t>(ports[0].port);
    return true;
}

void CHttpServer::Stop()
{
    if (!m_pCtx) return;
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_bStopping = true;
        m_Cond.notify_all();
        m_StopCond.notify_all();
        // civetweb drops a write under way once stopped: the streams first
        // send the last frame and end.
        m_GoneCond.wait_for(lock, LAST_FRAME_WAIT, [this] { return m_nStreams == 0; });
    }
    mg_stop(m_pCtx);
    m_pCtx = nullptr;
}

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

void CHttpServer::AddFrame(std::string strEvent)
{
    auto p = std::make_shared<const std::string>(std::move(strEvent));
    bool bWake;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_vFrames.emplace_back(++m_ullFrameSeq, std::move(p));
        while (m_vFrames.size() > FRAMES_KEPT) m_vFrames.pop_front();
        m_tLastFrame = std::chrono::steady_clock::now();
        bWake = m_nWaiting > 0;
    }
    // Streams that slept to the beat find the frame themselves; waking each
    // one from here cost the scan loop more than building the frame.
    if (bWake) m_Cond.notify_all();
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
    const SRequestVerdict v = CheckRequest(facts, m_strToken, m_mapFiles.count(facts.szUri ? facts.szUri : "") > 0);
    if (v.nStatus != 200) return Refuse(pConn, v);
    const bool bHead = std::strcmp(pInfo->request_method, "HEAD") == 0;
    const std::string strUri = pInfo->local_uri;
    if (v.eTarget == ETarget::File) {
        const SWebFile& f = m_mapFiles.at(strUri);
        SendText(pConn, 200, "OK", f.strType.c_str(), f.strBody, bHead);
        return 200;
    }
    if (v.eTarget == ETarget::Stream) return bHead ? (SendText(pConn, 200, "OK", "text/event-stream", "", true), 200)
                                                   : Stream(pConn);
    std::shared_ptr<const std::string> p;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        p = v.eTarget == ETarget::Metrics ? m_pMetrics : m_pBoards;
    }
    const std::string strBody = p ? *p : (v.eTarget == ETarget::Metrics ? std::string() : std::string("[]"));
    SendText(pConn, 200, "OK", v.eTarget == ETarget::Metrics ? METRICS_CONTENT_TYPE : "application/json", strBody, bHead);
    return 200;
}

int CHttpServer::Stream(mg_connection* pConn)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_nStreams >= MAX_STREAMS || m_bStopping) {
            SendText(pConn, 503, "Service Unavailable", "text/plain; charset=utf-8", "too many live streams\n", false);
            return 503;
        }
        m_nStreamsOpen.store(++m_nStreams, std::memory_order_relaxed);
    }
    mg_printf(pConn, "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n%sConnection: close\r\n\r\n",
              SECURITY_HEADERS);
    uint64_t ullSent = 0;
    bool bStop = false;
    bool bOpen = mg_write(pConn, ": ravix\n\n", 9) > 0;
    while (bOpen) {
        std::shared_ptr<const std::string> p;
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            const auto fresh = [&] { return m_bStopping || (!m_vFrames.empty() && m_vFrames.back().first > ullSent); };
            // Frames come on a beat: sleep on this thread's own timer to just
            // after the next is due; only if it is late, wait to be woken.
            const auto tDue = m_tLastFrame + FRAME_EVERY + FRAME_LATE;
            if (!fresh() && m_ullFrameSeq > 0 && tDue > std::chrono::steady_clock::now())
                m_StopCond.wait_until(lock, tDue, [&] { return m_bStopping; });
            if (!fresh()) {
                ++m_nWaiting;
                m_Cond.wait_for(lock, STREAM_KEEPALIVE, fresh);
                --m_nWaiting;
            }
            bStop = m_bStopping;
            if (bStop) {
                // The run's last frame (its boards ended) is sent if not yet:
                // a stream asleep to the beat was not woken for it.
                if (m_vFrames.empty() || m_vFrames.back().first <= ullSent) break;
                p = m_vFrames.back().second;
            } else if (!m_vFrames.empty() && m_vFrames.back().first > ullSent) {
                // The next frame not yet sent; a stream further behind than
                // the frames kept gets the oldest kept.
                for (const auto& [ullSeq, pFrame] : m_vFrames) {
                    if (ullSeq > ullSent) {
                        p = pFrame;
                        ullSent = ullSeq;
                        break;
                    }
                }
            }
        }
        bOpen = p ? mg_write(pConn, p->data(), p->size()) > 0 : mg_write(pConn, ": idle\n\n", 8) > 0;
        if (bStop) break;
    }
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_nStreamsOpen.store(--m_nStreams, std::memory_order_relaxed);
    // With no stream open the sink stops building frames; the next stream
    // must not begin with the old ones kept from before.
    if (m_nStreams == 0) m_vFrames.clear();
    m_GoneCond.notify_all();
    return 200;
}

}  // namespace cli
