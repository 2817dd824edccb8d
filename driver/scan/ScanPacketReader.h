// The poll thread's reader: takes the scan stream a packet at a time into
// the ring, relying on timing for packet boundaries. A packet that stays
// incomplete for 2000 ms is either the end of a stopped scan (its last byte
// is the stop token) or the stream is out of step and the part is dropped.
#pragma once

#include "scan/ByteSource.h"
#include "scan/CircularBuffer.h"

#include <cstdint>

// Reader states, kept in m_nRecvState.
enum : int {
    SCAN_PKT_START = 0,
    SCAN_PKT_RECV = 1,
    SCAN_INTRA_TIMER = 2,
    SCAN_PKT_RECV_REST = 3,
    SCAN_PKT_COMPLETE = 4,
    SCAN_STOP_TOKEN = 5,
    SCAN_INTRA_TIMEOUT = 6,
    SCAN_SOCKET_ERROR = 7
};

constexpr uint32_t SCAN_INTRA_TIMEOUT_MS = 2000;
constexpr uint32_t PKT_BUFF_SIZE = 170;  // 34 points, the largest packet (extended scan)
// Above this tick an intra-packet deadline could wrap; wait for the wrap first.
constexpr uint32_t INTRA_TIMER_LAST_TICK = 0xFFFFF447;

struct SPacketReadParams {
    uint32_t ulSndPkgSize;  // points per packet
    bool bEndScanIssued;
    bool bSingleChannel;
    uint32_t dwNow;  // tick count of this call
};

class CScanPacketReader {
public:
    // Back to SCAN_PKT_START (scan start).
    void Reset();

    // 0 nothing new, 1 one packet (or the points before the stop token)
    // stored, 2 ring full (the packet is kept and stored by a later call).
    // *pbStopToken = true when the stop token ended the scan (the caller then
    // sets bScanStopped); also for a lone token without points.
    int ReadScanPacket(IByteSource& src, CCircularBuffer& ring, const SPacketReadParams& p, bool* pbStopToken);

    int State() const { return m_nRecvState; }

    uint8_t m_PktBuff[PKT_BUFF_SIZE] = {};
    uint8_t m_bPktLen = 0;
    int32_t m_nRecvState = SCAN_PKT_START;
    uint32_t m_dwIntraDeadline = 0;
};
