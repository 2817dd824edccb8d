// `--http`: the run seen over HTTP, one more of its sinks. On the scan loop
// it only keeps each board's state and, while a live stream is open, its
// rows reduced to min/max per time bucket; every 100 ms it hands a frame of
// the live stream to the server, which writes it to each open stream
// without waiting, and every second the metrics and the boards' JSON, which
// the server's threads answer from. A slow or stuck browser never holds up
// the loop.
#pragma once

#include "BoardView.h"
#include "HttpOptions.h"
#include "HttpServer.h"
#include "Reducer.h"
#include "sinks/RowSink.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace cli {

class CHttpSink : public IRowSink {
public:
    using Clock = std::chrono::steady_clock;

    // pPublisher: the run's broker sink for its batch counts, or null.
    CHttpSink(const SHttpOptions& opt, const std::vector<std::string>& vBoards,
              const std::vector<std::string>& vColumns, const IRowSink* pPublisher);
    // Loads the dashboard and listens; says where on standard error.
    bool Start(std::string& strError) override;
    void BoardBegun(std::size_t n, const SBoardMeta& meta) override;
    void Row(std::size_t n, const SRow& row) override;
    void LinkLost(std::size_t n) override;
    void LinkResumed(std::size_t n, WallTime, WallTime) override;
    void BoardResumed(std::size_t n, const SBoardMeta& meta) override;
    void BoardEnded(std::size_t n, const SLinkCounters& counters) override;
    bool Service(Clock::time_point now, const std::vector<SLinkCounters>& vCounters) override;
    bool Close(const std::vector<SLinkCounters>& vCounters) override;
    std::string Error() const override { return ""; }

private:
    void Take(const std::vector<SLinkCounters>& vCounters);
    void SendFrame(bool bLast);
    void SendTexts();

    SHttpOptions m_Opt;
    const IRowSink* m_pPublisher;
    std::vector<SBoardView> m_vViews;
    std::vector<CMinMaxReducer> m_vReducers;
    std::vector<std::string> m_vPoints;
    std::vector<EViewState> m_vSentStates;
    CHttpServer m_Server;
    bool m_bStarted = false;
    bool m_bReducing = false;   // a live stream is open
    Clock::time_point m_tLastFrame{}, m_tLastTexts{};
    unsigned m_nFrames = 0;
    std::size_t m_nFrameBytes = 0;   // the last frame's
};

}  // namespace cli
