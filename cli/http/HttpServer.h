// The tool's HTTP side on civetweb: GET only, every answer made from what
// the scan loop last handed over (the metrics, the boards, the stream's
// frames) or from the dashboard's files in memory. Nothing asked over HTTP
// reaches a board or the run. Its threads never wait for the scan loop, nor
// the scan loop for them: the loop swaps in new texts under a short lock
// and writes each frame to the open streams itself, without waiting (a
// thread per stream woken for every frame cost more than all the rest); a
// stream that cannot keep up skips frames.
#pragma once

#include "HttpOptions.h"
#include "LiveStream.h"
#include "WebFiles.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct mg_context;
struct mg_connection;

namespace cli {

constexpr std::size_t MAX_STREAMS = 16;       // browsers at once
// A page redraws 10 times a second: each frame costs the tool a write per
// open stream, whatever its size, so no more often than that.
constexpr std::chrono::milliseconds FRAME_EVERY{100};
// At the end the streams get this long to take the last frame (the boards
// ended) before the server closes them; a stuck browser no longer.
constexpr std::chrono::milliseconds LAST_FRAME_WAIT{1000};
// A frame as the live stream sends it: one server-sent event.
constexpr const char* FRAME_EVENT_START = "data: ";
constexpr const char* FRAME_EVENT_END = "\n\n";

class CHttpServer {
public:
    CHttpServer() = default;
    ~CHttpServer();
    CHttpServer(const CHttpServer&) = delete;
    CHttpServer& operator=(const CHttpServer&) = delete;

    // strToken empty: no token asked (loopback only).
    bool Start(const SHttpOptions& opt, const std::string& strToken, std::map<std::string, SWebFile> mapFiles,
               std::string& strError);
    uint16_t Port() const { return m_usPort; }
    void SetMetrics(std::string strText);
    void SetBoards(std::string strJson);
    // strEvent: FRAME_EVENT_START, the frame's JSON, FRAME_EVENT_END; sent
    // at once to every open stream that has taken the frames before.
    void AddFrame(std::string strEvent);
    // Live streams open now; read on the scan loop without taking the lock.
    std::size_t Streams() const { return m_nStreamsOpen.load(std::memory_order_relaxed); }
    // The streams get the rest of the last frame, then every connection closes.
    void Stop();

    int Answer(mg_connection* pConn);   // from civetweb's request callback

private:
    int Stream(mg_connection* pConn);

    mg_context* m_pCtx = nullptr;
    uint16_t m_usPort = 0;
    std::string m_strToken;
    std::map<std::string, SWebFile> m_mapFiles;

    struct SOpenStream {
        explicit SOpenStream(int nFd) : stream(nFd) {}
        CLiveStream stream;   // written on the scan loop only
        bool bEnded = false;  // its civetweb thread may end the request
    };

    std::mutex m_Mutex;
    std::condition_variable m_EndedCond;   // a stream ended
    std::shared_ptr<const std::string> m_pMetrics, m_pBoards;
    std::vector<std::shared_ptr<SOpenStream>> m_vStreams;
    std::atomic<std::size_t> m_nStreamsOpen{0};   // m_vStreams.size(), for Streams()
    bool m_bStopping = false;
};

}  // namespace cli
