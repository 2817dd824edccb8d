/*
 * Takes one board through its scan as a state machine that Step advances: Probing, Scanning,
 * Stopping, then Done or Failed. A link lost while scanning leads through Waiting back to Probing
 * with m_bResuming set, and Begin then starts another segment. m_Rec gathers the totals over the
 * segments, while m_bData and the m_bSeg flags start anew with each. Every ending passes through
 * End or Fail, which tell the sinks once.
 */
#include "BoardCourse.h"

#include "BoardCommands.h"
#include "RunSinks.h"
#include "SelfTestFacts.h"
#include "StatusLines.h"

#include "ravix/ravix.h"

#include <algorithm>

namespace cli {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds RECONNECT_PROBE_TIME{3000};
constexpr milliseconds LINK_CHECK_EVERY{1000};
constexpr milliseconds QUIET_LINK_CHECK_EVERY{250};   // once a board is quieter than its pace

}  // namespace

CBoardCourse::CBoardCourse(SRunShared& run, std::size_t nIndex, const SBoardAddr& addr)
    : m_Run(run), m_nIndex(nIndex), m_pBoard(std::make_unique<CBoard>(addr))
{
}

// Only starts the probe; Step follows it up. A failure here is final, because retries are for
// boards whose scan had already begun.
void CBoardCourse::Connect(Clock::time_point now)
{
    if (m_Probe.Start(m_pBoard->Addr().strHost, m_pBoard->Addr().usPort, CONNECT_PROBE_TIME) == EProbe::Failed)
        Fail(ConnectFailed(m_Probe.Error()), now);
}

// The first reason given is kept, so a later request does not change what the record says.
void CBoardCourse::StopAsked(const char* pszWhy, Clock::time_point now)
{
    if (!m_Rec.pszStopAsked) m_Rec.pszStopAsked = pszWhy;
    RequestStop(now);
}

// Ends the board from any state that is not final. The points still held are read before Close,
// and no stop token is awaited.
void CBoardCourse::Abort(Clock::time_point now)
{
    if (Ended()) return;
    ReadPolled();
    m_pBoard->Close();
    m_Rec.strEnd = "stopped without waiting for its stop token";
    End(now);
}

// Only the probe has a descriptor to give out; -1 in the other states.
int CBoardCourse::ProbeFd() const { return m_eState == EState::Probing ? m_Probe.Fd() : -1; }

// Stopping counts in callback mode too, because Pub_EndScan has to be asked again until it no
// longer answers PENDING.
bool CBoardCourse::ReadsOnPace() const
{
    return m_eState == EState::Stopping || (m_eState == EState::Scanning && !IsCallbackMode(m_Run.opt.eMode));
}

// Does what the current state needs and returns; a change of state is mostly acted on by the next
// call. Done and Failed are final, so further calls do nothing.
void CBoardCourse::Step(Clock::time_point now)
{
    switch (m_eState) {
    case EState::Probing: {
        const EProbe e = m_Probe.Check(0);
        if (e == EProbe::Pending) return;
        if (e == EProbe::Failed) {
            if (m_bResuming)
                RetryLater(now);
            else
                Fail(ConnectFailed(m_Probe.Error()), now);
            return;
        }
        Begin(now);
        return;
    }
    case EState::Scanning: {
        if (!IsCallbackMode(m_Run.opt.eMode)) ReadPolled();
        // Reading may itself have moved the board out of Scanning; the stop and link checks below
        // must not act on it then.
        if (m_eState != EState::Scanning) return;
        const std::optional<double>& optDuration = m_Run.opt.optDurationSec;
        // The duration runs from the first start, outages included: with 60 s asked and 10 s lost,
        // the stop still comes 60 s after the first start. It is not looked at while reconnecting,
        // so one that passes meanwhile takes effect once the scan has resumed.
        if (m_bStopWanted || (optDuration && Seconds(now - m_Rec.tFirstStart) >= *optDuration)) {
            m_Rec.pszStopAsked = m_bStopWanted ? "the scans asked for came" : "its duration passed";
            RequestStop(now);
            return;
        }
        CheckLink(now);
        return;
    }
    case EState::Stopping: {
        if (!IsCallbackMode(m_Run.opt.eMode)) ReadPolled();
        // Asked anew on each step; PENDING means that the stop is not complete yet.
        const int n = Pub_EndScan(m_pBoard->Obj());
        if (n == PENDING) {
            // A link lost at this point fails the board, since Lost reconnects from Scanning only.
            CheckLink(now);
            return;
        }
        FinishStop(n, now);
        return;
    }
    case EState::Waiting:
        if (now < m_tRetryAt) return;
        m_eState = EState::Probing;
        if (m_Probe.Start(m_pBoard->Addr().strHost, m_pBoard->Addr().usPort, RECONNECT_PROBE_TIME) == EProbe::Failed)
            RetryLater(now);
        return;
    case EState::Done:
    case EState::Failed: return;
    }
}

