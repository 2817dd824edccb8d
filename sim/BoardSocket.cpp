#include "BoardSocket.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace sim {

namespace {

constexpr int LISTEN_BACKLOG = 16;
constexpr int FILLERS = 3;
constexpr std::size_t RECV_CHUNK = 4096;

// Ids of descriptor openings, unique in the process.
uint64_t NextPollId()
{
    static std::atomic<uint64_t> s_ull{0};
    return ++s_ull;
}

}  // namespace

std::string BindErrorText(const std::string& strWhere, int nErr, uint16_t usPort)
{
    std::string s = "cannot listen on " + strWhere + ": " + std::strerror(nErr);
    if (nErr == EADDRINUSE) s += " (another program, or another board, already uses this port)";
    if (nErr == EACCES && usPort < 1024)
        s += " (ports below 1024 need privileges: run as root, or lower the limit with "
             "'sysctl -w net.ipv4.ip_unprivileged_port_start=" +
             std::to_string(usPort) + "', or run inside a network namespace such as 'unshare -rn')";
    if (nErr == EADDRNOTAVAIL) s += " (the address is not one of this machine's)";
    return s;
}

CSimBoard::CImpl::~CImpl()
{
    Stop();
}

bool CSimBoard::CImpl::Start(const std::string& strAddress, uint16_t usPort)
{
    std::unique_lock<std::mutex> lock(m_mtx);
    if (m_bRunning) {
        m_strStartError = "the board is already running";
        m_nStartErrno = EBUSY;
        return false;
    }
    const std::string strWhere = strAddress + ":" + std::to_string(usPort);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(usPort);
    if (inet_pton(AF_INET, strAddress.c_str(), &sa.sin_addr) != 1) {
        m_strStartError = "'" + strAddress + "' is not a dotted IPv4 address";
        m_nStartErrno = EINVAL;
        return false;
    }
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        m_nStartErrno = errno;
        m_strStartError = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    const int nOne = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &nOne, sizeof nOne);
    if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(fd, LISTEN_BACKLOG) != 0) {
        m_nStartErrno = errno;
        m_strStartError = BindErrorText(strWhere, errno, usPort);
        close(fd);
        return false;
    }
    socklen_t nLen = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &nLen);
    m_fdListen = fd;
    m_ullListenId = NextPollId();
    m_usPort = ntohs(sa.sin_port);
    m_strAddress = strAddress;
    m_engine.SetListenAddress(ntohl(sa.sin_addr.s_addr), m_usPort);
    m_strStartError.clear();
    m_nStartErrno = 0;
    try {
        m_pLoop = CSimLoop::Shared();
    } catch (const std::exception& e) {
        close(fd);
        m_fdListen = -1;
        m_strStartError = e.what();
        m_nStartErrno = EMFILE;
        return false;
    }
    m_bRunning = true;
    std::shared_ptr<CSimLoop> pLoop = m_pLoop;
    std::shared_ptr<CImpl> pSelf = m_wpSelf.lock();
    lock.unlock();
    pLoop->Add(pSelf);
    return true;
}

void CSimBoard::CImpl::Stop()
{
    std::shared_ptr<CSimLoop> pLoop;
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        if (!m_bRunning) return;
        m_bRunning = false;
        pLoop = m_pLoop;
    }
    // The loop holds a strong reference only while it serves us; once
    // Remove returns the descriptors are ours alone.
    if (std::shared_ptr<CImpl> pSelf = m_wpSelf.lock()) pLoop->Remove(pSelf);
    else {
        // Destruction: the loop cannot hold us any more (it would hold a
        // strong reference), so nothing is left to wait for.
    }
    std::lock_guard<std::mutex> lock(m_mtx);
    if (m_fdConn >= 0) CloseConn(false, Clock::now());
    for (int fd : m_vFillers) close(fd);
    m_vFillers.clear();
    m_bUnreachable = false;
    if (m_fdListen >= 0) close(m_fdListen);
    m_fdListen = -1;
    m_pLoop.reset();
    m_bDropRequested = false;
    m_cv.notify_all();
}

void CSimBoard::CImpl::Changed()
{
    std::shared_ptr<CSimLoop> p;
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        p = m_pLoop;
    }
    if (p) p->Wake();
}

void CSimBoard::CImpl::SetUnreachable(bool bOn)
{
    std::lock_guard<std::mutex> lock(m_mtx);
    if (bOn == m_bUnreachable || m_fdListen < 0) {
        m_bUnreachable = bOn && m_fdListen >= 0;
        return;
    }
    m_bUnreachable = bOn;
    if (bOn) {
        // With a backlog of 0 one queued connection fills the accept queue;
        // the kernel then drops a client's SYN and its connect times out.
        listen(m_fdListen, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(m_usPort);
        inet_pton(AF_INET, m_strAddress.c_str(), &sa.sin_addr);
        for (int i = 0; i < FILLERS; ++i) {
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0) break;
            connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
            m_vFillers.push_back(fd);
            if (i == 0) {
                pollfd p{fd, POLLOUT, 0};
                poll(&p, 1, 1000);
            }
        }
    } else {
        // Take the fillers out of the queue before listening normally again.
        for (;;) {
            const int fd = accept4(m_fdListen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) break;
            close(fd);
        }
        for (int fd : m_vFillers) close(fd);
        m_vFillers.clear();
        listen(m_fdListen, LISTEN_BACKLOG);
    }
    if (m_pLoop) m_pLoop->Wake();
}

void CSimBoard::CImpl::RequestDrop(bool bReset)
{
    std::unique_lock<std::mutex> lock(m_mtx);
    if (m_fdConn < 0 || !m_pLoop) return;
    m_bDropRequested = true;
    m_bDropReset = bReset;
    m_pLoop->Wake();
    m_cv.wait_for(lock, std::chrono::seconds(5), [&] { return !m_bDropRequested; });
}

