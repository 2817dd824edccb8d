#include "platform/AsyncSocket.h"

#include "platform/Clock.h"
#include "platform/PollWait.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace plat {

namespace {

thread_local int t_nLastError = 0;

bool Fail(int nError)
{
    t_nLastError = nError;
    return false;
}

// Maps a failed lookup to an errno-like code; never to EAGAIN, which callers
// would take for "would block".
int LookupError(int nGaiError)
{
    switch (nGaiError) {
    case EAI_SYSTEM: return errno != 0 ? errno : EHOSTUNREACH;
    case EAI_MEMORY: return ENOMEM;
    default: return EHOSTUNREACH;
    }
}

// A dotted address or an IPv4 host name; false with the error code set.
bool ResolveIPv4(const char* pszHost, in_addr* pAddr)
{
    if (!pszHost || !*pszHost) return Fail(EINVAL);
    if (inet_pton(AF_INET, pszHost, pAddr) == 1) return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* pList = nullptr;
    const int nResult = getaddrinfo(pszHost, nullptr, &hints, &pList);
    if (nResult != 0 || !pList) {
        if (pList) freeaddrinfo(pList);
        return Fail(nResult != 0 ? LookupError(nResult) : EHOSTUNREACH);
    }
    *pAddr = reinterpret_cast<const sockaddr_in*>(pList->ai_addr)->sin_addr;
    freeaddrinfo(pList);
    return true;
}

bool MakeAddress(const char* pszHost, unsigned nPort, bool bAnyWhenNull, sockaddr_in* pSa)
{
    if (nPort > 65535) return Fail(EINVAL);
    *pSa = sockaddr_in{};
    pSa->sin_family = AF_INET;
    pSa->sin_port = htons(static_cast<uint16_t>(nPort));
    if (!pszHost && bAnyWhenNull) {
        pSa->sin_addr.s_addr = htonl(INADDR_ANY);
        return true;
    }
    return ResolveIPv4(pszHost, &pSa->sin_addr);
}

int ClampTimeout(int nTimeoutMs) { return nTimeoutMs < 0 ? -1 : nTimeoutMs; }

}  // namespace

CAsyncSocket::CAsyncSocket() : m_hSocket(-1) {}

bool CAsyncSocket::ResolveAddress(const char* pszHost, uint32_t* pulAddr)
{
    in_addr addr{};
    if (!ResolveIPv4(pszHost, &addr)) return false;
    *pulAddr = addr.s_addr;
    return true;
}

CAsyncSocket::~CAsyncSocket() { CAsyncSocket::Close(); }

bool CAsyncSocket::Create(unsigned nSocketPort, const char* lpszSocketAddress)
{
    if (!CreateSocket()) return false;
    if (!Bind(nSocketPort, lpszSocketAddress) || !SetNonBlocking()) {
        const int nError = t_nLastError;
        CAsyncSocket::Close();
        return Fail(nError);
    }
    return true;
}

bool CAsyncSocket::CreateSocket()
{
    if (m_hSocket >= 0) return Fail(EISCONN);
    const int hSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (hSocket < 0) return Fail(errno);
    m_hSocket = hSocket;
    return true;
}

