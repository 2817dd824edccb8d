/*
 * Carries one board's messages from its outbox to an MQTT broker through a libmosquitto client
 * that the caller's loop drives. Open builds the client and starts connecting, AwaitLogin turns
 * the library's loop until the login is answered, and then Tend and Pump work around the caller's
 * poll. Tend publishes what the outbox gives; Pump moves bytes and so runs the callbacks that
 * record acknowledgements and connection changes. A broken connection goes through Lost, which
 * feeds the backoff and the refusal watch. Once CLinkFailure is set, Tend neither reconnects nor
 * sends.
 */
#include "MqttClient.h"

#include "TopicRules.h"

#include <mosquitto.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <poll.h>

namespace cli {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int KEEPALIVE_SECONDS = 10;   // a silent broker is given up after 1.5 times this
constexpr milliseconds CONNECT_LIMIT{10000};
constexpr int MAX_IN_FLIGHT = 20;   // QoS 1 messages unacknowledged per connection
// Bounds one call of SendSome, so that a long queue cannot keep the loop from reading
// acknowledgements.
constexpr int MAX_SENT_PER_ROUND = 64;
constexpr const char* SYSTEM_CA_PATH = "/etc/ssl/certs";

}  // namespace

void CLinkFailure::GiveUp(std::string strWhy)
{
    // Reason and flag are set under one lock, the reason first, so whoever sees Failed() true
    // finds the reason in Why().
    const std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_strWhy.empty()) m_strWhy = std::move(strWhy);
    m_bFailed = true;
}

std::string CLinkFailure::Why() const
{
    const std::lock_guard<std::mutex> lock(m_Mutex);
    return m_strWhy;
}

// The settings and the failure note are held by reference and must outlive the client. The
// library's client does not exist until Open makes it.
CMqttClient::CMqttClient(const SMqttSettings& set, const std::string& strTopicBase, CLinkFailure& failure)
    : m_Set(set), m_Failure(failure), m_Outbox(set.nQueue), m_strMetaTopic(strTopicBase + "/meta"),
      m_strScansTopic(strTopicBase + "/scans"), m_strStatusTopic(strTopicBase + "/status")
{
}

CMqttClient::~CMqttClient()
{
    if (m_pMosq) mosquitto_destroy(m_pMosq);
}

std::string CMqttClient::Broker() const
{
    return "the broker at " + m_Set.url.strHost + ":" + std::to_string(m_Set.url.usPort);
}

const std::string& CMqttClient::TopicOf(CMqttOutbox::EKind e) const
{
    return e == CMqttOutbox::EKind::Meta ? m_strMetaTopic
           : e == CMqttOutbox::EKind::Status ? m_strStatusTopic
                                             : m_strScansTopic;
}

