// The scan side of the board: start, the paced stream, stop.
#include "BoardClock.h"
#include "BoardEngine.h"
#include "BoardReplies.h"
#include "driver/link/Frame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace sim {

// Limits what the driver can ask for; a positive lAnnouncePoints may set larger packets.
constexpr uint32_t MAX_SINGLE_PACKET_POINTS = 10;

// Works out positions and packet size in local variables first, so that refused arguments leave
// the board's state as it was. Only after the answer is built does the scan state change.
void CBoardEngine::StartScan(uint8_t bCmd, const uint8_t* pData, std::size_t nData, SAnswer& a, TimePoint now)
{
    std::vector<SSource> vPos;
    uint32_t ulPoints = 0;
    if (bCmd == 0x87 || bCmd == 0x88 || bCmd == 0x89) {
        if (nData == 3) {
            if (bCmd == 0x87) {
                // Up to 10 points per packet, as many as the driver asks.
                vPos = SingleChannelPositions(pData[2]);
                // The request is in bytes. Room for 25 points gives 10, and less than one point
                // still gives 1, as a packet size of 0 would divide by zero in StreamDue.
                ulPoints = std::clamp<uint32_t>(frame::Be16(pData) / POINT_BYTES, 1, MAX_SINGLE_PACKET_POINTS);
            } else {
                // One complete scan per packet, whatever size was asked.
                vPos = MultiChannelPositions(bCmd, pData[2]);
                ulPoints = static_cast<uint32_t>(vPos.size());
            }
        }
    } else if (nData == 7) {
        vPos = ExtendedPositions(bCmd, pData);
        ulPoints = static_cast<uint32_t>(vPos.size());
    }
    // Catches a wrong data length as well as arguments for which no positions were found.
    if (vPos.empty()) {
        OwnLog(LOG_RUN_TIME_ERROR, bCmd, "Invalid scan arguments");
        AppendEcho(a.v, bCmd, STATUS_INVALID_COMMAND);
        a.nEcho = 3;
        return;
    }
    const int32_t lAnnounce = m_set.faults.stream.lAnnouncePoints;
    uint32_t ulAnnounce = ulPoints;
    // Negative leaves the size alone. Zero announces 0 bytes but keeps the real packet size, and a
    // positive value changes both. The cap keeps the byte count within its 16-bit field.
    if (lAnnounce >= 0) {
        ulAnnounce = std::min<uint32_t>(static_cast<uint32_t>(lAnnounce), 0xFFFF / POINT_BYTES);
        if (lAnnounce > 0) ulPoints = ulAnnounce;
    }
    AppendEcho(a.v, bCmd, 0);
    a.nEcho = 3;
    AppendScanStart(a.v, ulAnnounce * POINT_BYTES);

    m_bScanning = true;
    m_bScanCmd = bCmd;
    m_vPositions = std::move(vPos);
    m_ulPacketPoints = ulPoints;
    if (bCmd == 0x87) m_bChannel = pData[2];
    // A multi-channel or extended scan lets each input settle for five
    // conversion periods, so its points come at a fifth of the rate.
    m_fPointRate = bCmd == 0x87 ? m_rate.fRate : m_rate.fRate / 5.0;
    // StreamDue compares points elapsed since this moment with the generator's index, so the start
    // time and the generator must be reset together.
    m_tScanStart = now;
    // EmitPacket reads the digital input schedule by scan time, so its base moves to the scan
    // start too.
    m_tDigInBase = now;
    m_gen.Reset(m_set.ullSeed);
    m_ullPointsStreamed = 0;
    ++m_ulScansStarted;
    m_bOverflowPending = false;
    m_bInOverflow = false;
    m_ullScanStartCounter = ScanTimeCounter(BoardNow());
    m_ullScanStopCounter = 0;
    char szCmd[8];
    std::snprintf(szCmd, sizeof szCmd, "0x%02X", bCmd);
    Trace(std::string("scan ") + szCmd + " started: " + std::to_string(m_ulPacketPoints) + " points per packet, " +
          std::to_string(m_fPointRate) + " points/s");
}

void CBoardEngine::EndScan(TimePoint now)
{
    (void)now;
    // Queued output is left alone, so points already emitted can still be sent.
    m_bScanning = false;
    m_ullScanStopCounter = ScanTimeCounter(BoardNow());
    Trace("scan stopped after " + std::to_string(m_ullPointsStreamed) + " points");
}