bool CAsyncSocket::Bind(unsigned nPort, const char* lpszAddress)
{
    if (m_hSocket < 0) return Fail(EBADF);
    sockaddr_in sa{};
    if (!MakeAddress(lpszAddress, nPort, true, &sa)) return false;
    if (bind(m_hSocket, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) return Fail(errno);
    return true;
}

bool CAsyncSocket::SetNonBlocking()
{
    if (m_hSocket < 0) return Fail(EBADF);
    const int nFlags = fcntl(m_hSocket, F_GETFL);
    if (nFlags < 0 || fcntl(m_hSocket, F_SETFL, nFlags | O_NONBLOCK) != 0) return Fail(errno);
    return true;
}

bool CAsyncSocket::AttachConnectedSocket(int hSocket)
{
    if (m_hSocket >= 0) return Fail(EISCONN);
    if (hSocket < 0) return Fail(EBADF);
    const int nFdFlags = fcntl(hSocket, F_GETFD);
    if (nFdFlags < 0 || fcntl(hSocket, F_SETFD, nFdFlags | FD_CLOEXEC) != 0) return Fail(errno);
    m_hSocket = hSocket;
    if (!SetNonBlocking()) {
        m_hSocket = -1;
        return false;
    }
    return true;
}

bool CAsyncSocket::Connect(const char* lpszHostAddress, unsigned nHostPort)
{
    if (m_hSocket < 0) return Fail(EBADF);
    sockaddr_in sa{};
    if (!MakeAddress(lpszHostAddress, nHostPort, false, &sa)) return false;
    if (connect(m_hSocket, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0) return true;
    // An interrupted non-blocking connect goes on in the background, like one in progress.
    if (errno == EINPROGRESS || errno == EINTR) {
        t_nLastError = EINPROGRESS;
        return true;
    }
    return Fail(errno);
}

EWaitResult CAsyncSocket::WaitWritable(int nTimeoutMs)
{
    if (m_hSocket < 0) {
        Fail(EBADF);
        return EWaitResult::Failed;
    }
    const long long llStart = MonotonicMs();
    pollfd pfd{m_hSocket, POLLOUT, 0};
    const int nResult = PollRetry(&pfd, 1, ClampTimeout(nTimeoutMs));
    if (nResult < 0) {
        Fail(errno);
        return EWaitResult::Failed;
    }
    if (nResult == 0) return EWaitResult::NotReady;

    // Linux wakes a writer for a connect that failed too. SO_ERROR tells the
    // first time; afterwards the socket is simply not connected.
    int nError = 0;
    socklen_t nLen = sizeof nError;
    if (getsockopt(m_hSocket, SOL_SOCKET, SO_ERROR, &nError, &nLen) != 0) nError = errno;
    if (nError == 0 && (pfd.revents & (POLLERR | POLLHUP))) nError = ECONNREFUSED;
    if (nError == 0) {
        sockaddr_in saPeer{};
        socklen_t nPeerLen = sizeof saPeer;
        if (getpeername(m_hSocket, reinterpret_cast<sockaddr*>(&saPeer), &nPeerLen) != 0) nError = errno;
    }
    if (nError == 0) return EWaitResult::Ready;

    // A failed connect does not make the socket writable; the caller's wait
    // lasts its full time, as a select on a refused connect does elsewhere.
    t_nLastError = nError;
    if (nTimeoutMs > 0) {
        const long long llLeft = llStart + nTimeoutMs - MonotonicMs();
        if (llLeft > 0) SleepMs(static_cast<unsigned>(llLeft));
    }
    return EWaitResult::NotReady;
}

bool CAsyncSocket::WaitReadable(int nTimeoutMs)
{
    if (m_hSocket < 0) return Fail(EBADF);
    pollfd pfd{m_hSocket, POLLIN, 0};
    const int nResult = PollRetry(&pfd, 1, ClampTimeout(nTimeoutMs));
    if (nResult < 0) return Fail(errno);
    // An error or hang-up counts as readable: the next Receive reports it.
    return nResult > 0 && (pfd.revents & (POLLIN | POLLERR | POLLHUP)) != 0;
}

bool CAsyncSocket::WaitSendable(int nTimeoutMs)
{
    if (m_hSocket < 0) return Fail(EBADF);
    pollfd pfd{m_hSocket, POLLOUT, 0};
    const int nResult = PollRetry(&pfd, 1, ClampTimeout(nTimeoutMs));
    if (nResult < 0) return Fail(errno);
    // An error or hang-up counts as sendable: the next Send reports it.
    return nResult > 0 && (pfd.revents & (POLLOUT | POLLERR | POLLHUP)) != 0;
}

namespace {

// The checks Send and Receive share: a socket, a buffer for a non-empty
// transfer, and a length a long can report.
bool CheckTransferArgs(int hSocket, const void* lpBuf, std::size_t* pnBufLen)
{
    if (hSocket < 0) return Fail(EBADF);
    if (!lpBuf && *pnBufLen > 0) return Fail(EFAULT);
    if (*pnBufLen > static_cast<std::size_t>(LONG_MAX)) *pnBufLen = static_cast<std::size_t>(LONG_MAX);
    return true;
}

}  // namespace

long CAsyncSocket::Send(const void* lpBuf, std::size_t nBufLen)
{
    if (!CheckTransferArgs(m_hSocket, lpBuf, &nBufLen)) return SOCKET_ERROR_RESULT;
    for (;;) {
        const ssize_t nSent = send(m_hSocket, lpBuf, nBufLen, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (nSent >= 0) return static_cast<long>(nSent);
        if (errno != EINTR) break;
    }
    Fail(errno);
    return SOCKET_ERROR_RESULT;
}

long CAsyncSocket::Receive(void* lpBuf, std::size_t nBufLen, int nFlags)
{
    if (!CheckTransferArgs(m_hSocket, lpBuf, &nBufLen)) return SOCKET_ERROR_RESULT;
    const int nRecvFlags = MSG_DONTWAIT | ((nFlags & RECV_PEEK) ? MSG_PEEK : 0);
    for (;;) {
        const ssize_t nRead = recv(m_hSocket, lpBuf, nBufLen, nRecvFlags);
        if (nRead >= 0) return static_cast<long>(nRead);
        if (errno != EINTR) break;
    }
    Fail(errno);
    return SOCKET_ERROR_RESULT;
}

long CAsyncSocket::BytesReadable()
{
    if (m_hSocket < 0) {
        Fail(EBADF);
        return -1;
    }
    int nBytes = 0;
    if (ioctl(m_hSocket, FIONREAD, &nBytes) != 0) {
        Fail(errno);
        return -1;
    }
    return nBytes;
}

void CAsyncSocket::Close()
{
    if (m_hSocket < 0) return;
    // Linux closes the descriptor even when close() reports EINTR; never retry.
    ::close(m_hSocket);
    m_hSocket = -1;
}

int CAsyncSocket::LastError() { return t_nLastError; }

bool CAsyncSocket::IsWouldBlock(int nError) { return nError == EAGAIN || nError == EWOULDBLOCK; }

}  // namespace plat