// Opens the board after a good probe and starts a scan, the first or a resumed one. A failure
// closes the board; it is retried when resuming and final otherwise.
void CBoardCourse::Begin(Clock::time_point now)
{
    std::string strError;
    const bool bOpen = m_pBoard->Open(strError);
    // The board ended the lost segment when its connection went: its
    // clock's times of it are asked before the next start.
    if (bOpen && m_bResuming) ReadScanTimes();
    // When the sinks do not want it, the firmware date known from before is used again.
    const bool bFirmware = bOpen && m_Run.sinks.WantsFirmware(m_Rec.bStarted);
    const std::string strFirmware = bFirmware ? FirmwareDate(*m_pBoard) : m_Meta.strFirmware;
    if (!bOpen || !StartScan(strError)) {
        m_pBoard->Close();
        if (m_bResuming)
            RetryLater(now);
        else
            Fail(strError, now);
        return;
    }
    // Opening and starting took time, so the clock is read again; otherwise that time would count
    // as silence of the board.
    now = Clock::now();
    m_eState = EState::Scanning;
    m_tStarted = now;
    m_tLastLinkCheck = now;
    m_bData = false;
    m_bSegChkSum = m_bSegOverflow = m_bSegAdFault = false;
    if (!m_Rec.bStarted) {
        m_Rec.bStarted = true;
        m_Rec.tFirstStart = now;
        m_Meta = Meta(strFirmware);
        m_Run.sinks.BoardBegun(m_nIndex, m_Meta);
        // --rate counts conversions; the rows come at the scan rate.
        const std::string strWaiting =
            m_Run.opt.optTrigger ? TriggerWaitText(m_Run.opt.optTrigger->bInput, m_Run.opt.optTrigger->bRising) : "";
        const std::string strWhat =
            (m_Run.opt.req.eKind == EScanKind::Single ? "channel " : "") + m_Meta.strChannels;
        m_Run.Say(m_pBoard->Label(), StartLine(strWhat, m_Meta.fRateAchieved, m_Meta.fScanRate, strWaiting));
    }
    if (m_bResuming) {
        // The loss runs from when the link was found lost to the restart, pauses and failed
        // attempts included. Outages of 4 s and 10 s give 14 s lost, a longest gap of 10 s and two
        // resumes.
        const double fLost = Seconds(now - m_tLost);
        m_Rec.fSecondsLost += fLost;
        ++m_Rec.nResumes;
        m_Rec.counters.ullReconnects = static_cast<uint64_t>(m_Rec.nResumes);
        m_Rec.counters.fSecondsLost = m_Rec.fSecondsLost;
        m_Rec.counters.fLongestGap = std::max(m_Rec.counters.fLongestGap, fLost);
        m_Run.sinks.LinkResumed(m_nIndex, m_wLost, std::chrono::system_clock::now());
        // Meta describes the new segment, but the start time has to remain that of the first one.
        const WallTime tFirstStart = m_Meta.tStart;
        m_Meta = Meta(strFirmware);
        m_Meta.tStart = tFirstStart;
        m_Run.sinks.BoardResumed(m_nIndex, m_Meta);
        m_bGapNext = true;
        m_bResuming = false;
        m_msPause = milliseconds{0};
        m_Run.Say(m_pBoard->Label(), "link lost at " + IsoLocalTime(m_wLost) + ", scan resumed at " +
                                         IsoLocalTime(std::chrono::system_clock::now()) + " (" +
                                         FormatFixed(fLost, 1) + " s lost)");
    }
}

