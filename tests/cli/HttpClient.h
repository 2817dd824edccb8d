// Plain HTTP over a loopback socket for the tests: raw requests as a fuzzer
// would send them, and a GET whose body is wanted.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace clitest {

// A connection; -1 when none could be made.
inline int HttpConnect(int nPort)
{
    const int h = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(nPort));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (h >= 0 && connect(h, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return h;
    if (h >= 0) close(h);
    return -1;
}

// Sends strRequest, reads until the server closes or nTimeoutMs passes.
inline std::string HttpExchange(int nPort, const std::string& strRequest, int nTimeoutMs = 5000)
{
    const int h = HttpConnect(nPort);
    if (h < 0) return "";
    std::size_t nSent = 0;
    while (nSent < strRequest.size()) {
        const ssize_t n = send(h, strRequest.data() + nSent, strRequest.size() - nSent, MSG_NOSIGNAL);
        if (n <= 0) break;
        nSent += static_cast<std::size_t>(n);
    }
    std::string strReply;
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
    for (;;) {
        const int nLeft = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(tEnd - std::chrono::steady_clock::now()).count());
        pollfd p{h, POLLIN, 0};
        if (nLeft <= 0 || poll(&p, 1, nLeft) <= 0) break;
        char a[8192];
        const ssize_t n = recv(h, a, sizeof a, 0);
        if (n <= 0) break;
        strReply.append(a, static_cast<std::size_t>(n));
    }
    close(h);
    return strReply;
}

// The status of a reply ("HTTP/1.1 404 Not Found" gives 404); 0 for none.
inline int HttpStatus(const std::string& strReply)
{
    const std::size_t n = strReply.find(' ');
    if (strReply.rfind("HTTP/", 0) != 0 || n == std::string::npos) return 0;
    return std::atoi(strReply.c_str() + n + 1);
}

inline std::string HttpBody(const std::string& strReply)
{
    const std::size_t n = strReply.find("\r\n\r\n");
    return n == std::string::npos ? "" : strReply.substr(n + 4);
}

inline std::string HttpGet(int nPort, const std::string& strPath, const std::string& strToken = "")
{
    return HttpExchange(nPort, "GET " + strPath + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                                   (strToken.empty() ? "" : "Authorization: Bearer " + strToken + "\r\n") + "\r\n");
}

// A port that was free a moment ago, for a server (Prometheus) that cannot
// say which one it took.
inline int FreeLoopbackPort()
{
    const int h = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    int nPort = 0;
    if (bind(h, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(h, reinterpret_cast<sockaddr*>(&a), &n) == 0)
        nPort = ntohs(a.sin_port);
    close(h);
    return nPort;
}

}  // namespace clitest
