"""A quick look at whether a board takes connections, before the driver is
asked to connect: the driver tries for about 24 s even where no board can
ever answer (a name that does not resolve, a port that refuses), so the
package finds these out at once.  The probe's connection is reset at once, so
the board, which serves one client, sees it gone before the driver's own
connection arrives."""

import socket
import struct


def _seconds(value):
    return "%g" % value


def probe(host, port, timeout):
    """None when the board at ``host:port`` takes a connection within
    ``timeout`` seconds, else ``(reason, text)`` with reason ``"unresolved"``,
    ``"refused"``, ``"timeout"`` or ``"unreachable"``."""
    try:
        # The driver speaks IPv4.
        found = socket.getaddrinfo(host, port, socket.AF_INET, socket.SOCK_STREAM)
    except socket.gaierror as e:
        return "unresolved", "the address '%s' does not resolve (%s)" % (host, e.strerror)
    except UnicodeError:
        return "unresolved", "the address '%s' does not resolve (not a valid host name)" % host
    if not found:
        return "unresolved", "the address '%s' does not resolve (no IPv4 address)" % host
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    try:
        sock.settimeout(timeout)
        sock.connect(found[0][4])
    except ConnectionRefusedError:
        return "refused", "connection refused (nothing listens on port %d)" % port
    except socket.timeout:
        return "timeout", ("no answer to a connection within %s s (is the board switched on and reachable?)"
                           % _seconds(timeout))
    except OSError as e:
        return "unreachable", "no connection: %s" % (e.strerror or e)
    finally:
        # A zero linger time resets the connection rather than closing it.
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        sock.close()
    return None
