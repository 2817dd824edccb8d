// A board's delivery on the application's request, of the "Timer" mode and
// the "EventThread-Timer" mode: whole scans of at most MAX_DATA_POINTS
// points from the ring, decoded into the records; and the poll thread's
// read of the board's socket into the ring in the "Timer" mode.
//
// Threads: the deliveries run on the application's thread under the
// board's data lock; the poll thread reads under the board's reader lock.
// The part holds no state of its own: the ring between them is the scan
// session's.
#pragma once

#include <cstdint>

class CEventThreadDelivery;
class CRavixSocket;

class CPolledDelivery {
public:
    CPolledDelivery(CRavixSocket& board, CEventThreadDelivery& eventThread)
        : m_Board(board), m_EventThread(eventThread)
    {
    }

    bool ReadScanData(uint32_t* pulCount);
    bool Get_ScanData();
    // A consumer made room: clear the ring-full flag, wake the reader.
    void AckBufferFull();

    // Reads what the board has sent into the ring, a bounded number of
    // packets (poll thread); 0 nothing, 1 stored, 2 ring full. *pbScanning:
    // the board has a scan being read, so the thread must come back.
    int PollReadPacket(bool* pbScanning);
    int PollReadPacket()
    {
        bool bScanning = false;
        return PollReadPacket(&bScanning);
    }

private:
    CRavixSocket& m_Board;
    CEventThreadDelivery& m_EventThread;
};
