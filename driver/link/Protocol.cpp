// The command protocol: frames out, echoes and replies in, stray bytes
// cleared before a command. Every wait is bounded by COMMAND_TIMEOUT_MS and
// waits for socket readiness in between tries, so a slow or silent board
// costs no processor while a command still returns as soon as its bytes are
// there.
#include "link/BoardLink.h"

#include "base/Trace.h"
#include "link/Frame.h"
#include "platform/Clock.h"

#include <algorithm>
#include <cstdio>

namespace {

// Milliseconds left until dwDeadline (0 when passed); wrap-safe.
int RemainingMs(uint32_t dwDeadline)
{
    const int32_t lLeft = static_cast<int32_t>(dwDeadline - plat::TickCount());
    return lLeft > 0 ? lLeft : 0;
}

void TraceBytes(const uint8_t* p, int n)
{
    for (int i = 0; i < n; ++i) TraceLevel(2, "\n %x", p[i]);
}

}  // namespace

int CBoardLink::SendCmd(uint8_t bCmd, const uint8_t* pSendStrBuff, uint8_t bLen)
{
    TraceLevel(1, "Sending command 0x%02x with %d data bytes", bCmd, bLen);
    uint8_t frameBuf[SEND_BUFF_SIZE];
    const std::size_t nFrame = frame::BuildFrame(bCmd, pSendStrBuff, bLen, frameBuf);
    if (nFrame == 0) return INVALID_ARGUMENT;
    if (TraceOn(2)) {
        TraceLevel(2, "\n*********BYTES SENT FROM SendCmd***********************");
        TraceBytes(frameBuf, static_cast<int>(nFrame));
        TraceLevel(2, "\n*******************************************************");
    }

    const uint32_t dwDeadline = plat::TickCount() + COMMAND_TIMEOUT_MS;
    std::size_t nSent = 0;
    for (;;) {
        const long lSent = Send(frameBuf + nSent, nFrame - nSent);
        if (lSent >= 0) {
            nSent += static_cast<std::size_t>(lSent);
            if (nSent == nFrame) return OK;
            continue;
        }
        const int nError = LastError();
        if (!IsWouldBlock(nError)) {
            TraceLevel(1, "SendCmd()->CASyncSocket::Send() Error Code %d", nError);
            m_Owner.CloseConnection();
            return NOT_CONNECTED;
        }
        const int nLeft = RemainingMs(dwDeadline);
        if (nLeft == 0) return TIME_OUT;
        WaitSendable(nLeft);
    }
}

int CBoardLink::RecvResponse(int nLen)
{
    TraceLevel(1, "Waiting for a reply of %d bytes", nLen);
    if (nLen < 1 || nLen > RECV_BUFF_SIZE) return INVALID_ARGUMENT;

    const uint32_t dwDeadline = plat::TickCount() + COMMAND_TIMEOUT_MS;
    int nGot = 0;
    while (nGot < nLen) {
        const long lRead = Receive(m_RecvBuff + nGot, static_cast<std::size_t>(nLen - nGot));
        if (lRead > 0) {
            nGot += static_cast<int>(lRead);
            continue;
        }
        if (lRead == 0) {
            // The board closed its end: nothing more can come, so this is a
            // lost link now rather than after ten seconds of waiting.
            TraceLevel(1, "RecvResponse()->CASyncSocket::Receive(), Error Code %d", 0);
            m_Owner.CloseConnection();
            return NOT_CONNECTED;
        }
        const int nError = LastError();
        if (!IsWouldBlock(nError)) {
            TraceLevel(1, "RecvResponse()->CASyncSocket::Receive(), Error Code %d", nError);
            m_Owner.CloseConnection();
            return NOT_CONNECTED;
        }
        const int nLeft = RemainingMs(dwDeadline);
        if (nLeft == 0) {
            char szText[64];
            std::snprintf(szText, sizeof szText, "RecvResponse %d Failed >> TIMEOUT", nLen);
            TraceWrite(szText);
            TraceBytes(m_RecvBuff, nGot);
            if (nGot == 0) {
                m_Owner.CloseConnection();
                return NOT_CONNECTED;
            }
            return TIME_OUT;
        }
        WaitReadable(nLeft);
    }

    if (TraceOn(2)) {
        TraceLevel(2, "\n-- NUMBER OF BYTES RECVD IN RecvResponse %d", nGot);
        TraceLevel(2, "\n*************BYTES RECVD IN RecvResponse ARE ***************");
        TraceBytes(m_RecvBuff, nGot);
        TraceLevel(2, "\n************************************************************");
    }
    char szText[64];
    if (!frame::ReplyChecksumOk(m_RecvBuff, static_cast<std::size_t>(nLen))) {
        std::snprintf(szText, sizeof szText, "RecvResponse %d Failed >> CHKSUM_ERROR", nLen);
        TraceWrite(szText);
        return CHKSUM_ERROR;
    }
    std::snprintf(szText, sizeof szText, "RecvResponse %d Success", nLen);
    TraceWrite(szText);
    return OK;
}

