// Closing the connection to a board: on request, between connect attempts,
// and when a command finds the link lost. It reaches only down (the socket,
// the deliveries' wait list), so the protocol may call it from anywhere.
#include "link/CRavixSocket.h"

#include "base/Trace.h"
#include "link/ScanDelivery.h"

void CRavixSocket::Close()
{
    TraceLevel(1, "Closing the socket");
    if (UsesPlatformSocket()) {
        std::lock_guard<std::mutex> lock(m_ReaderLock);
        m_bReaderActive = false;
        m_Link.Close();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_ReaderLock);
        m_bReaderActive = false;
    }
    // The socket leaves the event thread's wait list while it is still open:
    // closed first, its number could be handed to another board's socket
    // before the thread takes the old one out of its set.
    if (m_bEventThreadMode && !Delivery().LeaveWaitList(false)) {
        TraceLevel(1, "[%s] Close(): FAILED TO REMOVE EVENT FROM THE LIST OF EVENTS", IP());
    }
    {
        std::lock_guard<std::mutex> lock(m_ReaderLock);
        if (m_Link.IsOpen()) {
            m_Link.Close();
            m_Link.ForgetIP();
        }
    }
    if (m_bEventThreadMode) Delivery().DropNotFullEvent();
}

void CRavixSocket::CloseConnection()
{
    TraceLevel(1, "Closing the connection");
    m_Link.ForgetFirmwareVersion();
    Close();
    m_nState = DISCONNECTED;
    m_nLastError = NOT_CONNECTED;
}
