#include "platform/AsyncSocket.h"

#include "PlatformTestUtil.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using plat::CAsyncSocket;
using plat::EWaitResult;

// A loopback socket bound to an ephemeral port; listening or not.
class CLocalPort {
public:
    explicit CLocalPort(bool bListen)
    {
        m_hSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_hSocket, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        if (bListen) listen(m_hSocket, 4);
        socklen_t nLen = sizeof sa;
        getsockname(m_hSocket, reinterpret_cast<sockaddr*>(&sa), &nLen);
        m_nPort = ntohs(sa.sin_port);
    }
    ~CLocalPort() { ::close(m_hSocket); }
    unsigned Port() const { return m_nPort; }
    int Accept() const { return accept4(m_hSocket, nullptr, nullptr, SOCK_CLOEXEC); }

private:
    int m_hSocket = -1;
    unsigned m_nPort = 0;
};

// A client connected to a local listener, with the accepted peer's descriptor.
struct SConnected {
    CLocalPort listener{true};
    CAsyncSocket client;
    int hPeer = -1;

    SConnected(const char* pszAddress = "127.0.0.1")
    {
        if (!client.Create() || !client.Connect(pszAddress, listener.Port())) return;
        if (client.WaitWritable(5000) != EWaitResult::Ready) return;
        hPeer = listener.Accept();
    }
    ~SConnected()
    {
        if (hPeer >= 0) ::close(hPeer);
    }
};

TEST(AsyncSocketTest, ConnectsByAddressOrName)
{
    for (const char* pszAddress : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(pszAddress);
        SConnected link(pszAddress);
        EXPECT_GE(link.hPeer, 0);
    }
}

TEST(AsyncSocketTest, SendReceivePeekAndReadableCount)
{
    SConnected link;
    ASSERT_GE(link.hPeer, 0);

    ASSERT_EQ(::send(link.hPeer, "hello", 5, 0), 5);
    ASSERT_TRUE(link.client.WaitReadable(5000));
    ASSERT_TRUE(plattest::WaitFor([&] { return link.client.BytesReadable() == 5; }));

    char szBuf[16] = {};
    EXPECT_EQ(link.client.Receive(szBuf, 3, plat::RECV_PEEK), 3);
    EXPECT_EQ(std::string(szBuf, 3), "hel");
    EXPECT_EQ(link.client.BytesReadable(), 5) << "a peek leaves the bytes";
    EXPECT_EQ(link.client.Receive(szBuf, sizeof szBuf), 5);
    EXPECT_EQ(std::string(szBuf, 5), "hello");
    EXPECT_EQ(link.client.BytesReadable(), 0);

    EXPECT_EQ(link.client.Receive(szBuf, sizeof szBuf), plat::SOCKET_ERROR_RESULT);
    EXPECT_TRUE(CAsyncSocket::IsWouldBlock(CAsyncSocket::LastError()));
    EXPECT_FALSE(link.client.WaitReadable(0));

    EXPECT_TRUE(link.client.WaitSendable(1000));
    EXPECT_EQ(link.client.Send("abc", 3), 3);
    char szPeer[4] = {};
    EXPECT_EQ(::recv(link.hPeer, szPeer, 3, MSG_WAITALL), 3);
    EXPECT_STREQ(szPeer, "abc");
}

TEST(AsyncSocketTest, RefusedConnectIsNotWritable)
{
    CLocalPort closedPort(false);  // bound, never listening: the connect is refused
    CAsyncSocket socket;
    ASSERT_TRUE(socket.Create());
    socket.Connect("127.0.0.1", closedPort.Port());

    // Every poll of the attempt sees the failure, not only the first one
    // (which still has SO_ERROR to read).
    for (int nPoll = 0; nPoll < 2; ++nPoll) {
        SCOPED_TRACE(nPoll);
        const uint32_t dwStart = plat::TickCount();
        EXPECT_EQ(socket.WaitWritable(200), EWaitResult::NotReady);
        // The failed connect is slept out, as a wait that never saw the socket writable.
        EXPECT_GE(plat::TickCount() - dwStart, 190u);
    }
    EXPECT_EQ(CAsyncSocket::LastError(), ECONNREFUSED);
}

TEST(AsyncSocketTest, PeerCloseEndsStreamAndSendFailsWithoutSignal)
{
    SConnected link;
    ASSERT_GE(link.hPeer, 0);
    ::close(link.hPeer);
    link.hPeer = -1;

    ASSERT_TRUE(link.client.WaitReadable(5000));
    char szBuf[8];
    EXPECT_EQ(link.client.Receive(szBuf, sizeof szBuf), 0) << "end of stream";

    // The first sends may still be accepted; the peer's reset then makes them
    // fail. A SIGPIPE here would end the whole test program.
    long lResult = 0;
    ASSERT_TRUE(plattest::WaitFor([&] {
        lResult = link.client.Send("x", 1);
        return lResult == plat::SOCKET_ERROR_RESULT;
    }));
    const int nError = CAsyncSocket::LastError();
    EXPECT_TRUE(nError == EPIPE || nError == ECONNRESET) << std::strerror(nError);
}