bool CMqttClient::Open(const std::string& strId, std::string& strError)
{
    // True asks for a clean session, so the broker keeps nothing of this client between
    // connections. The this pointer comes back as pObj in the callbacks, so the object must stay
    // where it is.
    m_pMosq = mosquitto_new(strId.c_str(), true, this);
    if (!m_pMosq) {
        strError = "cannot make a connection to the broker: " + std::string(std::strerror(errno));
        return false;
    }
    mosquitto_int_option(m_pMosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(m_pMosq, &OnConnect);
    mosquitto_disconnect_callback_set(m_pMosq, &OnDisconnect);
    mosquitto_publish_callback_set(m_pMosq, &OnPublish);
    mosquitto_log_callback_set(m_pMosq, &OnLog);
    if (!m_Set.url.strUser.empty()) {
        const char* pszPassword = m_Set.optPassword ? m_Set.optPassword->c_str() : nullptr;
        if (mosquitto_username_pw_set(m_pMosq, m_Set.url.strUser.c_str(), pszPassword) != MOSQ_ERR_SUCCESS) {
            strError = "the user name is too long or not UTF-8";
            return false;
        }
    }
    if (m_Set.url.bTls) {
        // libmosquitto takes null for a file that is not given, whereas an empty string would
        // count as a path.
        const auto Opt = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
        // The library needs a CA file or a CA directory, so the system's directory steps in when
        // no file is set.
        const int n = mosquitto_tls_set(m_pMosq, Opt(m_Set.strCaFile), m_Set.strCaFile.empty() ? SYSTEM_CA_PATH : nullptr,
                                        Opt(m_Set.strCertFile), Opt(m_Set.strKeyFile), nullptr);
        if (n != MOSQ_ERR_SUCCESS) {
            strError = "cannot use the TLS files (--mqtt-ca, --mqtt-cert, --mqtt-key): " +
                       std::string(n == MOSQ_ERR_INVAL ? "a file cannot be read" : mosquitto_strerror(n));
            return false;
        }
    }
    // The will travels in the connect packet, so it has to be set before mosquitto_connect. 7 is
    // the length of "offline"; retained, it also reaches those who subscribe later.
    if (const int n = mosquitto_will_set(m_pMosq, m_strStatusTopic.c_str(), 7, "offline", m_Set.nQos, true);
        n != MOSQ_ERR_SUCCESS) {
        strError = "cannot use the topic " + ShownText(m_strStatusTopic) + " for the last will: " + mosquitto_strerror(n);
        return false;
    }
    const int n = mosquitto_connect(m_pMosq, m_Set.url.strHost.c_str(), m_Set.url.usPort, KEEPALIVE_SECONDS);
    if (n != MOSQ_ERR_SUCCESS) {
        if (n == MOSQ_ERR_TLS)
            strError = "the TLS handshake with " + Broker() + " failed" +
                       (m_strLastError.empty() ? std::string() : " (" + m_strLastError + ")");
        else if (n == MOSQ_ERR_ERRNO)
            strError = "cannot reach " + Broker() + ": " + std::strerror(errno);
        else if (n == MOSQ_ERR_EAI)
            strError = "cannot find the broker's host '" + m_Set.url.strHost + "'";
        else
            strError = "cannot connect to " + Broker() + ": " + mosquitto_strerror(n);
        return false;
    }
    // Only the connection is begun here; the login's answer arrives in OnConnect during a later
    // loop call.
    m_bConnecting = true;
    m_tConnectStart = Clock::now();
    return true;
}

bool CMqttClient::AwaitLogin(Clock::time_point tLogin, Clock::time_point tEnd, std::string& strError)
{
    // m_nConnAck starts at -1 and OnConnect sets it from inside mosquitto_loop, which waits up to
    // 50 ms each time.
    while (m_nConnAck < 0) {
        const int n = mosquitto_loop(m_pMosq, 50, 1);
        // Looked at before n, because a broker may answer with a refusal and close at once: the
        // refusal tells more than the lost connection.
        if (m_nConnAck >= 0) break;
        const Clock::time_point now = Clock::now();
        if (n == MOSQ_ERR_SUCCESS && now <= tEnd) continue;
        const std::string strDetail = m_strLastError.empty() ? std::string() : " (" + m_strLastError + ")";
        const bool bClosed = n == MOSQ_ERR_CONN_LOST || (n == MOSQ_ERR_ERRNO && (errno == ECONNRESET || errno == EPIPE));
        if (n == MOSQ_ERR_TLS)
            strError = "the TLS handshake with " + Broker() + " failed" + strDetail;
        else if (bClosed)
            strError = Broker() + " closed the connection before answering the login" + strDetail;
        else
            // It holds the connection and says nothing (libmosquitto gives up at its keep-alive).
            strError = Broker() + " took the connection but gave no answer to the login within " +
                       std::to_string(std::lround(std::chrono::duration<double>(now - tLogin).count())) + " s";
        return false;
    }
    if (m_nConnAck != 0) {
        strError = Broker() + " refused the login: " + mosquitto_connack_string(m_nConnAck);
        return false;
    }
    return true;
}

void CMqttClient::Tend(Clock::time_point now)
{
    // Taken before any reconnect, so a connection begun in this round is not sent on until
    // OnConnect has marked the outbox up.
    const bool bConnected = m_Outbox.Connected();
    if (!bConnected && !m_bConnecting && !m_Failure.Failed() && m_Backoff.Due(now)) {
        // Returns without waiting for the login; Pump brings the outcome, or CONNECT_LIMIT ends
        // the attempt.
        if (mosquitto_reconnect_async(m_pMosq) == MOSQ_ERR_SUCCESS) {
            m_bConnecting = true;
            m_tConnectStart = now;
        } else {
            m_Backoff.Failed(now);
        }
    }
    if (m_bConnecting && now - m_tConnectStart > CONNECT_LIMIT) Lost(now);
    if (bConnected && !m_Failure.Failed() && !SendSome()) Lost(now);
}

int CMqttClient::Socket() const { return mosquitto_socket(m_pMosq); }

bool CMqttClient::WantsWrite() const { return mosquitto_want_write(m_pMosq); }

void CMqttClient::Pump(short sEvents, bool bMisc, Clock::time_point now)
{
    int n = MOSQ_ERR_SUCCESS;
    // Errors and hang-ups are read too, since it is the read that makes the library report the
    // broken connection.
    if (sEvents & (POLLIN | POLLERR | POLLHUP)) n = mosquitto_loop_read(m_pMosq, 16);
    if (n == MOSQ_ERR_SUCCESS && (sEvents & POLLOUT)) n = mosquitto_loop_write(m_pMosq, 16);
    if (n == MOSQ_ERR_SUCCESS && bMisc) n = mosquitto_loop_misc(m_pMosq);
    // OnDisconnect may already have called Lost within the same loop call. The second call then
    // finds m_bConnecting cleared and the outbox down, and so does not lengthen the backoff again.
    if (n != MOSQ_ERR_SUCCESS) Lost(now);
}

void CMqttClient::Disconnect()
{
    if (m_Outbox.Connected()) mosquitto_disconnect(m_pMosq);
}

// False when the connection broke under a message (it waits for the next).
bool CMqttClient::SendSome()
{
    const bool bAcks = m_Set.nQos != 0;
    for (int k = 0; k < MAX_SENT_PER_ROUND; ++k) {
        // With acknowledgements the count in flight sets the pace: at 20 the sending stops until
        // one is acknowledged. QoS 0 has none, so it stops while the library still has bytes to
        // write.
        if (bAcks ? m_Outbox.InFlight() >= MAX_IN_FLIGHT : mosquitto_want_write(m_pMosq)) return true;
        std::optional<CMqttOutbox::SMessage> optMsg = m_Outbox.Take();
        if (!optMsg) return true;
        const std::string& strTopic = TopicOf(optMsg->eKind);
        const std::string& strSend = optMsg->out.strPayload;
        int nMid = 0;
        // Meta and status messages are retained so that a late subscriber gets them at once;
        // batches are not.
        const int n = mosquitto_publish(m_pMosq, &nMid, strTopic.c_str(), static_cast<int>(strSend.size()),
                                        strSend.data(), m_Set.nQos, optMsg->eKind != CMqttOutbox::EKind::Batch);
        if (n != MOSQ_ERR_SUCCESS) {
            // Kept for the next connection.
            m_Outbox.PutBack(std::move(*optMsg));
            if (n == MOSQ_ERR_NO_CONN || n == MOSQ_ERR_CONN_LOST || n == MOSQ_ERR_ERRNO || n == MOSQ_ERR_NOMEM)
                return false;
            // The message itself is refused: no connection takes it.
            m_Failure.GiveUp("cannot publish to " + ShownText(strTopic) + ": " + mosquitto_strerror(n));
            // True because the connection itself holds; the failure just noted keeps Tend from
            // sending the message again.
            return true;
        }
        m_Refusal.Published(Clock::now());
        // The message id ties the message to the OnPublish call that later acknowledges it.
        m_Outbox.Sent(*optMsg, nMid, bAcks);
    }
    return true;
}

void CMqttClient::Lost(Clock::time_point now)
{
    // Down is called first in every case, so the outbox stops counting as connected even if the
    // rest is skipped.
    const bool bWasUp = m_Outbox.Down();
    const bool bWas = bWasUp || m_bConnecting;
    m_bConnecting = false;
    if (bWas) m_Backoff.Failed(now);
    // An attempt that never got through the login says nothing about refused messages, so it
    // lengthens the backoff alone.
    if (!bWasUp) return;
    const bool bAcks = m_Set.nQos != 0;
    // At QoS 1, three connections in a row that each close, say, 2 s after their first publish
    // with nothing acknowledged give up for good; an acknowledgement in between starts the count
    // again.
    if (m_Refusal.Closed(now, bAcks))
        m_Failure.GiveUp(Broker() + " took the login and then closed the connection at the first messages, " +
                         std::to_string(m_Refusal.ConnectionsInARow()) + " connections in a row" +
                         (bAcks ? ", without acknowledging one" : "") +
                         ": it refuses this client's messages (a topic it forbids, or a message larger than it takes?)");
}

void CMqttClient::OnConnect(mosquitto*, void* pObj, int nRc)
{
    CMqttClient& c = *static_cast<CMqttClient*>(pObj);
    c.m_nConnAck = nRc;
    c.m_bConnecting = false;
    if (nRc != 0) return;   // the loop sees the connection close
    c.m_Backoff.Connected();
    // Messages sent again count as published: with 5 in flight, a close before any new publish
    // still counts toward a refusal.
    c.m_Refusal.Connected(c.m_Outbox.Up(), Clock::now());
}

void CMqttClient::OnDisconnect(mosquitto*, void* pObj, int)
{
    static_cast<CMqttClient*>(pObj)->Lost(Clock::now());
}

void CMqttClient::OnPublish(mosquitto*, void* pObj, int nMid)
{
    CMqttClient& c = *static_cast<CMqttClient*>(pObj);
    // At QoS 0 the library calls this once the message is written out, which is no word from the
    // broker.
    if (c.m_Set.nQos == 0) return;
    c.m_Refusal.Acknowledged();
    c.m_Outbox.Acknowledged(nMid);
}

void CMqttClient::OnLog(mosquitto*, void* pObj, int nLevel, const char* psz)
{
    // Only error lines are kept, each replacing the last, to give the failure texts of Open and
    // AwaitLogin their detail.
    if (nLevel != MOSQ_LOG_ERR || !psz) return;
    static_cast<CMqttClient*>(pObj)->m_strLastError = psz;
}

}  // namespace cli