// Without a running scan the board ends at once. While scanning, the stop is sent and Step waits
// for its result. In Stopping, Done and Failed a further request does nothing.
void CBoardCourse::RequestStop(Clock::time_point now)
{
    switch (m_eState) {
    case EState::Probing:
    case EState::Waiting:
        if (m_bResuming) m_Rec.strEnd = "stopped while its link was lost";
        else m_Rec.strEnd = "stopped before its scan began";
        m_pBoard->Close();
        End(now);
        return;
    case EState::Scanning: {
        m_Rec.optStopAsked = now;
        m_Run.sinks.BoardStopping(m_nIndex);
        const int n = Pub_EndScan(m_pBoard->Obj());
        if (n == PENDING) {
            m_eState = EState::Stopping;
            return;
        }
        FinishStop(n, now);
        return;
    }
    default: return;
    }
}

// Closes a scan whose stop has been answered or given up. A timeout is only noted in strEnd, while
// any other result but OK also marks the run as failed.
void CBoardCourse::FinishStop(int nResult, Clock::time_point now)
{
    // Points the driver still holds after the stop are part of the scan.
    ReadPolled();
    if (nResult == TIME_OUT) {
        m_Rec.strEnd = "the board sent no stop token within 10 s";
    } else if (nResult != OK) {
        m_Rec.strEnd = "its stop failed: " + CommandFailed("Pub_EndScan", nResult);
        m_Run.bBoardFailed = true;
    }
    // The times are asked over the connection, so this comes before Close and is left out when the
    // link is gone.
    if (nResult != NOT_CONNECTED) ReadScanTimes();
    m_pBoard->Close();
    End(now);
}

// Adds one segment's times to the record: the start is kept from the first segment, the stop is
// that of the latest, and the seconds add up. Segments of 30 s and 20 s give 50 s with
// nSegmentsTimed at 2. A failure leaves a note and does not fail the board.
void CBoardCourse::ReadScanTimes()
{
    char szStart[32] = {}, szStop[32] = {};
    double fSeconds = 0.0;
    const int n = Pub_GetScanTime(m_pBoard->Obj(), szStart, szStop, &fSeconds);
    if (n == OK) {
        if (m_Rec.strBoardStart.empty()) m_Rec.strBoardStart = szStart;
        m_Rec.strBoardStop = szStop;
        m_Rec.fBoardSeconds += fSeconds;
        ++m_Rec.nSegmentsTimed;
    } else if (n == ECHO_ERROR) {
        m_Rec.strBoardTimesNote = "no board times (firmware before 08-01-2006)";
    } else if (n == INVALID_COMMAND) {
        m_Rec.strBoardTimesNote = "no board times (the scan stopped before its trigger)";
    } else {
        m_Rec.strBoardTimesNote = "no board times (" + CommandFailed("Pub_GetScanTime", n) + ")";
    }
}

void CBoardCourse::CheckLink(Clock::time_point now)
{
    // A board that stays quieter than three of its scan periods may have
    // gone: it is looked at more often.
    const Clock::time_point tQuietSince = m_bData ? m_tLastData : m_tStarted;
    // At 100 scans a second three periods are 0.03 s, so the floor of 0.25 s holds; at 2 a second
    // the limit is 1.5 s. A rate of 0 also gets the floor, which avoids the division.
    const double fQuietSec =
        std::max(Seconds(QUIET_LINK_CHECK_EVERY), m_Rec.fScanRate > 0.0 ? 3.0 / m_Rec.fScanRate : 0.0);
    const milliseconds msEvery = Seconds(now - tQuietSince) >= fQuietSec ? QUIET_LINK_CHECK_EVERY : LINK_CHECK_EVERY;
    if (now - m_tLastLinkCheck < msEvery) return;
    m_tLastLinkCheck = now;
    // The driver probes the link here; a closed or broken connection shows
    // as NOT_CONNECTED.
    if (Pub_GetLastError(m_pBoard->Obj()) == NOT_CONNECTED) {
        Lost("the connection failed (" + ErrorText(NOT_CONNECTED) + ")", now);
        return;
    }
    // Silence counts only after the segment's first data, as a triggered scan may wait long for
    // its edge.
    if (m_bData && now - m_tLastData > SilenceLimit(m_Rec.fScanRate))
        Lost("no data for " + FormatFixed(Seconds(now - m_tLastData), 1) + " s", now);
}

