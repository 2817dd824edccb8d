// The socket under a civetweb connection. civetweb hands out no socket, but
// a live stream is written by the scan loop without waiting, which needs
// one: it is the process's TCP socket whose two ends are the connection's.
#pragma once

#include <cstdint>

namespace cli {

// The descriptor of this process's IPv4 TCP socket bound to usLocalPort and
// connected to szPeerAddr (dotted) : usPeerPort; -1 when there is none, or
// more than one.
int ConnectionSocket(const char* szPeerAddr, uint16_t usPeerPort, uint16_t usLocalPort);

}  // namespace cli
