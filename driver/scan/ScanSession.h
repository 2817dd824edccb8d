// One board's scan as the driver holds it from a start to the next: the
// ring of points, the readers that fill it from the stream, the statistics,
// the trigger wait and the extended scan, and the packet size the board
// announced.
//
// Threads: the application's thread starts a scan; it resets the readers,
// the ring and the packet size while it holds the board's reader lock, and
// from then on the reading thread of the board's mode (poll thread, network
// event thread, or the application's own timer in the "Callback" mode) owns
// the readers, under that lock. The ring has one producer (that reader) and
// one consumer (the application's thread, inside a delivery). The
// statistics, trigger, extended scan and the decode buffer belong to the
// application's thread alone. The ring-full flag is set by the producer and
// cleared by the consumer when it made room.
#pragma once

#include "ravix/ravix.h"
#include "scan/CircularBuffer.h"
#include "scan/ExtendedScan.h"
#include "scan/PointReader.h"
#include "scan/ScanPacketReader.h"
#include "scan/ScanStats.h"
#include "scan/TriggerWait.h"

#include <atomic>
#include <cstdint>

// Room for the points of one delivery taken from the ring, with the same
// margin as a command reply.
constexpr int DECODE_BUFF_SIZE = 2048;

class CScanSession {
public:
    CCircularBuffer& Ring() { return m_CircBuff; }
    const CCircularBuffer& Ring() const { return m_CircBuff; }
    CScanPacketReader& PacketReader() { return m_PacketReader; }
    const CScanPacketReader& PacketReader() const { return m_PacketReader; }
    CPointReader& PointReader() { return m_PointReader; }
    const CPointReader& PointReader() const { return m_PointReader; }
    SStatsState& Stats() { return m_Stats; }
    STriggerState& Trigger() { return m_Trig; }
    const STriggerState& Trigger() const { return m_Trig; }
    CExtendedScan& Extended() { return m_Ex; }
    const CExtendedScan& Extended() const { return m_Ex; }

    // Points per packet as the board announced them at the start (0 before).
    uint32_t PacketSize() const { return ulSndPkgSize; }
    void SetPacketSize(uint32_t ulPoints) { ulSndPkgSize = ulPoints; }

    bool IsBufferFull() const { return m_bBufferFull.load(std::memory_order_acquire); }
    void SetBufferFull(bool bFull) { m_bBufferFull.store(bFull, std::memory_order_release); }

    // A new scan's stream: readers reset, ring empty and not full. Under the
    // board's reader lock.
    void BeginReading(uint32_t dwNow);
    // Whole scans of the record's scan type, in points (trigger wait and deliveries).
    uint32_t PointsPerScan(const SSCAN_OBJ& obj) const;
    // The trigger wait over what the ring holds, with the running checksum
    // of the record's scan type.
    void RunTriggerWaitOnRing(SSCAN_OBJ& obj);
    // Takes up to *pulPoints from the ring (*pulPoints becomes the number
    // taken) and decodes them into the records; false when the ring is empty.
    bool DeliverFromRing(uint32_t* pulPoints, SSCAN_OBJ& obj, SSCAN_VOLTS_BUFF& volts);

private:
    CCircularBuffer m_CircBuff;
    std::atomic<bool> m_bBufferFull{false};
    CScanPacketReader m_PacketReader;
    CPointReader m_PointReader;
    SStatsState m_Stats{};
    STriggerState m_Trig;
    CExtendedScan m_Ex;
    uint32_t ulSndPkgSize = 0;
    uint8_t m_DecodeBuff[DECODE_BUFF_SIZE] = {};
};
