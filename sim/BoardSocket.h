// The socket side of one simulated board: its listener and its one
// connection, served by the shared loop, around the board's engine.
#pragma once

#include "BoardEngine.h"
#include "SimBoard.h"
#include "SimLoop.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

// What to tell the user when the board cannot listen on strWhere.
std::string BindErrorText(const std::string& strWhere, int nErr, uint16_t usPort);

struct CSimBoard::CImpl : public IPollClient {
    ~CImpl() override;

    bool Start(const std::string& strAddress, uint16_t usPort);
    void Stop();
    void SetUnreachable(bool bOn);   // caller holds no lock
    void RequestDrop(bool bReset);   // waits until the loop has dropped it
    void Changed();                  // wake the loop after a setting changed

    int PollSet(SPollItem* pItems, TimePoint now, TimePoint& tWake) override;
    void Service(const SPollItem* pItems, int nItems, TimePoint now) override;

    // Everything below is guarded by m_mtx.
    mutable std::mutex m_mtx;
    mutable std::condition_variable m_cv;
    CBoardEngine m_engine;
    std::function<void(const std::string&)> m_fnTrace;
    std::shared_ptr<CSimLoop> m_pLoop;
    std::weak_ptr<CImpl> m_wpSelf;
    bool m_bRunning = false;
    std::string m_strAddress;
    uint16_t m_usPort = 0;
    std::string m_strStartError;
    int m_nStartErrno = 0;
    int m_fdListen = -1;
    int m_fdConn = -1;
    uint64_t m_ullListenId = 0;      // SPollItem ids of the two descriptors
    uint64_t m_ullConnId = 0;
    std::vector<int> m_vFillers;     // our own connections that hold the backlog full
    bool m_bUnreachable = false;
    bool m_bDropRequested = false;
    bool m_bDropReset = false;
    uint32_t m_ulAccepted = 0;
    uint32_t m_ulRejected = 0;

private:
    void Accept(TimePoint now);
    void Receive(TimePoint now);
    void Flush(TimePoint now);
    void CloseConn(bool bReset, TimePoint now);
    void Trace(const std::string& str);
};

}  // namespace sim
