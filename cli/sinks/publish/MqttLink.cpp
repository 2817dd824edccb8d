#include "MqttLink.h"

#include "TopicRules.h"

#include <mosquitto.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <unordered_map>

namespace cli {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int KEEPALIVE_SECONDS = 10;   // a silent broker is given up after 1.5 times this
constexpr milliseconds CONNECT_LIMIT{10000};
constexpr milliseconds LOOP_WAKE{100};
constexpr milliseconds MISC_EVERY{250};
constexpr int MAX_IN_FLIGHT = 20;   // QoS 1 messages unacknowledged per connection
// A connection closed this soon after its first message, with none of them
// acknowledged (QoS 1), was closed at that message; so many in a row are a
// broker refusing this client's messages, not a broker that went away.
constexpr milliseconds REFUSAL_WINDOW{5000};
constexpr int REFUSING_CONNECTIONS = 3;
constexpr const char* SYSTEM_CA_PATH = "/etc/ssl/certs";

std::once_flag g_libInit;

}  // namespace

struct CMqttLink::SClient {
    CMqttLink* pLink = nullptr;
    mosquitto* p = nullptr;
    std::string strMetaTopic, strScansTopic, strStatusTopic;
    // Under m_mx:
    CBoundedQueue queue;
    std::optional<SOutgoing> optHeld;   // a batch the connection could not take
    std::string strMeta;
    bool bMetaDue = false;
    std::optional<std::string> optStatus;
    std::string strLastStatus;
    std::unordered_map<int, uint64_t> batchMids;   // the scans of each batch in flight
    int nInFlight = 0;
    uint64_t ullSent = 0, ullReconnects = 0;
    bool bConnected = false;
    // The loop's thread only (and Start before it):
    bool bConnecting = false;
    bool bEverConnected = false;
    Clock::time_point tConnectStart{};
    CReconnectBackoff backoff;
    int nConnAck = -1;
    std::string strLastError;   // libmosquitto's last error line (TLS, say)
    // The course of the present connection, and of those before it.
    int nPublishes = 0;
    bool bAcked = false;
    Clock::time_point tFirstPublish{};
    int nRefusing = 0;   // connections in a row closed at their first messages

    explicit SClient(std::size_t nQueue) : queue(nQueue) {}
};

