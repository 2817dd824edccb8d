/*
 * Follows each board's phase from the sink calls and, on the scan loop's turns, makes sd_notify
 * messages of phases and counters. READY goes out once, the periodic status and the watchdog pings
 * begin only after it, and both end as soon as stopping is announced. Service and Close share
 * m_bStopping, so STOPPING is sent once, whichever comes first.
 */
#include "Notifier.h"

#include "StopSignals.h"

#include <cstdlib>
#include <systemd/sd-daemon.h>

namespace cli {

namespace {

constexpr std::chrono::seconds STATUS_EVERY{5};

}  // namespace

CNotifier::CNotifier(std::size_t nBoards, std::function<bool()> fnKeepingUp)
    : m_vPhases(nBoards, EBoardPhase::Starting), m_fnKeepingUp(std::move(fnKeepingUp))
{
    // A third of the unit's WatchdogSec=, so one late turn is not a miss.
    uint64_t ullUsec = 0;
    // With 30 s asked, ullUsec is 30000000 and a ping is due every 10 s. Where no watchdog is
    // asked of this process the interval stays zero, which Service reads as no pings.
    if (sd_watchdog_enabled(0, &ullUsec) > 0 && ullUsec > 0)
        m_WatchdogEvery = std::chrono::microseconds(ullUsec / 3);
}

bool CNotifier::Wanted()
{
    const char* sz = std::getenv("NOTIFY_SOCKET");
    return sz && *sz;
}

// The 0 leaves NOTIFY_SOCKET in the environment, so later messages still find it.
void CNotifier::Send(const std::string& strState) { sd_notify(0, strState.c_str()); }

void CNotifier::BoardBegun(std::size_t n, const SBoardMeta&) { m_vPhases[n] = EBoardPhase::Scanning; }
void CNotifier::LinkLost(std::size_t n) { m_vPhases[n] = EBoardPhase::Lost; }
void CNotifier::LinkResumed(std::size_t n, WallTime, WallTime) { m_vPhases[n] = EBoardPhase::Scanning; }
void CNotifier::BoardEnded(std::size_t n, const SLinkCounters&) { m_vPhases[n] = EBoardPhase::Ended; }

void CNotifier::SendStatus(const std::vector<SLinkCounters>& vCounters)
{
    uint64_t ullRows = 0, ullReconnects = 0;
    double fLost = 0.0;
    for (const SLinkCounters& c : vCounters) {
        ullRows += c.ullScans;
        ullReconnects += c.ullReconnects;
        fLost += c.fSecondsLost;
    }
    Send("STATUS=" + ServiceStatusLine(m_vPhases, ullRows, ullReconnects, fLost));
}

bool CNotifier::Service(Clock::time_point now, const std::vector<SLinkCounters>& vCounters)
{
    if (!m_bStopping && StopSignalCount() > 0) {
        m_bStopping = true;
        Send("STOPPING=1\nSTATUS=stopping every board");
    }
    if (!m_bReady && RunReady(m_vPhases)) {
        m_bReady = true;
        Send("READY=1");
        SendStatus(vCounters);
        m_tLastStatus = now;
    }
    if (m_bReady && !m_bStopping && now - m_tLastStatus >= STATUS_EVERY) {
        SendStatus(vCounters);
        m_tLastStatus = now;
    }
    // Called from the scan loop's turns: a loop that hangs stops the
    // pings; so does a writer that falls behind. From READY on, as systemd
    // watches from then.
    if (m_bReady && !m_bStopping && m_WatchdogEvery.count() > 0 && now - m_tLastWatchdog >= m_WatchdogEvery && m_fnKeepingUp()) {
        Send("WATCHDOG=1");
        m_tLastWatchdog = now;
    }
    // Always true: a notification that did not go out never stops the boards.
    return true;
}

bool CNotifier::Close(const std::vector<SLinkCounters>& vCounters)
{
    if (!m_bStopping) {
        m_bStopping = true;
        Send("STOPPING=1");
    }
    // Sent after a stop signal too, so the final totals replace the stopping text.
    SendStatus(vCounters);
    return true;
}

}  // namespace cli
