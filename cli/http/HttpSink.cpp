#include "HttpSink.h"

#include "HttpTexts.h"
#include "WebFiles.h"

#include <cstdio>

namespace cli {

namespace {

constexpr std::chrono::milliseconds TEXTS_EVERY{1000};   // Prometheus scrapes every few seconds
constexpr unsigned COUNTERS_EVERY_FRAMES = 4;           // about three times a second

int64_t WallMillis(WallTime t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

}  // namespace

CHttpSink::CHttpSink(const SHttpOptions& opt, const std::vector<std::string>& vBoards,
                     const std::vector<std::string>& vColumns, const IRowSink* pPublisher)
    : m_Opt(opt), m_pPublisher(pPublisher), m_vViews(vBoards.size()),
      m_vReducers(vBoards.size(), CMinMaxReducer(vColumns.size())),
      m_vPoints(vBoards.size()), m_vSentStates(vBoards.size(), EViewState::Starting)
{
    for (std::size_t i = 0; i < vBoards.size(); ++i) {
        m_vViews[i].strBoard = vBoards[i];
        m_vViews[i].vColumns = vColumns;
        m_vViews[i].bPublish = pPublisher != nullptr;
    }
}

bool CHttpSink::Start(std::string& strError)
{
    std::map<std::string, SWebFile> mapFiles;
    if (!LoadWebFiles(WebFolder(), mapFiles, strError)) return false;
    if (!m_Server.Start(m_Opt, m_Opt.strToken, std::move(mapFiles), strError)) return false;
    m_bStarted = true;
    SendTexts();
    std::fprintf(stderr, "ravix: dashboard and metrics at http://%s:%u/%s\n", m_Opt.strHost.c_str(),
                 unsigned(m_Server.Port()), m_Opt.strToken.empty() ? "" : " (the token is asked for)");
    return true;
}

void CHttpSink::BoardBegun(std::size_t n, const SBoardMeta& meta)
{
    m_vViews[n].bBegun = true;
    m_vViews[n].meta = meta;
    m_vViews[n].eState = EViewState::Scanning;
}

void CHttpSink::Row(std::size_t n, const SRow& row)
{
    if (m_bReducing) m_vReducers[n].Add(WallMillis(row.tWhen), row.pVolts);
}

void CHttpSink::LinkLost(std::size_t n) { m_vViews[n].eState = EViewState::Lost; }

void CHttpSink::LinkResumed(std::size_t n, WallTime, WallTime) { m_vViews[n].eState = EViewState::Scanning; }

void CHttpSink::BoardResumed(std::size_t n, const SBoardMeta& meta)
{
    m_vViews[n].meta = meta;
    m_vViews[n].eState = EViewState::Scanning;
}

void CHttpSink::BoardEnded(std::size_t n, const SLinkCounters& counters)
{
    m_vViews[n].eState = EViewState::Ended;
    m_vViews[n].counters = counters;
}

void CHttpSink::Take(const std::vector<SLinkCounters>& vCounters)
{
    for (std::size_t i = 0; i < m_vViews.size() && i < vCounters.size(); ++i) {
        SBoardView& v = m_vViews[i];
        v.counters = vCounters[i];
        if (m_pPublisher) m_pPublisher->BatchCounts(i, v.ullBatchesSent, v.ullBatchesDropped);
    }
}

void CHttpSink::SendFrame(bool bLast)
{
    const int64_t llNow = WallMillis(std::chrono::system_clock::now());
    for (std::size_t i = 0; i < m_vReducers.size(); ++i) {
        m_vPoints[i].clear();
        m_vReducers[i].Take(m_vPoints[i], llNow, bLast);
    }
    // A state that changed goes out at once; the counters with it.
    bool bChanged = false;
    for (std::size_t i = 0; i < m_vViews.size(); ++i) {
        bChanged |= m_vSentStates[i] != m_vViews[i].eState;
        m_vSentStates[i] = m_vViews[i].eState;
    }
    const bool bCounters = bLast || bChanged || m_nFrames++ % COUNTERS_EVERY_FRAMES == 0;
    // Built in one go, in room for it, as the event the server sends.
    std::string strEvent;
    strEvent.reserve(m_nFrameBytes + m_nFrameBytes / 4 + 256);
    strEvent += FRAME_EVENT_START;
    AppendFrameJson(strEvent, llNow, m_vViews, m_vPoints, bCounters);
    strEvent += FRAME_EVENT_END;
    m_nFrameBytes = strEvent.size();
    m_Server.AddFrame(std::move(strEvent));
}

void CHttpSink::SendTexts()
{
    m_Server.SetMetrics(MetricsText(m_vViews));
    m_Server.SetBoards(BoardsJson(m_vViews));
}

bool CHttpSink::Service(Clock::time_point now, const std::vector<SLinkCounters>& vCounters)
{
    if (!m_bStarted) return true;
    // With no live stream open nobody would read a frame: the rows are not
    // reduced and no frame is built until a page connects.
    const bool bStreaming = m_Server.Streams() > 0;
    if (bStreaming != m_bReducing) {
        for (CMinMaxReducer& r : m_vReducers) r.Clear();
        m_bReducing = bStreaming;
    }
    if (now - m_tLastFrame >= FRAME_EVERY) {
        if (bStreaming) {
            Take(vCounters);
            SendFrame(false);
        }
        // On a fixed beat, so that a loop that comes a little late does not
        // lower the rate; after a long stall the beat starts again from now.
        m_tLastFrame = now - m_tLastFrame >= 2 * FRAME_EVERY ? now : m_tLastFrame + FRAME_EVERY;
    }
    if (now - m_tLastTexts >= TEXTS_EVERY) {
        Take(vCounters);   // frames may not have taken them
        SendTexts();
        m_tLastTexts = now;
    }
    return true;
}

bool CHttpSink::Close(const std::vector<SLinkCounters>& vCounters)
{
    if (!m_bStarted) return true;
    Take(vCounters);
    SendFrame(true);
    SendTexts();
    m_Server.Stop();
    return true;
}

}  // namespace cli
