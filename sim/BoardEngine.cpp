#include "BoardEngine.h"

#include "AnswerFaults.h"
#include "BoardClock.h"
#include "BoardReplies.h"
#include "FrameParser.h"
#include "SelfTestText.h"
#include "driver/link/Frame.h"

#include <cstdio>

namespace sim {

namespace {

// Commands the board answers with an echo or a transfer when idle. Codes it
// does not know are answered too (status INVALID_COMMAND).
bool Answered(uint8_t bCmd)
{
    switch (bCmd) {
    case 0x00:
    case 0x8A:
    case 0x8D:
    case 0x8F:
    case 0x91:
    case 0x93:
    case 0x95:
    case 0x96:
    case 0x97: return false;
    default: return true;
    }
}

}  // namespace

CBoardEngine::CBoardEngine() : m_tBoot(Clock::now())
{
    m_rate = BoardRate(100.0, false);
    m_tDigInBase = m_tBoot;
}

void CBoardEngine::Trace(const std::string& str)
{
    if (m_bTracing && m_vTrace.size() < 10000) m_vTrace.push_back(str);
}

void CBoardEngine::TraceBytes(const char* pszWhat, const uint8_t* p, std::size_t n)
{
    if (!m_bTracing) return;
    std::string s = pszWhat;
    char sz[8];
    for (std::size_t i = 0; i < n && i < 24; ++i) {
        std::snprintf(sz, sizeof sz, " %02X", p[i]);
        s += sz;
    }
    if (n > 24) s += " ... (" + std::to_string(n) + " bytes)";
    Trace(s);
}

SNaiveTime CBoardEngine::BoardNow() const
{
    SNaiveTime t = LocalNaiveNow();
    t.llSec += m_set.llClockOffset;
    return t;
}

void CBoardEngine::OwnLog(uint8_t bCode, uint16_t usData, const std::string& strText)
{
    if (!m_set.bLogEnabled) return;
    const time_t t = static_cast<time_t>(BoardNow().llSec);
    tm f{};
    gmtime_r(&t, &f);
    SLogRecord r;
    r.bMonth = static_cast<uint8_t>(f.tm_mon + 1);
    r.bDay = static_cast<uint8_t>(f.tm_mday);
    r.bHour = static_cast<uint8_t>(f.tm_hour);
    r.bMinute = static_cast<uint8_t>(f.tm_min);
    r.bSecond = static_cast<uint8_t>(f.tm_sec);
    r.usData = usData;
    r.bCode = bCode;
    r.strText = strText;
    m_log.Add(r);   // a full memory keeps its older records
}

uint8_t CBoardEngine::DigInNow(TimePoint now) const
{
    const double fSec = std::chrono::duration<double>(now - m_tDigInBase).count();
    return DigInAt(m_set.bDigInInitial, m_set.vDigIn, fSec, m_set.fDigInRepeatSec);
}

void CBoardEngine::OnConnect(TimePoint now)
{
    m_bConnected = true;
    m_vIn.clear();
    m_out.Clear();
    Trace("connection accepted");
    (void)now;
}

void CBoardEngine::OnDisconnect(TimePoint now)
{
    if (!m_bConnected) return;
    m_bConnected = false;
    m_vIn.clear();
    m_out.Clear();
    if (m_bScanning) {
        // The board ends a scan whose connection went away.
        EndScan(now);
        OwnLog(LOG_SOCKET_DISCONNECT, 0, "Connection lost during scan");
    }
    Trace("connection closed");
}

void CBoardEngine::Record(const uint8_t* p, std::size_t n, bool bOk, TimePoint now)
{
    if (m_vReceived.size() >= MAX_RECORDED_FRAMES) return;
    SReceivedFrame f;
    f.tWhen = now;
    f.vBytes.assign(p, p + n);
    f.bChecksumOk = bOk;
    m_vReceived.push_back(std::move(f));
}

void CBoardEngine::OnBytes(const uint8_t* p, std::size_t n, TimePoint now)
{
    m_vIn.insert(m_vIn.end(), p, p + n);
    m_tLastIn = now;
    std::size_t nPos = 0;
    while (m_bConnected && nPos < m_vIn.size()) {
        const SFrameParse r = ParseCommandFrame(m_vIn.data() + nPos, m_vIn.size() - nPos);
        if (r.eResult == EFrameParse::NEED_MORE) break;
        const uint8_t* pFrame = m_vIn.data() + nPos;
        if (r.eResult == EFrameParse::FRAME) {
            Record(pFrame, r.nBytes, true, now);
            TraceBytes("rx", pFrame, r.nBytes);
            OnFrame(pFrame, r.nBytes, now);
        } else {
            // A frame the board cannot trust is not answered; the board
            // notes it in its log (command and length in the data word).
            Record(pFrame, r.nBytes, false, now);
            TraceBytes(r.eResult == EFrameParse::BAD_LENGTH ? "rx bad length, ignored:" : "rx bad checksum, ignored:",
                       pFrame, r.nBytes);
            if (!m_set.faults.bSilent)
                OwnLog(LOG_CMD_CHKSUM, static_cast<uint16_t>(pFrame[0] << 8 | pFrame[1]),
                       r.eResult == EFrameParse::BAD_LENGTH ? "Command length below 3" : "Command checksum error");
        }
        nPos += r.nBytes;
    }
    if (!m_bConnected) {
        m_vIn.clear();
        return;
    }
    m_vIn.erase(m_vIn.begin(), m_vIn.begin() + static_cast<std::ptrdiff_t>(nPos));
}

void CBoardEngine::OnFrame(const uint8_t* p, std::size_t n, TimePoint now)
{
    if (m_set.faults.bSilent) return;
    const uint8_t bCmd = p[0];
    const uint8_t* pData = p + 2;
    const std::size_t nData = n - 3;
    const bool bAnswerable = m_bScanning ? bCmd == 0x8A : Answered(bCmd);

    std::vector<SAnswerFault> vHit = TakeAnswerFaults(m_set.faults.vAnswer, bCmd, bAnswerable);
    const EAfter eAfter = ConnectionFault(vHit);
    if (eAfter != EAfter::NONE) {
        Trace(eAfter == EAfter::RESET ? "fault: reset on command" : "fault: close on command");
        m_out.AfterLast(eAfter);
        return;
    }

    SAnswer a;
    const uint8_t bRefusal = bAnswerable && !m_bScanning ? RefusingStatus(vHit) : 0;
    if (bRefusal != 0) {
        // The board refuses the command with this status and sends nothing more.
        AppendEcho(a.v, bCmd, bRefusal);
        a.nEcho = 3;
    } else if (!m_bScanning) {
        Execute(bCmd, pData, nData, a, now);
    } else if (bCmd == 0x8A) {
        StopScan(now, a);
    } else {
        ExecuteWhileScanning(bCmd, pData, nData, now);
    }
    const uint32_t ulDelayMs = ShapeAnswer(vHit, bCmd, a);

    if (a.v.empty()) return;
    const TimePoint tSend = ulDelayMs ? now + std::chrono::milliseconds(ulDelayMs) : TimePoint{};
    TraceBytes(ulDelayMs ? "tx (delayed)" : "tx", a.v.data(), a.v.size());
    m_out.Append(a.v, tSend);
}

bool CBoardEngine::Execute(uint8_t bCmd, const uint8_t* pData, std::size_t nData, SAnswer& a, TimePoint now)
{
    auto Echo = [&](uint8_t bStatus) {
        AppendEcho(a.v, bCmd, bStatus);
        a.nEcho = 3;
    };
    auto BadLength = [&]() {
        OwnLog(LOG_RUN_TIME_ERROR, static_cast<uint16_t>(bCmd << 8 | (nData & 0xFF)), "Command data length wrong");
    };
    const double fSinceBoot = std::chrono::duration<double>(now - m_tBoot).count();

    switch (bCmd) {
    case 0x00: return true;   // link probe
    case 0x81: {
        if (nData != 0) return Echo(STATUS_INVALID_COMMAND), false;
        const SSource src{m_bChannel, -1};
        const uint32_t ulCount = SignalCount(m_set.signals.For(src), fSinceBoot, m_aPollIndex[m_bChannel]++,
                                             m_set.bRange, m_pollNoise);
        Echo(0);
        AppendConversion(a.v, ulCount, DigInNow(now));
        return true;
    }
    case 0x82:
    case 0x83:
        if (nData != 0) return Echo(STATUS_INVALID_COMMAND), false;
        Echo(0);
        AppendCalibration(a.v, bCmd == 0x82 ? m_set.ulOffsetCount : m_set.ulFullScaleCount);
        return true;
    case 0x8C: {
        double fRate = 0.0;
        if (nData != 6) return Echo(STATUS_INVALID_COMMAND), false;
        if (!ParseRateText(pData, nData, fRate)) return Echo(STATUS_SET_RATE_FAILURE), false;
        m_rate = BoardRate(fRate, !FirmwareAtLeast(m_set.strFirmwareDate, 11, 14, 2005));
        Echo(0);
        AppendRateReply(a.v, m_rate, m_set.bRange, m_set.cfg, pData);
        return true;
    }
    case 0x8D:
        if (nData != 1) return BadLength(), false;
        if (pData[0] > 7) return OwnLog(LOG_RUN_TIME_ERROR, pData[0], "Invalid channel"), false;
        m_bChannel = pData[0];
        return true;
    case 0x8F:
        if (nData != 1) return BadLength(), false;
        m_bDigOut = pData[0];
        return true;
    case 0x91:
        if (nData != 17) return BadLength(), false;
        m_set.net.ulIp = frame::Be32(pData);
        m_set.net.ulMask = frame::Be32(pData + 4);
        m_set.net.ulGateway = frame::Be32(pData + 8);
        m_set.net.bDhcpTimeout = pData[12];
        m_set.bRange = pData[13];
        m_set.cfg = {pData[14], pData[15], pData[16]};
        return true;
    case 0x92:
    case 0xA5: {
        if (nData != 0) return Echo(STATUS_INVALID_COMMAND), false;
        // The second report came with the firmware of 05-02-2007.
        if (bCmd == 0xA5 && !FirmwareAtLeast(m_set.strFirmwareDate, 5, 2, 2007))
            return Echo(STATUS_INVALID_COMMAND), false;
        std::string strText = m_set.strText;
        if (!m_set.bTextOverride) {
            SSelfTestInfo info;
            info.strFirmwareDate = m_set.strFirmwareDate;
            info.llBoardNaive = BoardNow().llSec;
            info.mac = m_set.optMac ? *m_set.optMac : MacForAddress(m_ulListenIp, m_usListenPort);
            info.net = m_set.net;
            if (info.net.ulIp == 0) info.net.ulIp = m_ulListenIp;
            info.bRange = m_set.bRange;
            info.bCorruptedLog = m_set.bCorruptedLog;
            info.bSecondReport = bCmd == 0xA5;
            info.nLogBytesUsed = m_log.BytesUsed();
            info.ulScansStarted = m_ulScansStarted;
            strText = BuildSelfTestText(info);
        }
        Echo(0);
        a.nHeaderSum = static_cast<int>(a.v.size()) + 2;
        const std::vector<uint8_t> v = BuildSelfTestReply(strText, m_set.lAnnouncedLength);
        a.v.insert(a.v.end(), v.begin(), v.end());
        return true;
    }
    case 0x93: {
        int64_t llNaive = 0;
        if (nData != 6) return BadLength(), false;
        if (!NaiveFromClockData(pData, llNaive)) return OwnLog(LOG_RUN_TIME_ERROR, 0, "Invalid clock data"), false;
        m_set.llClockOffset = llNaive - LocalNaiveNow().llSec;
        return true;
    }
    case 0x94: {
        a.nHeaderSum = 6;
        a.v = BuildLogTransfer(m_log.Records(), m_set.faults.log);
        return true;
    }
    case 0x95: m_log.Clear(); return true;
    case 0x96: m_set.bLogEnabled = true; return true;
    case 0x97: m_set.bLogEnabled = false; return true;
    case 0xA4:
        // Scan times came with the firmware of 08-01-2006; before 05-02-2007
        // the start time was taken two conversions late.
        if (nData != 0 || !FirmwareAtLeast(m_set.strFirmwareDate, 8, 1, 2006))
            return Echo(STATUS_INVALID_COMMAND), false;
        Echo(0);
        {
            uint64_t ullStart = m_ullScanStartCounter;
            if (ullStart != 0 && !FirmwareAtLeast(m_set.strFirmwareDate, 5, 2, 2007))
                ullStart += static_cast<uint64_t>(2.0 / m_rate.fRate * 32768.0);
            AppendScanTimes(a.v, ullStart, m_ullScanStopCounter);
        }
        return true;
    case 0xA6:
        if (nData != 0) return Echo(STATUS_INVALID_COMMAND), false;
        Echo(m_set.bPinFails ? STATUS_PIN_FAULT : 0);
        return true;
    case 0x87:
    case 0x88:
    case 0x89:
    case 0xA2:
    case 0xA3: StartScan(bCmd, pData, nData, a, now); return true;
    case 0x8A: return true;   // nothing to stop
    default:
        OwnLog(LOG_RUN_TIME_ERROR, bCmd, "Unknown command");
        Echo(STATUS_INVALID_COMMAND);
        return false;
    }
}

void CBoardEngine::ExecuteWhileScanning(uint8_t bCmd, const uint8_t* pData, std::size_t nData, TimePoint now)
{
    // During a scan the stream owns the connection: only commands without an
    // answer are taken (and the stop); the others are ignored and logged.
    switch (bCmd) {
    case 0x8D:
        if (nData == 1 && pData[0] <= 7) {
            m_bChannel = pData[0];
            if (m_bScanCmd == 0x87) m_vPositions[0].bInput = pData[0];
        }
        return;
    case 0x00:
    case 0x8F:
    case 0x93:
    case 0x95:
    case 0x96:
    case 0x97: {
        SAnswer aNone;
        Execute(bCmd, pData, nData, aNone, now);
        return;
    }
    default: OwnLog(LOG_DBG_INFO, bCmd, "Command ignored during scan"); return;
    }
}

}  // namespace sim
