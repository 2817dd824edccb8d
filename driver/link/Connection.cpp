// Opening the TCP connection to a board: three attempts of four one-second
// polls, with pauses that keep the application's thread serving its
// messages in the callback modes.
#include "link/CRavixSocket.h"

#include "base/Trace.h"
#include "link/MessagePump.h"
#include "platform/Clock.h"

#include <algorithm>
#include <cstring>

namespace {

// A pause of about a second follows each unsuccessful poll, so a silent host costs about 3 x 4 x
// (1 + 1) = 24 seconds before OpenConnection() gives up.
constexpr int CONNECT_ATTEMPTS = 3;
constexpr int POLLS_PER_ATTEMPT = 4;
constexpr int POLL_MS = 1000;

}  // namespace

bool CRavixSocket::Create(unsigned nSocketPort, int nSocketType, long lEvent, const char* lpszSocketAddress)
{
    TraceLevel(1, "Creating the socket: local port %u, type %d, events %ld, local address %s", nSocketPort, nSocketType,
               lEvent, lpszSocketAddress ? lpszSocketAddress : "any");
    if (m_Link.IsOpen()) {
        TraceLevel(1, "Socket already created");
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_ReaderLock);
        if (!m_Link.CreateSocket()) {
            TraceLevel(1, "socket(PF_INET,nSocketType,0); FAILED, code = %d", plat::CAsyncSocket::LastError());
            return false;
        }
    }
    if (!m_Link.Bind(nSocketPort, lpszSocketAddress)) {
        const int nError = plat::CAsyncSocket::LastError();
        std::lock_guard<std::mutex> lock(m_ReaderLock);
        m_Link.Close();
        TraceLevel(1, "Bind(nSocketPort,lpszSocketAddress) FAILED, code = %d", nError);
        return false;
    }
    if (!m_Link.SetNonBlocking()) {
        TraceLevel(1, "IOCtl(FIONBIO,&dwArgument) FAILED, code = %d", plat::CAsyncSocket::LastError());
        return false;
    }
    // The socket's own readability is the board's network event; the
    // ring's not-full event is a real one.
    return !m_bEventThreadMode || Delivery().MakeNotFullEvent();
}

bool CRavixSocket::OpenConnection(const char* pszAddress, int nPort)
{
    TraceLevel(1, "Connecting to %s, port %d", pszAddress ? pszAddress : "(null)", nPort);
    if (m_bInOpenConnection) {
        TraceLevel(1, "Next instance of OpenConnection being called before previous instance exited");
        return false;
    }
    if (!pszAddress || std::strlen(pszAddress) >= IP_TEXT_SIZE) {
        TraceLevel(1, "OpenConnection() -> address text missing or not shorter than %d characters", IP_TEXT_SIZE);
        return false;
    }
    uint32_t ulAddress = 0;
    if (!plat::CAsyncSocket::ResolveAddress(pszAddress, &ulAddress)) {
        // The address text names no host: every attempt would fail alike.
        TraceLevel(1, "OpenConnection() -> address %s not found, code = %d", pszAddress, plat::CAsyncSocket::LastError());
        return false;
    }
    m_bInOpenConnection = true;

    for (int nAttempt = 1; nAttempt <= CONNECT_ATTEMPTS; ++nAttempt) {
        m_Link.SetIP(pszAddress);
        const bool bCreated = UsesPlatformSocket() ? m_Link.plat::CAsyncSocket::Create() : Create(0, plat::SOCK_STREAM_TYPE, 0, nullptr);
        if (!bCreated) {
            m_bInOpenConnection = false;
            return false;
        }
        m_Link.Connect(pszAddress, static_cast<unsigned>(nPort));  // in progress, normally
        TraceLevel(1, "%d Connect enter", nAttempt);

        for (int nPoll = 0; nPoll < POLLS_PER_ATTEMPT; ++nPoll) {
            const plat::EWaitResult eWait = WaitConnected(POLL_MS);
            if (eWait == plat::EWaitResult::Failed) {
                char szText[96];
                std::snprintf(szText, sizeof szText, "OpenConnection() -> connect() Failed>> %d", plat::CAsyncSocket::LastError());
                TraceWrite(szText);
                m_bInOpenConnection = false;
                return false;
            }
            if (eWait == plat::EWaitResult::Ready) {
                // Connected: the success steps.
                m_Link.SetConnected(pszAddress);
                if (m_pErrorLog) m_pErrorLog->CheckForAnyLogTokens(m_Link.ConnectedIP());
                m_bInOpenConnection = false;
                m_Link.ReadFirmwareDate();
                m_nState = IDLE;
                m_nLastError = OK;
                return true;
            }
            TraceLevel(1, "No connection after %d secs.", 2 * (5 * (nAttempt - 1) + 1 + nPoll));
            PauseBetweenPolls();
        }
        TraceLevel(1, "%d Connect exit", nAttempt);
        Close();
    }
    TraceLevel(1, "OpenConnection() -> connect() TIMEOUT after %d seconds", 30);
    m_bInOpenConnection = false;
    return false;
}

void CRavixSocket::PauseBetweenPolls()
{
    // With callbacks on this thread the whole queue is pumped. In event-thread callback mode only
    // scan notifications are dispatched, for 100 + 800 ms. Without callbacks just the idle
    // processing runs.
    if (m_bCallbackMode && !m_bEventThreadMode) {
        RunMessagePumpFor1s();
    } else if (m_bCallbackMode) {
        plat::SleepMs(100);
        PumpCallbackMsgsFor800ms();
    } else {
        IdleWaitMs(POLL_MS);
    }
}

plat::EWaitResult CRavixSocket::WaitConnected(int nMs)
{
    // In short slices, with the host's idle processing between them.
    const uint32_t dwStart = plat::TickCount();
    for (;;) {
        const int nLeft = nMs - static_cast<int>(plat::TickCount() - dwStart);
        if (nLeft <= 0) return plat::EWaitResult::NotReady;
        const plat::EWaitResult eWait = m_Link.WaitWritable(std::min(nLeft, IDLE_SLICE_MS));
        if (eWait != plat::EWaitResult::NotReady) return eWait;
        plat::MessageQueue::RunIdle();
    }
}