void CBoardEngine::StopScan(TimePoint now, SAnswer& a)
{
    // Whole packets that are due go first, with burst grouping ignored, so that what remains is
    // normally less than one packet.
    StreamDue(now, true);
    // A single-channel scan sends the points it converted since its last
    // packet; a multi-channel scan drops the scan the stop cut short.
    if (m_bScanning && m_bScanCmd == 0x87 && !m_set.faults.stream.bFlood) {
        const uint64_t ullDue = static_cast<uint64_t>(ElapsedPoints(now));
        if (ullDue > m_gen.Index()) {
            // With packets of 10, 47 points elapsed and 40 generated, 7 are held and go out as a
            // short packet. With one point per packet the limit is 0 and nothing is held.
            const uint64_t ullHeld = std::min<uint64_t>(ullDue - m_gen.Index(), m_ulPacketPoints - 1);
            if (ullHeld) EmitPacket(static_cast<uint32_t>(ullHeld), now);
        }
    }
    if (!m_bScanning) return;   // the connection was closed by a fault
    if (!m_set.faults.stream.bNoStopToken) a.v.push_back(0x8A);
    EndScan(now);
}

double CBoardEngine::EffectiveRate() const
{
    // Zero stands for no paced stream: no points come due and NextWake sets no time for them.
    const double f = m_fPointRate * m_set.faults.stream.fRateFactor;
    return f > 0.0 && std::isfinite(f) ? f : 0.0;
}

double CBoardEngine::ElapsedPoints(TimePoint now) const
{
    // Counting from the scan start, not from the last call, keeps late or uneven calls from adding
    // up to drift. Callers cut the fraction.
    return std::chrono::duration<double>(now - m_tScanStart).count() * EffectiveRate();
}

void CBoardEngine::EmitPacket(uint32_t ulPoints, TimePoint now)
{
    const SStreamFaults& sf = m_set.faults.stream;
    const std::size_t nPositions = m_vPositions.size();
    // Tested before the packet is added, so the queue can pass the limit by up to one packet.
    if (m_out.Bytes() >= BOARD_BUFFER_BYTES) {
        // The connection does not take the stream: the sample buffer
        // overflows, the points are lost and the next one sent says so.
        for (uint32_t i = 0; i < ulPoints; ++i) m_gen.SkipPoint(m_vPositions[m_gen.Index() % nPositions]);
        // One log record covers a whole run of lost packets; the next packet that fits ends the
        // run.
        if (!m_bInOverflow) {
            m_bInOverflow = true;
            OwnLog(LOG_BUFFER_OVERFLOW, 0, "Sample buffer overflow");
            Trace("sample buffer overflow: points lost");
        }
        m_bOverflowPending = true;
        return;
    }
    m_bInOverflow = false;
    uint32_t n = ulPoints;
    bool bClose = false;
    if (sf.ullCloseAfterPoints != 0 && m_ullPointsStreamed + n >= sf.ullCloseAfterPoints) {
        // Closing after 25 points with packets of 10 cuts the third packet to 5. Lost points do
        // not count towards the 25.
        n = static_cast<uint32_t>(sf.ullCloseAfterPoints - m_ullPointsStreamed);
        bClose = true;
    }
    const double fRate = EffectiveRate();
    m_vPacket.resize(std::size_t(n) * POINT_BYTES);
    for (uint32_t i = 0; i < n; ++i) {
        // The index includes lost points, so after an overflow the positions and times go on as if
        // they had been sent.
        const uint64_t k = m_gen.Index();
        // A point is timed at the end of its period: at 20 points per second the first is at 0.05
        // s, however late this call comes. Without a rate, as flood mode allows, real time is
        // used.
        const double tSec = fRate > 0.0 ? static_cast<double>(k + 1) / fRate
                                        : std::chrono::duration<double>(now - m_tScanStart).count();
        const uint8_t bDigIn = DigInAt(m_set.bDigInInitial, m_set.vDigIn, tSec, m_set.fDigInRepeatSec);
        m_gen.MakePoint(m_set.signals, m_vPositions[k % nPositions], tSec, bDigIn, m_set.bRange, sf,
                        m_bOverflowPending, m_vPacket.data() + std::size_t(i) * POINT_BYTES);
        // Only the first point after a loss carries the mark.
        m_bOverflowPending = false;
    }
    m_ullPointsStreamed += n;
    // A split at or beyond the packet's end would leave no second part, so the packet then goes
    // out whole.
    if (sf.ulSplitAtByte > 0 && sf.ulSplitAtByte < m_vPacket.size()) {
        m_out.Append(m_vPacket.data(), sf.ulSplitAtByte);
        m_out.Append(m_vPacket.data() + sf.ulSplitAtByte, m_vPacket.size() - sf.ulSplitAtByte,
                     now + std::chrono::milliseconds(sf.ulSplitPauseMs));
    } else {
        m_out.Append(m_vPacket.data(), m_vPacket.size());
    }
    if (bClose) {
        Trace(sf.bResetNotClose ? "fault: reset after points" : "fault: close after points");
        m_out.AfterLast(sf.bResetNotClose ? EAfter::RESET : EAfter::CLOSE);
        // This clears m_bScanning, which is why the loops in StreamDue and StopScan test it again
        // after emitting.
        EndScan(now);
    }
}

