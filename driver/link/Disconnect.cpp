// Closing the connection to a board: on request, between connect attempts,
// and when a command finds the link lost. It reaches only down (the socket,
// the deliveries' wait list), so the protocol may call it from anywhere.
#include "link/CRavixSocket.h"

#include "base/Trace.h"
#include "link/ScanDelivery.h"

void CRavixSocket::Close()
{
    TraceLevel(1, "-----------In Close()-------------");
    if (UsesPlatformSocket()) {
        std::lock_guard<std::mutex> lock(m_ReaderLock);
        m_bReaderActive = false;
        CAsyncSocket::Close();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_ReaderLock);
        m_bReaderActive = false;
    }
    // The socket leaves the event thread's wait list while it is still open:
    // closed first, its number could be handed to another board's socket
    // before the thread takes the old one out of its set.
    if (m_bEventThreadMode && m_bEventsInWaitList.exchange(false) && !ScanDelivery().ChangeEventsToWait()) {
        TraceLevel(1, "[%s] Close(): FAILED TO REMOVE EVENT FROM THE LIST OF EVENTS", m_strIP.c_str());
    }
    {
        std::lock_guard<std::mutex> lock(m_ReaderLock);
        if (IsOpen()) {
            CAsyncSocket::Close();
            m_strIP = "?.?.?.?";
        }
    }
    if (m_bEventThreadMode) hCircBuffNotFullEvent.reset();
}

void CRavixSocket::CloseConnection()
{
    TraceLevel(1, "\n---------- In CloseConnection()----------");
    m_strFirmwareVersion.clear();
    Close();
    m_nState = DISCONNECTED;
    m_nLastError = NOT_CONNECTED;
}