TEST(AsyncSocketTest, CreateRefusesBadArgumentsAndSecondSocket)
{
    struct SCase {
        const char* pszName;
        unsigned nPort;
        const char* pszAddress;
        bool bCreated;
    };
    const SCase aCases[] = {
        {"any address, any port", 0, nullptr, true},
        {"loopback", 0, "127.0.0.1", true},
        {"port out of range", 70000, nullptr, false},
        {"empty address", 0, "", false},
    };
    for (const SCase& c : aCases) {
        SCOPED_TRACE(c.pszName);
        CAsyncSocket socket;
        EXPECT_EQ(socket.Create(c.nPort, c.pszAddress), c.bCreated);
        EXPECT_EQ(socket.IsOpen(), c.bCreated) << "a half-made socket is closed again";
    }

    CAsyncSocket socket;
    ASSERT_TRUE(socket.Create());
    const int hFirst = socket.Handle();
    EXPECT_FALSE(socket.Create());
    EXPECT_EQ(socket.Handle(), hFirst);
}

TEST(AsyncSocketTest, UnresolvableNameFailsConnect)
{
    CAsyncSocket socket;
    ASSERT_TRUE(socket.Create());
    EXPECT_FALSE(socket.Connect("no-such-board.invalid", 23));
    EXPECT_EQ(CAsyncSocket::LastError(), EHOSTUNREACH);
    EXPECT_FALSE(CAsyncSocket::IsWouldBlock(CAsyncSocket::LastError()));
}

TEST(AsyncSocketTest, EveryCallWithoutSocketFails)
{
    CAsyncSocket socket;
    char szBuf[4];
    EXPECT_EQ(socket.Send("a", 1), plat::SOCKET_ERROR_RESULT);
    EXPECT_EQ(socket.Receive(szBuf, sizeof szBuf), plat::SOCKET_ERROR_RESULT);
    EXPECT_EQ(socket.BytesReadable(), -1);
    EXPECT_EQ(socket.WaitWritable(0), EWaitResult::Failed);
    EXPECT_FALSE(socket.WaitReadable(0));
    EXPECT_FALSE(socket.Connect("127.0.0.1", 23));
    EXPECT_EQ(CAsyncSocket::LastError(), EBADF);
    socket.Close();  // harmless
    EXPECT_FALSE(socket.IsOpen());
}

TEST(AsyncSocketTest, LastErrorBelongsToTheCallingThread)
{
    CAsyncSocket socket;
    EXPECT_EQ(socket.BytesReadable(), -1);
    ASSERT_EQ(CAsyncSocket::LastError(), EBADF);
    int nOtherThread = -1;
    std::thread([&] { nOtherThread = CAsyncSocket::LastError(); }).join();
    EXPECT_EQ(nOtherThread, 0);
}

TEST(AsyncSocketTest, AttachesAConnectedSocket)
{
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    CAsyncSocket socket;
    EXPECT_FALSE(socket.AttachConnectedSocket(-1));
    EXPECT_EQ(CAsyncSocket::LastError(), EBADF);
    ASSERT_TRUE(socket.AttachConnectedSocket(sv[0]));
    EXPECT_EQ(socket.Handle(), sv[0]);
    EXPECT_NE(fcntl(sv[0], F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(fcntl(sv[0], F_GETFD) & FD_CLOEXEC, 0);

    // A second one is refused and stays the caller's.
    int sv2[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv2), 0);
    EXPECT_FALSE(socket.AttachConnectedSocket(sv2[0]));
    EXPECT_EQ(CAsyncSocket::LastError(), EISCONN);
    EXPECT_EQ(socket.Handle(), sv[0]);
    EXPECT_EQ(::close(sv2[0]), 0);
    ::close(sv2[1]);

    char szBuf[4] = {};
    EXPECT_EQ(socket.Receive(szBuf, sizeof szBuf), plat::SOCKET_ERROR_RESULT) << "nothing there, no blocking";
    EXPECT_TRUE(CAsyncSocket::IsWouldBlock(CAsyncSocket::LastError()));
    EXPECT_EQ(socket.Send("ab", 2), 2);
    ASSERT_EQ(::recv(sv[1], szBuf, sizeof szBuf, 0), 2);
    EXPECT_EQ(std::string(szBuf, 2), "ab");

    socket.Close();  // the object owns the descriptor now
    EXPECT_FALSE(socket.IsOpen());
    EXPECT_EQ(::recv(sv[1], szBuf, sizeof szBuf, 0), 0) << "the attached end was closed";
    ::close(sv[1]);
}

}  // namespace
