// A few lines of TCP client that speak to a simulated board byte by byte.
#pragma once

#include "driver/link/Frame.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace simtest {

// Owns one socket and closes it on destruction. Copying is forbidden because two objects would
// then close the same descriptor, which by that time might belong to something else.
class CRawClient {
public:
    CRawClient() = default;
    explicit CRawClient(uint16_t usPort) { Connect(usPort); }
    ~CRawClient() { Close(); }
    CRawClient(const CRawClient&) = delete;
    CRawClient& operator=(const CRawClient&) = delete;

    bool Connect(uint16_t usPort, const char* pszAddr = "127.0.0.1")
    {
        // A client can be connected again: the old socket is closed first, so it does not leak.
        Close();
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int nOne = 1;   // each frame goes out at once, as a driver sends it
        setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &nOne, sizeof nOne);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(usPort);
        inet_pton(AF_INET, pszAddr, &sa.sin_addr);
        return connect(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    }
    void Close()
    {
        if (m_fd >= 0) close(m_fd);
        // The -1 makes a second Close harmless, as when the destructor follows an explicit call.
        m_fd = -1;
    }
    int Fd() const { return m_fd; }

    // Without MSG_NOSIGNAL, sending to a board that has closed the connection would raise SIGPIPE
    // and end the whole test program.
    void SendRaw(const std::vector<uint8_t>& v) { (void)send(m_fd, v.data(), v.size(), MSG_NOSIGNAL); }
    void SendFrame(uint8_t bCmd, const std::vector<uint8_t>& vData = {}) { SendRaw(Frame(bCmd, vData)); }

    static std::vector<uint8_t> Frame(uint8_t bCmd, const std::vector<uint8_t>& vData = {})
    {
        // Room for the command, length and checksum around the data; BuildFrame returns the size
        // that is kept.
        std::vector<uint8_t> v(vData.size() + 3);
        v.resize(frame::BuildFrame(bCmd, vData.data(), vData.size(), v.data()));
        return v;
    }

    // Up to n bytes, waiting at most nTimeoutMs in all; fewer when the
    // board sends no more or closes.
    std::vector<uint8_t> Read(std::size_t n, int nTimeoutMs = 2000)
    {
        std::vector<uint8_t> v;
        const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
        while (v.size() < n) {
            // The remaining time is worked out anew on each pass, so bytes that trickle in cannot
            // stretch the total wait.
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(tEnd - std::chrono::steady_clock::now()).count();
            if (ms <= 0) break;
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(ms)) <= 0) break;
            uint8_t a[65536];
            // Never asks for more than is missing. Later bytes stay in the socket for the next
            // call, which lets tests read a header first and then its text.
            const std::size_t nWant = std::min(sizeof a, n - v.size());
            const ssize_t r = recv(m_fd, a, nWant, 0);
            if (r <= 0) {
                m_bClosed = true;
                // An orderly close by the board leaves 0 here, a failed receive its error number,
                // so tests can tell the two apart.
                m_nLastErrno = r < 0 ? errno : 0;
                break;
            }
            v.insert(v.end(), a, a + r);
        }
        return v;
    }

    // What is there or first arrives within nTimeoutMs (empty: nothing).
    std::vector<uint8_t> ReadSome(int nTimeoutMs)
    {
        // An empty result means either silence or a closed connection; Closed() tells which.
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, nTimeoutMs) <= 0) return {};
        std::vector<uint8_t> v(65536);
        const ssize_t r = recv(m_fd, v.data(), v.size(), 0);
        if (r <= 0) {
            m_bClosed = true;
            m_nLastErrno = r < 0 ? errno : 0;
            return {};
        }
        v.resize(static_cast<std::size_t>(r));
        return v;
    }

    // Everything that arrives until the board stays quiet for nQuietMs.
    std::vector<uint8_t> ReadUntilQuiet(int nQuietMs, std::size_t nMax = 1 << 24)
    {
        std::vector<uint8_t> v;
        for (;;) {
            // Each pass waits up to nQuietMs unless its block fills first, and one that brings
            // nothing ends the loop. A stream that never pauses is ended by nMax. After a close
            // the next pass comes back empty at once.
            std::vector<uint8_t> w = Read(std::min<std::size_t>(65536, nMax - v.size()), nQuietMs);
            if (w.empty()) return v;
            v.insert(v.end(), w.begin(), w.end());
            if (v.size() >= nMax) return v;
        }
    }

    // Set only when a receive meets the end or an error, so a close goes unnoticed until something
    // is read.
    bool Closed() const { return m_bClosed; }
    int LastErrno() const { return m_nLastErrno; }

private:
    int m_fd = -1;
    bool m_bClosed = false;
    int m_nLastErrno = 0;
};

inline bool SumOk(const std::vector<uint8_t>& v, std::size_t nFrom, std::size_t n)
{
    // The range is checked first, so a reply that came too short gives false instead of a read
    // past its end.
    return nFrom + n <= v.size() && frame::ReplyChecksumOk(v.data() + nFrom, n);
}

}  // namespace simtest
