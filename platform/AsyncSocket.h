// A non-blocking TCP stream socket on POSIX sockets: the asynchronous-socket
// base class of the driver's board connection.
#pragma once

#include "PlatformApi.h"

#include <cstddef>
#include <cstdint>

namespace plat {

enum : int {
    SOCK_STREAM_TYPE = 1,  // the only socket type the driver creates
    RECV_PEEK = 1,         // Receive flag: leave the bytes in the socket
    SOCKET_ERROR_RESULT = -1
};

// Result of WaitWritable.
enum class EWaitResult { Ready, NotReady, Failed };

class PLATFORM_API CAsyncSocket {
public:
    CAsyncSocket();
    virtual ~CAsyncSocket();
    CAsyncSocket(const CAsyncSocket&) = delete;
    CAsyncSocket& operator=(const CAsyncSocket&) = delete;

    // Creates a close-on-exec, non-blocking TCP socket bound to the address
    // text (null = any local address) and port (0 = any port). False with
    // LastError() set on failure; a half-made socket is closed again.
    bool Create(unsigned nSocketPort = 0, const char* lpszSocketAddress = nullptr);

    // The steps of Create one by one, for callers that trace each of them.
    bool CreateSocket();                                   // socket(), close-on-exec; EISCONN if one exists
    bool Bind(unsigned nPort, const char* lpszAddress);    // bind()
    bool SetNonBlocking();                                 // O_NONBLOCK

    // Takes over a stream socket that is already connected (one end of a
    // socketpair, an accepted connection): made close-on-exec and
    // non-blocking, then owned and closed by this object. False, with the
    // descriptor left to the caller, when a socket is already open or the
    // descriptor cannot be set up. Lets fuzzing and tests play the board
    // without a listening port.
    bool AttachConnectedSocket(int hSocket);

    // Starts a non-blocking connect to a dotted address or host name (looked up
    // with getaddrinfo, IPv4). True when the connect completed or is in
    // progress; false when the name does not resolve (LastError()
    // EHOSTUNREACH) or connect failed at once.
    bool Connect(const char* lpszHostAddress, unsigned nHostPort);

    // Waits up to nTimeoutMs for the socket to become writable. A connect that
    // failed also reports writable on Linux; SO_ERROR tells, and a failed
    // connect counts as NotReady after the rest of the wait has been slept out.
    EWaitResult WaitWritable(int nTimeoutMs);

    // Waits up to nTimeoutMs for readable bytes (or end of stream, or a socket
    // error, which the next Receive reports); true when readable. Used between
    // tries so that a silent board costs no processor.
    bool WaitReadable(int nTimeoutMs);
    // Waits up to nTimeoutMs until a send would not block.
    bool WaitSendable(int nTimeoutMs);

    // Non-blocking send (MSG_NOSIGNAL): bytes accepted, or SOCKET_ERROR_RESULT
    // with LastError() (IsWouldBlock tells a full send buffer).
    long Send(const void* lpBuf, std::size_t nBufLen);
    // Non-blocking receive: bytes read (0 = the peer closed), or
    // SOCKET_ERROR_RESULT with LastError(). nFlags may hold RECV_PEEK.
    long Receive(void* lpBuf, std::size_t nBufLen, int nFlags = 0);

    // Bytes waiting to be read (FIONREAD); -1 on failure.
    long BytesReadable();

    // Closes the socket if one exists. Virtual: the driver's board connection
    // overrides it; the base class's own closing is CAsyncSocket::Close().
    virtual void Close();

    bool IsOpen() const { return m_hSocket >= 0; }
    int Handle() const { return m_hSocket; }

    // Error code (errno value) of the calling thread's last failed socket call.
    // Looks up a dotted address or an IPv4 host name; false when it names no
    // host (LastError() set). The address comes out in network byte order.
    static bool ResolveAddress(const char* pszHost, uint32_t* pulAddr);

    static int LastError();
    static bool IsWouldBlock(int nError);

protected:
    int m_hSocket;  // -1 when no socket exists
};

}  // namespace plat
