// The connections to the broker, one per board (each with its own last
// will), served by one thread of their own that runs libmosquitto's loop:
// the scan loop only hands over messages and never waits for the broker.
// A connection that fails is tried again after 1 s, doubling to 30 s;
// meanwhile batches wait in a bounded queue per board. A broker that takes
// the login and closes the connection at every message, connection after
// connection, is not away but refusing: the link gives up and says so.
#pragma once

#include "PublishQueue.h"
#include "PublishUrl.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct mosquitto;

namespace cli {

struct SMqttSettings {
    SPublishUrl url;
    std::optional<std::string> optPassword;
    std::string strCaFile, strCertFile, strKeyFile;
    int nQos = 1;
    std::size_t nQueue = 1000;   // batches per board
};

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
    struct SClient;
    void Loop();
    bool SendSome(SClient& c);
    bool Drained() const;
    void Wake();
    void Lost(SClient& c, std::chrono::steady_clock::time_point now);
    void GiveUp(std::string strWhy);
    static void OnConnect(mosquitto*, void* pObj, int nRc);
    static void OnDisconnect(mosquitto*, void* pObj, int nRc);
    static void OnPublish(mosquitto*, void* pObj, int nMid);
    static void OnLog(mosquitto*, void* pObj, int nLevel, const char* psz);

    SMqttSettings m_Set;
    std::vector<std::unique_ptr<SClient>> m_vClients;
    mutable std::mutex m_mx;
    std::thread m_thread;
    int m_hWake = -1;   // eventfd
    std::atomic<bool> m_bStop{false};
    std::chrono::steady_clock::time_point m_tStopBy{};
    bool m_bStarted = false;
    std::string m_strFatal;   // under m_mx
    std::atomic<bool> m_bFatal{false};
};

}  // namespace cli
