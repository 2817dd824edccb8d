// The tool's HTTP side on civetweb: GET only, every answer made from what
// the scan loop last handed over (the metrics, the boards, the stream's
// frames) or from the dashboard's files in memory. Nothing asked over HTTP
// reaches a board or the run. Its threads never wait for the scan loop, nor
// the scan loop for them: the loop swaps in new texts under a short lock,
// and a stream that cannot keep up skips frames.
#pragma once

#include "HttpOptions.h"
#include "WebFiles.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

struct mg_context;
struct mg_connection;

namespace cli {

constexpr std::size_t MAX_STREAMS = 16;       // browsers at once
constexpr std::size_t FRAMES_KEPT = 8;        // a stream further behind skips to the newest
// A page redraws 10 times a second: each frame costs the tool a wake-up and
// a write per open stream, whatever its size, so no more often than that.
constexpr std::chrono::milliseconds FRAME_EVERY{100};
// The scan loop comes round every 10 ms, so a frame is made up to that long
// after its beat; a stream looks this long after the beat.
constexpr std::chrono::milliseconds FRAME_LATE{15};
// At the end the streams get this long to send the last frame (the boards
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
    // strEvent: FRAME_EVENT_START, the frame's JSON, FRAME_EVENT_END.
    void AddFrame(std::string strEvent);
    // Live streams open now; read on the scan loop without taking the lock.
    std::size_t Streams() const { return m_nStreamsOpen.load(std::memory_order_relaxed); }
    void Stop();

private:
public:
    int Answer(mg_connection* pConn);   // from civetweb's request callback

private:
    int Stream(mg_connection* pConn);

    mg_context* m_pCtx = nullptr;
    uint16_t m_usPort = 0;
    std::string m_strToken;
    std::map<std::string, SWebFile> m_mapFiles;

    std::mutex m_Mutex;
    std::condition_variable m_Cond;        // a new frame, for streams in m_nWaiting; the stop
    std::condition_variable m_StopCond;    // only the stop: streams sleep on it to the next beat
    std::condition_variable m_GoneCond;    // a stream ended
    std::chrono::steady_clock::time_point m_tLastFrame{};
    std::size_t m_nWaiting = 0;
    std::shared_ptr<const std::string> m_pMetrics, m_pBoards;
    std::deque<std::pair<uint64_t, std::shared_ptr<const std::string>>> m_vFrames;
    uint64_t m_ullFrameSeq = 0;
    std::size_t m_nStreams = 0;
    std::atomic<std::size_t> m_nStreamsOpen{0};   // m_nStreams, for Streams()
    bool m_bStopping = false;
};

}  // namespace cli
