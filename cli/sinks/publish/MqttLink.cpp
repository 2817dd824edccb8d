/*
 * Runs one MQTT client per board and the thread that serves them. Start opens the clients and
 * waits for their logins on the caller's thread, then starts Loop; SetMeta, SetStatus and
 * PushBatch only put a message into a board's outbox and wake that thread through an eventfd. Loop
 * tends the clients, polls their sockets and pumps them. Once Finish asks it to stop, it goes on
 * until the outboxes are drained, the deadline passes or the link has failed.
 */
#include "MqttLink.h"

#include <mosquitto.h>

#include <cerrno>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace cli {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds CONNECT_LIMIT{10000};
constexpr milliseconds LOOP_WAKE{100};
constexpr milliseconds MISC_EVERY{250};

std::once_flag g_libInit;

}  // namespace

CMqttLink::CMqttLink(const SMqttSettings& s, std::vector<std::string> vTopicBases) : m_Set(s)
{
    std::call_once(g_libInit, [] { mosquitto_lib_init(); });
    for (const std::string& strBase : vTopicBases)
        m_vClients.push_back(std::make_unique<CMqttClient>(m_Set, strBase, m_Failure));
    m_hWake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

CMqttLink::~CMqttLink()
{
    // The thread holds raw pointers to the clients and polls m_hWake, so it is joined before
    // either goes away. With a limit of zero it stops at its next check, whatever still waits.
    if (m_Thread.joinable()) Finish(milliseconds{0});
    m_vClients.clear();
    if (m_hWake >= 0) close(m_hWake);
}

bool CMqttLink::Start(std::string& strError)
{
    char szHost[256] = {};
    gethostname(szHost, sizeof szHost - 1);
    // A broker drops the older of two connections with the same client id, so host, process, time
    // and board index all go in. The time is cut to its last eight digits: 1700000012345 ms gives
    // 12345.
    const std::string strIdBase = std::string("ravix-") + szHost + "-" + std::to_string(getpid()) + "-" +
                                  std::to_string(std::chrono::duration_cast<milliseconds>(
                                                     std::chrono::system_clock::now().time_since_epoch())
                                                     .count() %
                                                 100000000) +
                                  "-";
    for (std::size_t i = 0; i < m_vClients.size(); ++i)
        if (!m_vClients[i]->Open(strIdBase + std::to_string(i), strError)) return false;
    // The broker's answers to the logins.
    const Clock::time_point tLogin = Clock::now(), tEnd = tLogin + CONNECT_LIMIT;
    for (auto& pc : m_vClients)
        if (!pc->AwaitLogin(tLogin, tEnd, strError)) return false;
    m_Thread = std::thread([this] { Loop(); });
    return true;
}

void CMqttLink::SetMeta(std::size_t n, std::string strJson)
{
    m_vClients.at(n)->Outbox().SetMeta(std::move(strJson));
    Wake();
}

void CMqttLink::SetStatus(std::size_t n, std::string strJson)
{
    m_vClients.at(n)->Outbox().SetStatus(std::move(strJson));
    Wake();
}

bool CMqttLink::PushBatch(std::size_t n, SOutgoing&& m)
{
    const bool bOk = m_vClients.at(n)->Outbox().PushBatch(std::move(m));
    if (bOk) Wake();
    return bOk;
}

SLinkCounts CMqttLink::Counts(std::size_t n) const { return m_vClients.at(n)->Outbox().Counts(); }

std::string CMqttLink::Fatal() const { return m_Failure.Why(); }

bool CMqttLink::Finish(milliseconds msLimit)
{
    if (!m_Thread.joinable()) return Drained();
    // The deadline is written before the atomic flag, and Loop reads it only after seeing the flag
    // set, so the plain time point needs no lock.
    m_tStopBy = Clock::now() + msLimit;
    m_bStop = true;
    Wake();
    m_Thread.join();
    return Drained();
}

void CMqttLink::Wake()
{
    const uint64_t ull = 1;
    if (m_hWake >= 0) (void)!write(m_hWake, &ull, sizeof ull);
}

bool CMqttLink::Drained() const
{
    for (const auto& pc : m_vClients)
        if (!pc->Outbox().Drained()) return false;
    return true;
}

void CMqttLink::Loop()
{
    std::vector<pollfd> vFds;
    std::vector<CMqttClient*> vPolled;
    Clock::time_point tLastMisc{};
    for (;;) {
        Clock::time_point now = Clock::now();
        if (m_bStop && (Drained() || now >= m_tStopBy || m_Failure.Failed())) break;
        for (auto& pc : m_vClients) pc->Tend(now);
        // Slot 0 is the eventfd, so vPolled[i] belongs to vFds[i + 1]; a client without a socket
        // is left out of both lists.
        vFds.assign(1, pollfd{m_hWake, POLLIN, 0});
        vPolled.clear();
        for (auto& pc : m_vClients) {
            const int fd = pc->Socket();
            if (fd < 0) continue;
            vFds.push_back({fd, static_cast<short>(POLLIN | (pc->WantsWrite() ? POLLOUT : 0)), 0});
            vPolled.push_back(pc.get());
        }
        // The timeout bounds how late Tend runs, or the stop deadline is noticed, when no socket
        // stirs.
        if (poll(vFds.data(), vFds.size(), static_cast<int>(LOOP_WAKE.count())) < 0 && errno != EINTR) break;
        if (vFds[0].revents & POLLIN) {
            // Reading sets the counter back to zero; left unread, it would make the next poll
            // return at once.
            uint64_t ull;
            (void)!read(m_hWake, &ull, sizeof ull);
        }
        now = Clock::now();
        // Keep-alive pings and the like need looking at only now and then.
        const bool bMisc = now - tLastMisc >= MISC_EVERY;
        if (bMisc) tLastMisc = now;
        for (std::size_t i = 0; i < vPolled.size(); ++i) vPolled[i]->Pump(vFds[i + 1].revents, bMisc, now);
    }
    for (auto& pc : m_vClients) pc->Disconnect();
}

}  // namespace cli