void CBoardEngine::StreamDue(TimePoint now, bool bIgnoreBurst)
{
    if (!m_bScanning) return;
    const SStreamFaults& sf = m_set.faults.stream;
    uint32_t n = 0;
    if (sf.bFlood) {
        // Flood mode ignores the clock and refills up to the low mark, with the packet count
        // bounding the work.
        while (m_bScanning && m_out.Bytes() < FLOOD_LOW_BYTES && n++ < MAX_PACKETS_PER_TICK)
            EmitPacket(m_ulPacketPoints, now);
        return;
    }
    // Only whole packets count: 47 points in packets of 10 make 4, and bursts of 3 reduce that to
    // 3.
    uint64_t ullDue = static_cast<uint64_t>(ElapsedPoints(now)) / m_ulPacketPoints;
    if (!bIgnoreBurst && sf.ulBurstPackets > 1) ullDue = ullDue / sf.ulBurstPackets * sf.ulBurstPackets;
    // Packets beyond the limit per call are not lost; they stay due for the next call.
    while (m_bScanning && m_gen.Index() / m_ulPacketPoints < ullDue && n++ < MAX_PACKETS_PER_TICK)
        EmitPacket(m_ulPacketPoints, now);
}

void CBoardEngine::OnTime(TimePoint now)
{
    if (!m_vIn.empty() && now - m_tLastIn >= std::chrono::milliseconds(CMD_TIMEOUT_MS)) {
        // The rest of a frame never came: the board gives up on it.
        OwnLog(LOG_CMD_TIMEOUT, static_cast<uint16_t>(m_vIn[0] << 8 | (m_vIn.size() & 0xFF)), "Command timeout");
        TraceBytes("rx incomplete frame dropped:", m_vIn.data(), m_vIn.size());
        // Bytes that come later then start a new frame instead of completing the abandoned one.
        m_vIn.clear();
    }
    // The timeout above works on a silent board too. Held-back points stay due and follow once the
    // silence ends, because elapsed time runs on.
    if (m_bConnected && !m_set.faults.bSilent) StreamDue(now, false);
}

TimePoint CBoardEngine::NextWake(TimePoint now) const
{
    TimePoint t = TimePoint::max();
    if (!m_vIn.empty()) t = std::min(t, m_tLastIn + std::chrono::milliseconds(CMD_TIMEOUT_MS));
    if (!m_bScanning || !m_bConnected || m_set.faults.bSilent) return t;
    const SStreamFaults& sf = m_set.faults.stream;
    // With the queue full enough there is no time to name; the caller must ask again once output
    // has drained.
    if (sf.bFlood) return m_out.Bytes() < FLOOD_LOW_BYTES ? now : t;
    const double fRate = EffectiveRate();
    if (fRate <= 0.0) return t;
    const uint64_t ullGroup = sf.ulBurstPackets > 1 ? sf.ulBurstPackets : 1;
    // With packets of 10, bursts of 3 and 40 points generated, the next burst is complete at 6
    // packets. At 20 points per second that is 3 s after the start.
    const uint64_t ullNextPackets = (m_gen.Index() / m_ulPacketPoints / ullGroup + 1) * ullGroup;
    const double fSec = static_cast<double>(ullNextPackets * m_ulPacketPoints) / fRate;
    const auto d = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(fSec));
    // A microsecond late, so that the packet is surely due on waking.
    return std::min(t, m_tScanStart + d + std::chrono::microseconds(1));
}

}  // namespace sim