int CBoardLink::ChkCmdEcho(uint8_t bCmd)
{
    TraceLevel(1, "Waiting for the echo of command 0x%02x", bCmd);
    m_nResult = RecvResponse(3);
    if (m_nResult != OK) return m_nResult;
    if (m_RecvBuff[0] != bCmd) return ECHO_ERROR;
    return m_RecvBuff[1];
}

int CBoardLink::Flush_Socket_Receive_Buffer()
{
    TraceWrite("Clearing stray bytes before a command");
    if (Prev_Command_Failed) TraceWrite("Prev_Command_Failed");

    const uint32_t dwDeadline = plat::TickCount() + COMMAND_TIMEOUT_MS;
    uint8_t chunk[256];
    for (;;) {
        // Without a failed command one byte decides; after one, take what is
        // there in chunks and trace each discarded byte.
        const long lRead = Receive(chunk, Prev_Command_Failed ? sizeof chunk : 1);
        if (lRead < 0) {
            const int nError = LastError();
            if (IsWouldBlock(nError)) return OK;
            char szText[96];
            std::snprintf(szText, sizeof szText, "Flush_Socket_Receive_Buffer()-> CAsyncSocket::Receive Failed >> %d",
                          nError);
            TraceWrite(szText);
            return OK;  // the command that follows meets the failure
        }
        if (lRead == 0) {
            // The board closed its end: no stray byte, and the command that
            // follows reports the lost link.
            return OK;
        }
        if (!Prev_Command_Failed) {
            TraceWrite("ERROR -- data in revcv buffer and prev command did not fail");
            return OUT_OF_SYNC;
        }
        for (long i = 0; i < lRead; ++i) TraceLevel(1, "\n Removed blocked byte [%x] because prev command failed", chunk[i]);
        if (RemainingMs(dwDeadline) == 0) {
            TraceWrite("Flush_Socket_Receive_Buffers -> TIMEOUT");
            return FLUSH_TIME_OUT;
        }
    }
}

bool CBoardLink::Get_Bytes_From_Socket(uint8_t* pBuffer, int nCount, int nFlags)
{
    TraceLevel(1, "Reading %d bytes of a transfer", nCount);
    const uint32_t dwDeadline = plat::TickCount() + COMMAND_TIMEOUT_MS;
    int nGot = 0;
    while (nGot < nCount) {
        const long lRead = Receive(pBuffer + nGot, static_cast<std::size_t>(nCount - nGot), nFlags);
        if (lRead > 0) {
            nGot += static_cast<int>(lRead);
            continue;
        }
        if (lRead == 0) return false;  // closed: the rest will never come
        if (!IsWouldBlock(LastError())) return false;
        const int nLeft = RemainingMs(dwDeadline);
        if (nLeft == 0) return false;
        WaitReadable(nLeft);
    }
    return true;
}

void CBoardLink::ProbeLink()
{
    // A board that has closed its end reads as the end of the stream. The
    // probe's send alone would not see it: the first send after the close
    // still succeeds, and only the board's reset fails the next one.
    uint8_t bPeek = 0;
    if (Receive(&bPeek, 1, plat::RECV_PEEK) == 0) {
        TraceWrite("ProbeLink -> the board closed the connection");
        m_Owner.CloseConnection();
        return;
    }
    SendCmd(0x00, nullptr, 0);
}

int CBoardLink::RunEchoedCommand(uint8_t bCmd, const uint8_t* pData, uint8_t bLen, int nReplyLen)
{
    m_nResult = Flush_Socket_Receive_Buffer();
    if (m_nResult != OK) return m_nResult;
    Prev_Command_Failed = true;
    m_nResult = SendCmd(bCmd, pData, bLen);
    if (m_nResult != OK) return m_nResult;
    m_nResult = ChkCmdEcho(bCmd);
    if (m_nResult != OK) return m_nResult;
    if (nReplyLen > 0) {
        m_nResult = RecvResponse(nReplyLen);
        if (m_nResult != OK) return m_nResult;
    }
    Prev_Command_Failed = false;
    return OK;
}
