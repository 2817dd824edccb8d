#include "ConnectionSocket.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>

namespace cli {

int ConnectionSocket(const char* szPeerAddr, uint16_t usPeerPort, uint16_t usLocalPort)
{
    in_addr peerAddr{};
    if (!szPeerAddr || inet_pton(AF_INET, szPeerAddr, &peerAddr) != 1) return -1;
    DIR* pDir = opendir("/proc/self/fd");
    if (!pDir) return -1;
    int nFound = -1;
    while (const dirent* pEntry = readdir(pDir)) {
        char* pEnd = nullptr;
        const long lFd = std::strtol(pEntry->d_name, &pEnd, 10);
        if (pEnd == pEntry->d_name || *pEnd != '\0' || lFd == dirfd(pDir)) continue;
        const int nFd = static_cast<int>(lFd);
        sockaddr_in local{}, peer{};
        socklen_t nLocal = sizeof local, nPeer = sizeof peer;
        // Not a socket, not IPv4, not connected: not the one.
        if (getsockname(nFd, reinterpret_cast<sockaddr*>(&local), &nLocal) != 0 || local.sin_family != AF_INET ||
            ntohs(local.sin_port) != usLocalPort)
            continue;
        if (getpeername(nFd, reinterpret_cast<sockaddr*>(&peer), &nPeer) != 0 || peer.sin_family != AF_INET ||
            ntohs(peer.sin_port) != usPeerPort || peer.sin_addr.s_addr != peerAddr.s_addr)
            continue;
        int nType = 0;
        socklen_t nLen = sizeof nType;
        if (getsockopt(nFd, SOL_SOCKET, SO_TYPE, &nType, &nLen) != 0 || nType != SOCK_STREAM) continue;
        // Two connections with these ends (a client that connected from one
        // port to two addresses of this machine): neither is known to be it.
        if (nFound >= 0) {
            nFound = -1;
            break;
        }
        nFound = nFd;
    }
    closedir(pDir);
    return nFound;
}

}  // namespace cli