CMqttLink::CMqttLink(const SMqttSettings& s, std::vector<std::string> vTopicBases) : m_Set(s)
{
    std::call_once(g_libInit, [] { mosquitto_lib_init(); });
    for (const std::string& strBase : vTopicBases) {
        auto c = std::make_unique<SClient>(m_Set.nQueue);
        c->pLink = this;
        c->strMetaTopic = strBase + "/meta";
        c->strScansTopic = strBase + "/scans";
        c->strStatusTopic = strBase + "/status";
        m_vClients.push_back(std::move(c));
    }
    m_hWake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

CMqttLink::~CMqttLink()
{
    if (m_thread.joinable()) Finish(milliseconds{0});
    for (auto& c : m_vClients)
        if (c->p) mosquitto_destroy(c->p);
    if (m_hWake >= 0) close(m_hWake);
}

bool CMqttLink::Start(std::string& strError)
{
    const std::string strBroker = "the broker at " + m_Set.url.strHost + ":" + std::to_string(m_Set.url.usPort);
    char szHost[256] = {};
    gethostname(szHost, sizeof szHost - 1);
    const std::string strIdBase = std::string("ravix-") + szHost + "-" + std::to_string(getpid()) + "-" +
                                  std::to_string(std::chrono::duration_cast<milliseconds>(
                                                     std::chrono::system_clock::now().time_since_epoch())
                                                     .count() %
                                                 100000000) +
                                  "-";
    for (std::size_t i = 0; i < m_vClients.size(); ++i) {
        SClient& c = *m_vClients[i];
        c.p = mosquitto_new((strIdBase + std::to_string(i)).c_str(), true, &c);
        if (!c.p) {
            strError = "cannot make a connection to the broker: " + std::string(std::strerror(errno));
            return false;
        }
        mosquitto_int_option(c.p, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
        mosquitto_connect_callback_set(c.p, &OnConnect);
        mosquitto_disconnect_callback_set(c.p, &OnDisconnect);
        mosquitto_publish_callback_set(c.p, &OnPublish);
        mosquitto_log_callback_set(c.p, &OnLog);
        if (!m_Set.url.strUser.empty()) {
            const char* pszPassword = m_Set.optPassword ? m_Set.optPassword->c_str() : nullptr;
            if (mosquitto_username_pw_set(c.p, m_Set.url.strUser.c_str(), pszPassword) != MOSQ_ERR_SUCCESS) {
                strError = "the user name is too long or not UTF-8";
                return false;
            }
        }
        if (m_Set.url.bTls) {
            const auto Opt = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
            const int n = mosquitto_tls_set(c.p, Opt(m_Set.strCaFile), m_Set.strCaFile.empty() ? SYSTEM_CA_PATH : nullptr,
                                            Opt(m_Set.strCertFile), Opt(m_Set.strKeyFile), nullptr);
            if (n != MOSQ_ERR_SUCCESS) {
                strError = "cannot use the TLS files (--mqtt-ca, --mqtt-cert, --mqtt-key): " +
                           std::string(n == MOSQ_ERR_INVAL ? "a file cannot be read" : mosquitto_strerror(n));
                return false;
            }
        }
        if (const int n = mosquitto_will_set(c.p, c.strStatusTopic.c_str(), 7, "offline", m_Set.nQos, true);
            n != MOSQ_ERR_SUCCESS) {
            strError = "cannot use the topic " + ShownText(c.strStatusTopic) + " for the last will: " + mosquitto_strerror(n);
            return false;
        }
        const int n = mosquitto_connect(c.p, m_Set.url.strHost.c_str(), m_Set.url.usPort, KEEPALIVE_SECONDS);
        if (n != MOSQ_ERR_SUCCESS) {
            if (n == MOSQ_ERR_TLS)
                strError = "the TLS handshake with " + strBroker + " failed" +
                           (c.strLastError.empty() ? std::string() : " (" + c.strLastError + ")");
            else if (n == MOSQ_ERR_ERRNO)
                strError = "cannot reach " + strBroker + ": " + std::strerror(errno);
            else if (n == MOSQ_ERR_EAI)
                strError = "cannot find the broker's host '" + m_Set.url.strHost + "'";
            else
                strError = "cannot connect to " + strBroker + ": " + mosquitto_strerror(n);
            return false;
        }
        c.bConnecting = true;
        c.tConnectStart = Clock::now();
    }
    // The broker's answers to the logins.
    const Clock::time_point tLogin = Clock::now(), tEnd = tLogin + CONNECT_LIMIT;
    for (auto& pc : m_vClients) {
        SClient& c = *pc;
        while (c.nConnAck < 0) {
            const int n = mosquitto_loop(c.p, 50, 1);
            if (c.nConnAck >= 0) break;
            const Clock::time_point now = Clock::now();
            if (n == MOSQ_ERR_SUCCESS && now <= tEnd) continue;
            const std::string strDetail = c.strLastError.empty() ? std::string() : " (" + c.strLastError + ")";
            const bool bClosed = n == MOSQ_ERR_CONN_LOST || (n == MOSQ_ERR_ERRNO && (errno == ECONNRESET || errno == EPIPE));
            if (n == MOSQ_ERR_TLS)
                strError = "the TLS handshake with " + strBroker + " failed" + strDetail;
            else if (bClosed)
                strError = strBroker + " closed the connection before answering the login" + strDetail;
            else
                // It holds the connection and says nothing (libmosquitto gives up at its keep-alive).
                strError = strBroker + " took the connection but gave no answer to the login within " +
                           std::to_string(std::lround(std::chrono::duration<double>(now - tLogin).count())) + " s";
            return false;
        }
        if (c.nConnAck != 0) {
            strError = strBroker + " refused the login: " + mosquitto_connack_string(c.nConnAck);
            return false;
        }
    }
    m_bStarted = true;
    m_thread = std::thread([this] { Loop(); });
    return true;
}

void CMqttLink::SetMeta(std::size_t n, std::string strJson)
{
    {
        std::lock_guard<std::mutex> lock(m_mx);
        SClient& c = *m_vClients.at(n);
        c.strMeta = std::move(strJson);
        c.bMetaDue = true;
    }
    Wake();
}

void CMqttLink::SetStatus(std::size_t n, std::string strJson)
{
    {
        std::lock_guard<std::mutex> lock(m_mx);
        m_vClients.at(n)->strLastStatus = strJson;
        m_vClients.at(n)->optStatus = std::move(strJson);
    }
    Wake();
}

bool CMqttLink::PushBatch(std::size_t n, SOutgoing&& m)
{
    bool bOk;
    {
        std::lock_guard<std::mutex> lock(m_mx);
        bOk = m_vClients.at(n)->queue.Push(std::move(m));
    }
    if (bOk) Wake();
    return bOk;
}

SLinkCounts CMqttLink::Counts(std::size_t n) const
{
    std::lock_guard<std::mutex> lock(m_mx);
    const SClient& c = *m_vClients.at(n);
    SLinkCounts k;
    k.ullBatchesSent = c.ullSent;
    k.ullBatchesDropped = c.queue.BatchesDropped();
    k.ullScansDropped = c.queue.ScansDropped();
    k.ullReconnects = c.ullReconnects;
    k.nQueued = c.queue.Size() + (c.optHeld ? 1 : 0) + c.batchMids.size();
    k.ullScansQueued = c.queue.ScansQueued() + (c.optHeld ? c.optHeld->ullScans : 0);
    for (const auto& [nMid, ullScans] : c.batchMids) k.ullScansQueued += ullScans;
    k.bConnected = c.bConnected;
    return k;
}

std::string CMqttLink::Fatal() const
{
    std::lock_guard<std::mutex> lock(m_mx);
    return m_strFatal;
}

void CMqttLink::GiveUp(std::string strWhy)
{
    std::lock_guard<std::mutex> lock(m_mx);
    if (m_strFatal.empty()) m_strFatal = std::move(strWhy);
    m_bFatal = true;
}

bool CMqttLink::Finish(milliseconds msLimit)
{
    if (!m_thread.joinable()) return Drained();
    m_tStopBy = Clock::now() + msLimit;
    m_bStop = true;
    Wake();
    m_thread.join();
    return Drained();
}

void CMqttLink::Wake()
{
    const uint64_t ull = 1;
    if (m_hWake >= 0) (void)!write(m_hWake, &ull, sizeof ull);
}

bool CMqttLink::Drained() const
{
    std::lock_guard<std::mutex> lock(m_mx);
    for (const auto& c : m_vClients)
        if (!c->queue.Empty() || c->optHeld || c->bMetaDue || c->optStatus || c->nInFlight > 0) return false;
    return true;
}

bool CMqttLink::SendSome(SClient& c)
{
    for (int k = 0; k < 64; ++k) {
        if (m_Set.nQos == 0 ? mosquitto_want_write(c.p) : c.nInFlight >= MAX_IN_FLIGHT) return true;
        const char* pszTopic = nullptr;
        std::string strPayload;
        bool bRetain = true, bBatch = false;
        SOutgoing batch;
        {
            std::lock_guard<std::mutex> lock(m_mx);
            if (c.bMetaDue && !c.strMeta.empty()) {
                pszTopic = c.strMetaTopic.c_str();
                strPayload = c.strMeta;
                c.bMetaDue = false;
            } else if (c.optStatus) {
                pszTopic = c.strStatusTopic.c_str();
                strPayload = std::move(*c.optStatus);
                c.optStatus.reset();
            } else if (c.optHeld || !c.queue.Empty()) {
                if (c.optHeld) {
                    batch = std::move(*c.optHeld);
                    c.optHeld.reset();
                } else {
                    batch = c.queue.Pop();
                }
                pszTopic = c.strScansTopic.c_str();
                bRetain = false;
                bBatch = true;
            } else {
                return true;
            }
        }
        const std::string& strSend = bBatch ? batch.strPayload : strPayload;
        int nMid = 0;
        const int n = mosquitto_publish(c.p, &nMid, pszTopic, static_cast<int>(strSend.size()), strSend.data(),
                                        m_Set.nQos, bRetain);
        std::unique_lock<std::mutex> lock(m_mx);
        if (n != MOSQ_ERR_SUCCESS) {
            // Kept for the next connection.
            if (bBatch) c.optHeld = std::move(batch);
            else if (pszTopic == c.strMetaTopic.c_str()) c.bMetaDue = true;
            else if (!c.optStatus) c.optStatus = std::move(strPayload);
            if (n == MOSQ_ERR_NO_CONN || n == MOSQ_ERR_CONN_LOST || n == MOSQ_ERR_ERRNO || n == MOSQ_ERR_NOMEM)
                return false;
            // The message itself is refused: no connection takes it.
            lock.unlock();
            GiveUp("cannot publish to " + ShownText(pszTopic) + ": " + mosquitto_strerror(n));
            return true;
        }
        if (c.nPublishes++ == 0) c.tFirstPublish = Clock::now();
        if (m_Set.nQos == 0) {
            if (bBatch) ++c.ullSent;
        } else {
            ++c.nInFlight;
            if (bBatch) c.batchMids.emplace(nMid, batch.ullScans);
        }
    }
    return true;
}

void CMqttLink::Lost(SClient& c, Clock::time_point now)
{
    bool bWas, bWasUp;
    {
        std::lock_guard<std::mutex> lock(m_mx);
        bWasUp = c.bConnected;
        bWas = c.bConnected || c.bConnecting;
        c.bConnected = false;
    }
    c.bConnecting = false;
    if (bWas) c.backoff.Failed(now);
    if (!bWasUp || c.nPublishes == 0) return;
    const bool bAtFirstMessages = now - c.tFirstPublish < REFUSAL_WINDOW && (m_Set.nQos == 0 || !c.bAcked);
    c.nRefusing = bAtFirstMessages ? c.nRefusing + 1 : 0;
    c.nPublishes = 0;
    if (c.nRefusing >= REFUSING_CONNECTIONS)
        GiveUp("the broker at " + m_Set.url.strHost + ":" + std::to_string(m_Set.url.usPort) +
               " took the login and then closed the connection at the first messages, " +
               std::to_string(c.nRefusing) + " connections in a row" +
               (m_Set.nQos == 0 ? "" : ", without acknowledging one") +
               ": it refuses this client's messages (a topic it forbids, or a message larger than it takes?)");
}

void CMqttLink::Loop()
{
    std::vector<pollfd> vFds;
    std::vector<SClient*> vPolled;
    Clock::time_point tLastMisc{};
    for (;;) {
        Clock::time_point now = Clock::now();
        if (m_bStop && (Drained() || now >= m_tStopBy || m_bFatal)) break;
        for (auto& pc : m_vClients) {
            SClient& c = *pc;
            bool bConnected;
            {
                std::lock_guard<std::mutex> lock(m_mx);
                bConnected = c.bConnected;
            }
            if (!bConnected && !c.bConnecting && !m_bFatal && c.backoff.Due(now)) {
                if (mosquitto_reconnect_async(c.p) == MOSQ_ERR_SUCCESS) {
                    c.bConnecting = true;
                    c.tConnectStart = now;
                } else {
                    c.backoff.Failed(now);
                }
            }
            if (c.bConnecting && now - c.tConnectStart > CONNECT_LIMIT) Lost(c, now);
            if (bConnected && !m_bFatal && !SendSome(c)) Lost(c, now);
        }
        vFds.assign(1, pollfd{m_hWake, POLLIN, 0});
        vPolled.clear();
        for (auto& pc : m_vClients) {
            const int fd = mosquitto_socket(pc->p);
            if (fd < 0) continue;
            vFds.push_back({fd, static_cast<short>(POLLIN | (mosquitto_want_write(pc->p) ? POLLOUT : 0)), 0});
            vPolled.push_back(pc.get());
        }
        if (poll(vFds.data(), vFds.size(), static_cast<int>(LOOP_WAKE.count())) < 0 && errno != EINTR) break;
        if (vFds[0].revents & POLLIN) {
            uint64_t ull;
            (void)!read(m_hWake, &ull, sizeof ull);
        }
        now = Clock::now();
        // Keep-alive pings and the like need looking at only now and then.
        const bool bMisc = now - tLastMisc >= MISC_EVERY;
        if (bMisc) tLastMisc = now;
        for (std::size_t i = 0; i < vPolled.size(); ++i) {
            SClient& c = *vPolled[i];
            const short sEv = vFds[i + 1].revents;
            int n = MOSQ_ERR_SUCCESS;
            if (sEv & (POLLIN | POLLERR | POLLHUP)) n = mosquitto_loop_read(c.p, 16);
            if (n == MOSQ_ERR_SUCCESS && (sEv & POLLOUT)) n = mosquitto_loop_write(c.p, 16);
            if (n == MOSQ_ERR_SUCCESS && bMisc) n = mosquitto_loop_misc(c.p);
            if (n != MOSQ_ERR_SUCCESS) Lost(c, now);
        }
    }
    for (auto& pc : m_vClients) {
        bool bConnected;
        {
            std::lock_guard<std::mutex> lock(m_mx);
            bConnected = pc->bConnected;
        }
        if (bConnected) mosquitto_disconnect(pc->p);
    }
}

void CMqttLink::OnConnect(mosquitto*, void* pObj, int nRc)
{
    SClient& c = *static_cast<SClient*>(pObj);
    c.nConnAck = nRc;
    c.bConnecting = false;
    if (nRc != 0) return;   // the loop sees the connection close
    c.backoff.Connected();
    c.bAcked = false;
    std::lock_guard<std::mutex> lock(c.pLink->m_mx);
    // libmosquitto sends what was in flight again as the connection comes up.
    c.nPublishes = c.nInFlight;
    c.tFirstPublish = Clock::now();
    c.bConnected = true;
    if (c.bEverConnected) ++c.ullReconnects;
    c.bEverConnected = true;
    // A restarted broker may have lost the retained settings, and may hold
    // the last will it published when it went down.
    if (!c.strMeta.empty()) c.bMetaDue = true;
    if (!c.optStatus && !c.strLastStatus.empty()) c.optStatus = c.strLastStatus;
}

void CMqttLink::OnDisconnect(mosquitto*, void* pObj, int)
{
    SClient& c = *static_cast<SClient*>(pObj);
    c.pLink->Lost(c, Clock::now());
}

void CMqttLink::OnPublish(mosquitto*, void* pObj, int nMid)
{
    SClient& c = *static_cast<SClient*>(pObj);
    if (c.pLink->m_Set.nQos == 0) return;
    c.bAcked = true;
    c.nRefusing = 0;
    std::lock_guard<std::mutex> lock(c.pLink->m_mx);
    if (c.nInFlight > 0) --c.nInFlight;
    if (c.batchMids.erase(nMid)) ++c.ullSent;
}

void CMqttLink::OnLog(mosquitto*, void* pObj, int nLevel, const char* psz)
{
    if (nLevel != MOSQ_LOG_ERR || !psz) return;
    static_cast<SClient*>(pObj)->strLastError = psz;
}

}  // namespace cli