// Reads what the driver still holds, then closes and tells the sinks. Only a scanning board is
// retried, and only if reconnecting is on and the run is not stopping; otherwise the loss fails
// the board.
void CBoardCourse::Lost(const std::string& strWhy, Clock::time_point now)
{
    ReadPolled();
    m_pBoard->Close();
    m_Run.sinks.LinkLost(m_nIndex);
    if (m_Run.opt.bReconnect && !m_Run.bStopAll && m_eState == EState::Scanning) {
        m_wLost = std::chrono::system_clock::now();
        m_tLost = now;
        m_bResuming = true;
        // Starting from zero gives every new loss the first pause; RetryLater goes on from the
        // previous one.
        m_msPause = NextReconnectPause(milliseconds{0});
        m_tRetryAt = now + m_msPause;
        m_eState = EState::Waiting;
        m_Run.Say(m_pBoard->Label(), "link lost at " + IsoLocalTime(m_wLost) + " after " +
                                         std::to_string(m_Rec.ullScans) + " scans: " + strWhy + "; reconnecting");
        return;
    }
    Fail("link lost during the scan after " + std::to_string(m_Rec.ullScans) + " scans: " + strWhy, now);
}

void CBoardCourse::RetryLater(Clock::time_point now)
{
    m_msPause = NextReconnectPause(m_msPause);
    m_tRetryAt = now + m_msPause;
    m_eState = EState::Waiting;
}

// The ending for errors: unlike End it reports the reason, closes the board itself and marks the
// run as failed.
void CBoardCourse::Fail(const std::string& strWhy, Clock::time_point now)
{
    m_Run.Say(m_pBoard->Label(), strWhy + (m_Run.nBoards > 1 ? "; the other boards go on" : ""));
    m_Rec.strEnd = strWhy;
    m_pBoard->Close();
    m_Run.bBoardFailed = true;
    m_eState = EState::Failed;
    m_Rec.tEnded = now;
    EndToSinks();
}

// The ending without an error message of its own; callers have closed the board and set strEnd
// where there is something to tell.
void CBoardCourse::End(Clock::time_point now)
{
    m_eState = EState::Done;
    m_Rec.tEnded = now;
    EndToSinks();
}

// The flag lets BoardEnded through once, even if a second ending follows.
void CBoardCourse::EndToSinks()
{
    if (m_bEndedToSinks) return;
    m_bEndedToSinks = true;
    m_Run.sinks.BoardEnded(m_nIndex, m_Rec.counters);
}

std::string CBoardCourse::StateText(Clock::time_point now) const
{
    switch (m_eState) {
    case EState::Probing: return m_bResuming ? "reconnecting" : "connecting";
    case EState::Scanning:
        if (m_bData) return "scanning";
        // A triggered start delivers nothing before its edge.
        if (const std::optional<STrigger>& optTrigger = m_Run.opt.optTrigger)
            return TriggerWaitText(optTrigger->bInput, optTrigger->bRising);
        return "started";
    case EState::Stopping: return "stopping";
    case EState::Waiting: {
        // The cast cuts off the fraction, so one is added: 2.4 s left shows as 3 s, and a retry
        // already due as 1 s.
        const auto s = std::chrono::duration_cast<std::chrono::seconds>(m_tRetryAt - now).count();
        return "reconnecting in " + std::to_string(std::max<long long>(s, 0) + 1) + " s";
    }
    case EState::Done: return "done";
    case EState::Failed: return "failed";
    }
    return "";
}

}  // namespace cli