void CSimBoard::CImpl::Trace(const std::string& str)
{
    if (m_fnTrace) m_engine.TraceLines().push_back(str);
}

int CSimBoard::CImpl::PollSet(SPollItem* pItems, TimePoint now, TimePoint& tWake)
{
    std::lock_guard<std::mutex> lock(m_mtx);
    int n = 0;
    tWake = TimePoint::max();
    if (m_fdListen < 0) return 0;
    pItems[n++] = {m_fdListen, static_cast<short>(m_bUnreachable ? 0 : POLLIN), 0, m_ullListenId};
    if (m_fdConn >= 0) {
        short nEvents = POLLIN;
        if (!m_engine.Out().Empty()) {
            const TimePoint t = m_engine.Out().Front().tNotBefore;
            if (t <= now)
                nEvents |= POLLOUT;
            else
                tWake = t;
        }
        pItems[n++] = {m_fdConn, nEvents, 0, m_ullConnId};
        tWake = std::min(tWake, m_engine.NextWake(now));
        if (m_bDropRequested) tWake = now;
    }
    return n;
}

void CSimBoard::CImpl::Service(const SPollItem* pItems, int nItems, TimePoint now)
{
    std::vector<std::string> vTrace;
    std::function<void(const std::string&)> fn;
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        if (m_fdListen < 0) return;
        if (m_bDropRequested) {
            if (m_fdConn >= 0) {
                Trace(m_bDropReset ? "connection reset" : "connection dropped");
                CloseConn(m_bDropReset, now);
            }
            m_bDropRequested = false;
        }
        // The connection first: a client that closed and at once connects
        // again finds its old connection gone, not a board still busy.
        for (int i = 0; i < nItems; ++i)
            if (pItems[i].ullId == m_ullConnId && m_fdConn >= 0 && (pItems[i].nREvents & (POLLIN | POLLHUP | POLLERR)))
                Receive(now);
        for (int i = 0; i < nItems; ++i)
            if (pItems[i].ullId == m_ullListenId && (pItems[i].nREvents & POLLIN) && !m_bUnreachable) Accept(now);
        // Stream and send until the socket is full or nothing is due; a
        // flood refills a few times per pass.
        for (int nRound = 0; nRound < 8 && m_fdConn >= 0; ++nRound) {
            m_engine.OnTime(now);
            const std::size_t nBefore = m_engine.Out().Bytes();
            Flush(now);
            if (m_fdConn < 0 || !m_engine.Settings().faults.stream.bFlood || m_engine.Out().Bytes() >= nBefore) break;
        }
        fn = m_fnTrace;
        if (fn) vTrace.swap(m_engine.TraceLines());
        m_cv.notify_all();
    }
    if (fn) {
        const std::string strPrefix = "[" + m_strAddress + ":" + std::to_string(m_usPort) + "] ";
        for (const std::string& s : vTrace) fn(strPrefix + s);
    }
}

void CSimBoard::CImpl::Accept(TimePoint now)
{
    for (;;) {
        const int fd = accept4(m_fdListen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        if (m_fdConn >= 0) Receive(now);   // the FIN of the old one may be waiting
        if (m_fdConn >= 0) {
            // The board serves one connection; another client is let in and
            // shown the door at once.
            close(fd);
            ++m_ulRejected;
            Trace("second client closed at once");
            continue;
        }
        const int nOne = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &nOne, sizeof nOne);
        m_fdConn = fd;
        m_ullConnId = NextPollId();
        ++m_ulAccepted;
        m_engine.OnConnect(now);
    }
}

void CSimBoard::CImpl::Receive(TimePoint now)
{
    // Read until the socket runs dry rather than stopping at a short read: a
    // client that sends its last frame and closes (or is killed) has its FIN
    // right behind the frame, and the board must see it gone before it takes
    // the client's next connection for a second one.
    uint8_t a[RECV_CHUNK];
    for (int i = 0; i < 16 && m_fdConn >= 0; ++i) {
        const ssize_t r = recv(m_fdConn, a, sizeof a, MSG_DONTWAIT);
        if (r > 0) {
            m_engine.OnBytes(a, static_cast<std::size_t>(r), now);
            continue;
        }
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
        CloseConn(false, now);   // the driver closed its end, or the connection broke
        return;
    }
}

void CSimBoard::CImpl::Flush(TimePoint now)
{
    COutQueue& q = m_engine.Out();
    while (m_fdConn >= 0 && !q.Empty()) {
        SOutChunk& c = q.Front();
        if (c.tNotBefore > now) return;
        while (c.nSent < c.vBytes.size()) {
            const ssize_t r = send(m_fdConn, c.vBytes.data() + c.nSent, c.vBytes.size() - c.nSent,
                                   MSG_NOSIGNAL | MSG_DONTWAIT);
            if (r > 0) {
                q.Sent(static_cast<std::size_t>(r));
                continue;
            }
            if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
            CloseConn(false, now);
            return;
        }
        const EAfter eAfter = c.eAfter;
        q.PopFront();
        if (eAfter != EAfter::NONE) {
            CloseConn(eAfter == EAfter::RESET, now);
            return;
        }
    }
}

void CSimBoard::CImpl::CloseConn(bool bReset, TimePoint now)
{
    if (m_fdConn < 0) return;
    if (bReset) {
        // A zero linger time makes close send RST instead of FIN.
        linger l{1, 0};
        setsockopt(m_fdConn, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
    close(m_fdConn);
    m_fdConn = -1;
    m_engine.OnDisconnect(now);
}

}  // namespace sim
