// The connections to the broker, one per board (each with its own last
// will), served by one thread of their own that runs libmosquitto's loop:
// the scan loop only hands over messages and never waits for the broker.
// Meanwhile batches wait in a bounded queue per board. A broker that takes
// the login and closes the connection at every message, connection after
// connection, is not away but refusing: the link gives up and says so.
// Threads: the calls below are the scan loop's; the clients are the link
// thread's once Start began it (each client's outbox locks for itself, the
// failure note too); m_bStop and m_tStopBy are set before the thread is
// woken for the last time.
#pragma once

#include "MqttClient.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace cli {

class CMqttLink {
public:
    CMqttLink(const SMqttSettings& s, std::vector<std::string> vTopicBases);
    ~CMqttLink();
    CMqttLink(const CMqttLink&) = delete;
    CMqttLink& operator=(const CMqttLink&) = delete;

    // Connects every board's client and waits for the broker's answer:
    // false with the reason when it cannot be reached, refuses the login or
    // fails the TLS handshake. Then starts the thread.
    bool Start(std::string& strError);

    // From the scan loop. The meta (retained) is sent again after every
    // reconnection; a status replaces one not yet sent.
    void SetMeta(std::size_t n, std::string strJson);
    void SetStatus(std::size_t n, std::string strJson);
    // False when the board's queue was full (the batch is counted as dropped).
    bool PushBatch(std::size_t n, SOutgoing&& m);
    SLinkCounts Counts(std::size_t n) const;
    // Empty while publishing goes on; else why the link gave up for good
    // (the broker refuses every message, or refused one outright).
    std::string Fatal() const;

    // Sends what waits for at most msLimit, then closes every connection
    // cleanly (the broker discards the last wills). True when all arrived.
    bool Finish(std::chrono::milliseconds msLimit);

private:
    void Loop();
    bool Drained() const;
    void Wake();

    SMqttSettings m_Set;
    CLinkFailure m_Failure;
    std::vector<std::unique_ptr<CMqttClient>> m_vClients;
    std::thread m_Thread;
    int m_hWake = -1;   // eventfd
    std::atomic<bool> m_bStop{false};
    std::chrono::steady_clock::time_point m_tStopBy{};
};

}  // namespace cli
