// The scan readers' view of a board's socket.
#pragma once

#include "platform/AsyncSocket.h"
#include "scan/ByteSource.h"

class CSocketByteSource final : public IByteSource {
public:
    explicit CSocketByteSource(plat::CAsyncSocket& socket) : m_Socket(socket) {}
    long Read(uint8_t* pBuf, std::size_t nLen, int* pnError) override
    {
        const long lRead = m_Socket.Receive(pBuf, nLen);
        if (lRead >= 0) return lRead;
        const int nError = plat::CAsyncSocket::LastError();
        if (plat::CAsyncSocket::IsWouldBlock(nError)) return READ_WOULD_BLOCK;
        if (pnError) *pnError = nError;
        return READ_FAILED;
    }

private:
    plat::CAsyncSocket& m_Socket;
};
