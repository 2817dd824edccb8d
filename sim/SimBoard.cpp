// The public face of a simulated board: settings and queries under the
// board's lock, waits on its condition variable.
#include "SimBoard.h"

#include "BoardSocket.h"

#include <algorithm>

namespace sim {

namespace {

using Lock = std::unique_lock<std::mutex>;

std::chrono::milliseconds Ms(int n)
{
    return std::chrono::milliseconds(n < 0 ? 0 : n);
}

}  // namespace

CSimBoard::CSimBoard() : m_pImpl(std::make_shared<CImpl>())
{
    m_pImpl->m_wpSelf = m_pImpl;
}

CSimBoard::~CSimBoard()
{
    m_pImpl->Stop();
}

bool CSimBoard::Start(const std::string& strAddress, uint16_t usPort)
{
    return m_pImpl->Start(strAddress, usPort);
}

void CSimBoard::Stop()
{
    m_pImpl->Stop();
}

#define SIM_LOCK Lock lock(m_pImpl->m_mtx)
#define SIM_ENGINE m_pImpl->m_engine
#define SIM_SET m_pImpl->m_engine.Settings()

bool CSimBoard::Running() const { SIM_LOCK; return m_pImpl->m_bRunning; }
uint16_t CSimBoard::Port() const { SIM_LOCK; return m_pImpl->m_usPort; }
std::string CSimBoard::Address() const { SIM_LOCK; return m_pImpl->m_strAddress; }
std::string CSimBoard::StartError() const { SIM_LOCK; return m_pImpl->m_strStartError; }
int CSimBoard::StartErrno() const { SIM_LOCK; return m_pImpl->m_nStartErrno; }

void CSimBoard::SetFirmwareDate(const std::string& strDate) { SIM_LOCK; SIM_SET.strFirmwareDate = strDate; }
void CSimBoard::SetClockOffset(int64_t llSeconds)
{
    // About 35000 years either way keeps every clock sum in range.
    constexpr int64_t LIMIT = int64_t(1) << 40;
    SIM_LOCK;
    SIM_SET.llClockOffset = std::clamp(llSeconds, -LIMIT, LIMIT);
}
int64_t CSimBoard::ClockOffset() const { SIM_LOCK; return SIM_SET.llClockOffset; }
void CSimBoard::SetMac(const std::array<uint8_t, 6>& mac) { SIM_LOCK; SIM_SET.optMac = mac; }
void CSimBoard::SetNetSettings(const SNetSettings& net) { SIM_LOCK; SIM_SET.net = net; }
SNetSettings CSimBoard::NetSettings() const { SIM_LOCK; return SIM_SET.net; }
void CSimBoard::SetInputRange(uint8_t bCode) { SIM_LOCK; SIM_SET.bRange = bCode; }
uint8_t CSimBoard::InputRange() const { SIM_LOCK; return SIM_SET.bRange; }
void CSimBoard::SetBoardCfg(const std::array<uint8_t, 3>& cfg) { SIM_LOCK; SIM_SET.cfg = cfg; }
std::array<uint8_t, 3> CSimBoard::BoardCfg() const { SIM_LOCK; return SIM_SET.cfg; }
void CSimBoard::SetCorruptedLogMemory(bool bOn) { SIM_LOCK; SIM_SET.bCorruptedLog = bOn; }

void CSimBoard::SetSelfTestText(const std::string& strText)
{
    SIM_LOCK;
    SIM_SET.bTextOverride = true;
    SIM_SET.strText = strText;
}

void CSimBoard::ClearSelfTestText()
{
    SIM_LOCK;
    SIM_SET.bTextOverride = false;
    SIM_SET.strText.clear();
}

void CSimBoard::SetSelfTestLength(int32_t lAnnounced) { SIM_LOCK; SIM_SET.lAnnouncedLength = lAnnounced; }
void CSimBoard::SetPinTestFails(bool bFails) { SIM_LOCK; SIM_SET.bPinFails = bFails; }

void CSimBoard::SetCalibrationCounts(uint32_t ulOffset, uint32_t ulFullScale)
{
    SIM_LOCK;
    SIM_SET.ulOffsetCount = ulOffset & 0xFFFFFF;
    SIM_SET.ulFullScaleCount = ulFullScale & 0xFFFFFF;
}

void CSimBoard::SetSignal(uint8_t bChannel, const SSignal& sig)
{
    SIM_LOCK;
    SIM_SET.signals.aChannel[bChannel & 7] = sig;
}

void CSimBoard::SetSubSignal(uint8_t bInput, uint8_t bSub, const SSignal& sig)
{
    if (bInput > 1 || bSub > 15) return;
    SIM_LOCK;
    SIM_SET.signals.aSub[bInput][bSub] = sig;
    SIM_SET.signals.aSubSet[bInput][bSub] = true;
}

void CSimBoard::SetNoiseSeed(uint64_t ullSeed) { SIM_LOCK; SIM_SET.ullSeed = ullSeed; }

void CSimBoard::SetDigitalInputs(uint8_t bValue)
{
    SIM_LOCK;
    SIM_SET.bDigInInitial = bValue;
    SIM_SET.vDigIn.clear();
    SIM_SET.fDigInRepeatSec = 0.0;
}

void CSimBoard::SetDigitalInputSchedule(uint8_t bInitial, const std::vector<SDigInChange>& vChanges,
                                        double fRepeatSec)
{
    SIM_LOCK;
    SIM_SET.bDigInInitial = bInitial;
    SIM_SET.vDigIn = vChanges;
    SIM_SET.fDigInRepeatSec = fRepeatSec;
    if (!SIM_ENGINE.Scanning()) SIM_ENGINE.DigInScheduleChanged(Clock::now());
}

double CSimBoard::Rate() const { SIM_LOCK; return SIM_ENGINE.Rate(); }
uint8_t CSimBoard::Channel() const { SIM_LOCK; return SIM_ENGINE.Channel(); }
uint8_t CSimBoard::DigitalOutputs() const { SIM_LOCK; return SIM_ENGINE.DigOut(); }
bool CSimBoard::Connected() const { SIM_LOCK; return SIM_ENGINE.Connected(); }
bool CSimBoard::Scanning() const { SIM_LOCK; return SIM_ENGINE.Scanning(); }
uint64_t CSimBoard::PointsStreamed() const { SIM_LOCK; return SIM_ENGINE.PointsStreamed(); }
uint32_t CSimBoard::ScansStarted() const { SIM_LOCK; return SIM_ENGINE.ScansStarted(); }
uint32_t CSimBoard::ConnectionsAccepted() const { SIM_LOCK; return m_pImpl->m_ulAccepted; }
uint32_t CSimBoard::ConnectionsRejected() const { SIM_LOCK; return m_pImpl->m_ulRejected; }

bool CSimBoard::AddLogRecord(const SLogRecord& rec) { SIM_LOCK; return SIM_ENGINE.Log().Add(rec); }
void CSimBoard::ClearLog() { SIM_LOCK; SIM_ENGINE.Log().Clear(); }
void CSimBoard::SetLogEnabled(bool bOn) { SIM_LOCK; SIM_SET.bLogEnabled = bOn; }
bool CSimBoard::LogEnabled() const { SIM_LOCK; return SIM_SET.bLogEnabled; }
std::vector<SLogRecord> CSimBoard::LogRecords() const { SIM_LOCK; return SIM_ENGINE.Log().Records(); }

void CSimBoard::SetFaults(const SFaults& faults)
{
    { SIM_LOCK; SIM_SET.faults = faults; }
    m_pImpl->Changed();
}

SFaults CSimBoard::Faults() const { SIM_LOCK; return SIM_SET.faults; }

void CSimBoard::UpdateFaults(const std::function<void(SFaults&)>& fn)
{
    { SIM_LOCK; fn(SIM_SET.faults); }
    m_pImpl->Changed();
}

void CSimBoard::AddAnswerFault(const SAnswerFault& fault) { SIM_LOCK; SIM_SET.faults.vAnswer.push_back(fault); }

void CSimBoard::SetStreamFaults(const SStreamFaults& faults)
{
    { SIM_LOCK; SIM_SET.faults.stream = faults; }
    m_pImpl->Changed();
}

void CSimBoard::SetLogFaults(const SLogFaults& faults) { SIM_LOCK; SIM_SET.faults.log = faults; }

void CSimBoard::SetSilent(bool bOn)
{
    { SIM_LOCK; SIM_SET.faults.bSilent = bOn; }
    m_pImpl->Changed();
}

void CSimBoard::ClearFaults()
{
    { SIM_LOCK; SIM_SET.faults = SFaults{}; }
    m_pImpl->Changed();
}

void CSimBoard::SetUnreachable(bool bOn) { m_pImpl->SetUnreachable(bOn); }
void CSimBoard::DropConnection(bool bReset) { m_pImpl->RequestDrop(bReset); }

void CSimBoard::InjectBytes(const std::vector<uint8_t>& vBytes)
{
    { SIM_LOCK; if (SIM_ENGINE.Connected()) SIM_ENGINE.Out().Append(vBytes); }
    m_pImpl->Changed();
}

bool CSimBoard::WaitForOutputSent(int nTimeoutMs) const
{
    // The network thread signals after each pass, when it has sent what it could.
    SIM_LOCK;
    return m_pImpl->m_cv.wait_for(lock, Ms(nTimeoutMs), [&] { return SIM_ENGINE.Out().Empty(); });
}

std::vector<SReceivedFrame> CSimBoard::Received() const { SIM_LOCK; return SIM_ENGINE.Received(); }
void CSimBoard::ClearReceived() { SIM_LOCK; SIM_ENGINE.Received().clear(); }

bool CSimBoard::WaitForFrames(std::size_t nCount, int nTimeoutMs) const
{
    SIM_LOCK;
    return m_pImpl->m_cv.wait_for(lock, Ms(nTimeoutMs), [&] { return SIM_ENGINE.Received().size() >= nCount; });
}

bool CSimBoard::WaitForCommand(uint8_t bCmd, int nTimeoutMs) const
{
    SIM_LOCK;
    return m_pImpl->m_cv.wait_for(lock, Ms(nTimeoutMs), [&] {
        const auto& v = SIM_ENGINE.Received();
        return std::any_of(v.begin(), v.end(), [&](const SReceivedFrame& f) { return f.vBytes[0] == bCmd; });
    });
}

bool CSimBoard::WaitForConnection(int nTimeoutMs) const
{
    SIM_LOCK;
    return m_pImpl->m_cv.wait_for(lock, Ms(nTimeoutMs), [&] { return SIM_ENGINE.Connected(); });
}

bool CSimBoard::WaitForDisconnect(int nTimeoutMs) const
{
    SIM_LOCK;
    return m_pImpl->m_cv.wait_for(lock, Ms(nTimeoutMs), [&] { return !SIM_ENGINE.Connected(); });
}

bool CSimBoard::WaitForPoints(uint64_t ullCount, int nTimeoutMs) const
{
    SIM_LOCK;
    return m_pImpl->m_cv.wait_for(lock, Ms(nTimeoutMs), [&] { return SIM_ENGINE.PointsStreamed() >= ullCount; });
}

bool CSimBoard::WaitForScanning(bool bScanning, int nTimeoutMs) const
{
    SIM_LOCK;
    return m_pImpl->m_cv.wait_for(lock, Ms(nTimeoutMs), [&] { return SIM_ENGINE.Scanning() == bScanning; });
}

void CSimBoard::SetTraceSink(std::function<void(const std::string&)> fn)
{
    SIM_LOCK;
    SIM_ENGINE.SetTracing(static_cast<bool>(fn));
    m_pImpl->m_fnTrace = std::move(fn);
}

}  // namespace sim
