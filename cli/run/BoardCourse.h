// One board's course through a scan run: probe and connect, start, read
// its deliveries, and with --reconnect lose its link and resume, then stop.
// Called from the run's thread only; its rows and its course go to the
// run's sinks as they happen.
#pragma once

#include "Board.h"
#include "Probe.h"
#include "run/RunShared.h"
#include "sinks/RowSink.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace cli {

enum class EState { Probing, Scanning, Stopping, Waiting, Done, Failed };

// What the run's status line and summaries read of a board's course.
struct SBoardRecord {
    bool bStarted = false;     // a scan ran at least once
    uint64_t ullScans = 0;
    double fScanRate = 0.0;
    Clock::time_point tFirstStart{}, tEnded{};
    std::optional<Clock::time_point> optStopAsked;   // the end of its scanning time
    int nResumes = 0;
    double fSecondsLost = 0.0;
    // The board's own clock over its segments (each start to its stop).
    std::string strBoardStart, strBoardStop, strBoardTimesNote;
    double fBoardSeconds = 0.0;
    int nSegmentsTimed = 0;
    std::string strEnd;   // how the board's part ended when not plainly
    const char* pszStopAsked = nullptr;   // why the tool stopped a board that ended plainly
    bool bChkSum = false, bOverflow = false, bAdFault = false;   // ever
    SLinkCounters counters;
};

class CBoardCourse {
public:
    CBoardCourse(SRunShared& run, std::size_t nIndex, const SBoardAddr& addr);

    const std::string& Label() const { return m_pBoard->Label(); }
    CBoard& Board() { return *m_pBoard; }
    EState State() const { return m_eState; }
    bool Ended() const { return m_eState == EState::Done || m_eState == EState::Failed; }
    const SBoardRecord& Record() const { return m_Rec; }
    void SetRowsWritten(uint64_t ull) { m_Rec.counters.ullRowsWritten = ull; }
    // The state in words for the status line: "scanning", "reconnecting in 3 s", ...
    std::string StateText(Clock::time_point now) const;
    // The probe's socket while it connects, else -1.
    int ProbeFd() const;
    // The board is read on the run's pace, not on the driver's callback.
    bool ReadsOnPace() const;

    // The first probe of the board.
    void Connect(Clock::time_point now);
    // One turn of the run's loop.
    void Step(Clock::time_point now);
    // The board is to stop (pszWhy kept unless a reason came first).
    void StopAsked(const char* pszWhy, Clock::time_point now);
    // Closed without waiting for the board's stop token.
    void Abort(Clock::time_point now);
    // The driver's callback said new data came.
    void OnCallback();
    // The sinks hear of the board's end, once.
    void EndToSinks();

private:
    void Begin(Clock::time_point now);
    bool StartScan(std::string& strError);
    SBoardMeta Meta(const std::string& strFirmware);
    void ReadPolled();
    // A delivery came: the link is alive, its flags taken; when it arrived.
    WallTime TakeDelivery();
    void Deliver();
    void DeliverExtended(uint32_t ulScans);
    void WriteRow(Micros tWhen, WallTime tArrival, const double* pVolts, uint8_t bDigIn);
    void TakeFlags();
    void RequestStop(Clock::time_point now);
    void FinishStop(int nResult, Clock::time_point now);
    void ReadScanTimes();
    void CheckLink(Clock::time_point now);
    void Lost(const std::string& strWhy, Clock::time_point now);
    void RetryLater(Clock::time_point now);
    void Fail(const std::string& strWhy, Clock::time_point now);
    void End(Clock::time_point now);

    SRunShared& m_Run;
    const std::size_t m_nIndex;
    std::unique_ptr<CBoard> m_pBoard;
    EState m_eState = EState::Probing;
    CProbe m_Probe;
    SBoardRecord m_Rec;
    bool m_bResuming = false;    // the probe and start are a resumption
    bool m_bData = false;        // the running scan delivered something
    bool m_bStopWanted = false;
    bool m_bGapNext = false;
    Micros m_tPrevRow{0};
    Clock::time_point m_tStarted{}, m_tLastData{}, m_tLastLinkCheck{}, m_tRetryAt{};
    WallTime m_wLost{};
    Clock::time_point m_tLost{};
    std::chrono::milliseconds m_msPause{0};
    bool m_bSegChkSum = false, m_bSegOverflow = false, m_bSegAdFault = false;   // in the running segment
    SBoardMeta m_Meta;   // from its first start on
    bool m_bEndedToSinks = false;
};

}  // namespace cli
