// One board's connection to the broker: a libmosquitto client with its own
// last will, its login and TLS set up once, its first connection awaited,
// then kept up by the link's loop, which drives its socket. A connection
// that fails is tried again after 1 s, doubling to 30 s.
// Threads: everything but the outbox is the link thread's, and Start's
// before that thread begins; libmosquitto calls the callbacks inside the
// loop calls made on that thread. The outbox is shared with the scan loop
// and locks for itself; the failure note is read by the scan loop.
#pragma once

#include "BrokerRefusal.h"
#include "MqttOutbox.h"
#include "PublishQueue.h"
#include "PublishUrl.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>

struct mosquitto;

namespace cli {

struct SMqttSettings {
    SPublishUrl url;
    std::optional<std::string> optPassword;
    std::string strCaFile, strCertFile, strKeyFile;
    int nQos = 1;
    std::size_t nQueue = 1000;   // batches per board
};

// Why publishing gave up for good, once it did: set by the link's thread,
// read by the scan loop.
class CLinkFailure {
public:
    void GiveUp(std::string strWhy);   // the first reason stays
    bool Failed() const { return m_bFailed; }
    std::string Why() const;

private:
    mutable std::mutex m_Mutex;
    std::string m_strWhy;   // under m_Mutex
    std::atomic<bool> m_bFailed{false};
};

class CMqttClient {
public:
    using Clock = std::chrono::steady_clock;

    // The topics are strTopicBase + "/meta", "/scans" and "/status".
    CMqttClient(const SMqttSettings& set, const std::string& strTopicBase, CLinkFailure& failure);
    ~CMqttClient();
    CMqttClient(const CMqttClient&) = delete;
    CMqttClient& operator=(const CMqttClient&) = delete;

    CMqttOutbox& Outbox() { return m_Outbox; }
    const CMqttOutbox& Outbox() const { return m_Outbox; }

    // Makes the client under strId with its login, TLS and last will, and
    // begins the connection; false with the reason.
    bool Open(const std::string& strId, std::string& strError);
    // Waits for the broker's answer to the login, until tEnd at the latest;
    // false with the reason (tLogin: when the waiting began).
    bool AwaitLogin(Clock::time_point tLogin, Clock::time_point tEnd, std::string& strError);

    // A round of the link's loop: reconnects when due, gives up a connection
    // that takes too long, sends what waits while the broker takes it.
    void Tend(Clock::time_point now);
    // The socket to poll (negative: none), and whether for writing too.
    int Socket() const;
    bool WantsWrite() const;
    // After the poll: reads and writes what the socket is ready for, and
    // (bMisc) keeps the connection alive.
    void Pump(short sEvents, bool bMisc, Clock::time_point now);
    // At the end: closes a connection that is up cleanly, so that the
    // broker discards the last will.
    void Disconnect();

private:
    bool SendSome();
    void Lost(Clock::time_point now);
    std::string Broker() const;
    const std::string& TopicOf(CMqttOutbox::EKind e) const;
    static void OnConnect(mosquitto*, void* pObj, int nRc);
    static void OnDisconnect(mosquitto*, void* pObj, int nRc);
    static void OnPublish(mosquitto*, void* pObj, int nMid);
    static void OnLog(mosquitto*, void* pObj, int nLevel, const char* psz);

    const SMqttSettings& m_Set;
    CLinkFailure& m_Failure;
    CMqttOutbox m_Outbox;
    mosquitto* m_pMosq = nullptr;
    std::string m_strMetaTopic, m_strScansTopic, m_strStatusTopic;
    bool m_bConnecting = false;
    Clock::time_point m_tConnectStart{};
    CReconnectBackoff m_Backoff;
    CRefusalWatch m_Refusal;
    int m_nConnAck = -1;        // the broker's answer to the first login
    std::string m_strLastError;   // libmosquitto's last error line (TLS, say)
};

}  // namespace cli
