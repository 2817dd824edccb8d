// The run's news to systemd (a unit of Type=notify): READY=1 once every
// board has started or is being retried, a STATUS= line every few seconds,
// WATCHDOG=1 while the scan loop turns and the writers keep up, STOPPING=1
// on a stop signal or at the end. One of the run's sinks, called from the
// scan loop; nothing is sent without NOTIFY_SOCKET.
#pragma once

#include "sinks/RowSink.h"
#include "ServiceStatus.h"

#include <chrono>
#include <functional>

namespace cli {

class CNotifier : public IRowSink {
public:
    using Clock = std::chrono::steady_clock;

    // fnKeepingUp: whether every other sink keeps up with the rows.
    CNotifier(std::size_t nBoards, std::function<bool()> fnKeepingUp);
    // Whether systemd listens (NOTIFY_SOCKET is set).
    static bool Wanted();

    void BoardBegun(std::size_t n, const SBoardMeta&) override;
    void Row(std::size_t, const SRow&) override {}
    void LinkLost(std::size_t n) override;
    void LinkResumed(std::size_t n, WallTime, WallTime) override;
    void BoardEnded(std::size_t n, const SLinkCounters&) override;
    bool Service(Clock::time_point now, const std::vector<SLinkCounters>& vCounters) override;
    bool Close(const std::vector<SLinkCounters>& vCounters) override;
    std::string Error() const override { return ""; }

private:
    void Send(const std::string& strState);
    void SendStatus(const std::vector<SLinkCounters>& vCounters);

    std::vector<EBoardPhase> m_vPhases;
    std::function<bool()> m_fnKeepingUp;
    bool m_bReady = false, m_bStopping = false;
    Clock::duration m_WatchdogEvery{0};   // zero: no watchdog asked
    Clock::time_point m_tLastWatchdog{}, m_tLastStatus{};
};

}  // namespace cli
