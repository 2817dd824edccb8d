#include "ScanRun.h"

#include "Board.h"
#include "Output.h"
#include "Probe.h"
#include "ScanMath.h"
#include "StatusLines.h"
#include "StopSignals.h"
#include "publish/BoardMeta.h"
#include "publish/Publisher.h"

#include "ravix/message_loop.h"
#include "ravix/ravix.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <poll.h>
#include <unistd.h>

namespace cli {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds RECONNECT_PROBE_TIME{3000};
constexpr milliseconds LINK_CHECK_EVERY{1000};
constexpr milliseconds QUIET_LINK_CHECK_EVERY{250};   // once a board is quieter than its pace
constexpr milliseconds READ_EVERY{10};
constexpr milliseconds CALLBACK_IDLE_WAIT{50};
constexpr uint32_t MAX_EXT_SCANS_PER_READ = 64;
constexpr uint8_t RISING_EDGE = 255;

enum class EState { Probing, Scanning, Stopping, Waiting, Done, Failed };

struct SRun {
    std::unique_ptr<CBoard> pBoard;
    std::size_t nIndex = 0;   // in the order the boards were named
    COutput* pOut = nullptr;
    EState eState = EState::Probing;
    CProbe probe;
    bool bResuming = false;    // the probe and start are a resumption
    bool bStarted = false;     // a scan ran at least once
    bool bData = false;        // the running scan delivered something
    bool bStopWanted = false;
    bool bGapNext = false;
    uint64_t ullScans = 0;
    double fScanRate = 0.0;
    Micros tPrevRow{0};
    Clock::time_point tFirstStart{}, tStarted{}, tLastData{}, tLastLinkCheck{}, tRetryAt{}, tEnded{};
    std::optional<Clock::time_point> optStopAsked;   // the end of its scanning time
    WallTime wLost{};
    Clock::time_point tLost{};
    milliseconds msPause{0};
    int nResumes = 0;
    double fSecondsLost = 0.0;
    std::string strBoardTimes;
    std::string strEnd;   // how the board's part ended when not plainly
    bool bChkSum = false, bOverflow = false, bAdFault = false;
    // For the status line's rate.
    uint64_t ullScansAtMark = 0;
    Clock::time_point tMark{};
    double fShownRate = 0.0;
};

bool Ended(const SRun& r) { return r.eState == EState::Done || r.eState == EState::Failed; }

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

Micros WallMicros(WallTime t) { return std::chrono::duration_cast<Micros>(t.time_since_epoch()); }

class CScanRun {
public:
    CScanRun(const SScanOptions& opt, const SScanLayout& layout)
        : m_Opt(opt), m_Layout(layout),
          // Rows on the same terminal would be torn by the redrawn lines.
          m_Status(isatty(STDERR_FILENO) == 1 &&
                   !(opt.strOutput.empty() && !opt.optPublish && isatty(STDOUT_FILENO) == 1)),
          m_vExValues(std::size_t(MAX_EXT_SCANS_PER_READ) * MAX_DATA_POINTS),
          m_vExDigIn(std::size_t(MAX_EXT_SCANS_PER_READ) * MAX_DATA_POINTS)
    {
    }

    int Run();
    void OnCallback();
    void OnIdle();

private:
    bool OpenOutputs();
    bool RegisterBoards();
    void Step(SRun& r, Clock::time_point now);
    void Begin(SRun& r, Clock::time_point now);
    bool StartScan(SRun& r, std::string& strError);
    void ReadPolled(SRun& r);
    void Deliver(SRun& r);
    void DeliverExtended(SRun& r, uint32_t ulScans);
    void WriteRow(SRun& r, Micros tWhen, const double* pVolts, uint8_t bDigIn);
    void TakeFlags(SRun& r);
    void RequestStop(SRun& r, Clock::time_point now);
    void FinishStop(SRun& r, int nResult, Clock::time_point now);
    void CheckLink(SRun& r, Clock::time_point now);
    void Lost(SRun& r, const std::string& strWhy, Clock::time_point now);
    void RetryLater(SRun& r, Clock::time_point now);
    void Fail(SRun& r, const std::string& strWhy, Clock::time_point now);
    void End(SRun& r, Clock::time_point now);
    void ReadScanTimes(SRun& r);
    void HandleSignals(Clock::time_point now);
    void FlushOutputs(Clock::time_point now, bool bAll);
    void UpdateStatus(Clock::time_point now, bool bForce);
    void Wait();
    void Summary();
    void Say(const std::string& strBoard, const std::string& strLine);

    const SScanOptions& m_Opt;
    const SScanLayout& m_Layout;
    CStatusLines m_Status;
    std::vector<std::unique_ptr<COutput>> m_vOutputs;
    std::deque<SRun> m_vRuns;   // a deque: runs stay in place
    std::unique_ptr<CPublisher> m_pPub;
    std::vector<double> m_vExValues;
    std::vector<uint8_t> m_vExDigIn;
    std::vector<double> m_vRowVolts;
    bool m_bStopAll = false;
    bool m_bAborted = false;
    bool m_bOutputFailed = false;
    bool m_bInIdle = false;
    int m_nStatus = 0;
};

CScanRun* g_pRun = nullptr;

void OnDriverCallback()
{
    if (g_pRun) g_pRun->OnCallback();
}

void OnDriverIdle(void* pCtx) { static_cast<CScanRun*>(pCtx)->OnIdle(); }

void CScanRun::Say(const std::string& strBoard, const std::string& strLine)
{
    m_Status.Message("ravix: " + (strBoard.empty() ? "" : strBoard + ": ") + strLine);
}

bool CScanRun::OpenOutputs()
{
    const std::string strHeader = FormatHeader(m_Opt.eFormat, m_Layout.vColumns, m_Opt.bReconnect);
    std::map<std::string, COutput*> byName;
    if (m_Opt.strOutput.empty() && m_Opt.optPublish) return true;   // the broker is the output
    for (SRun& r : m_vRuns) {
        const std::string strName =
            m_Opt.strOutput.empty() ? std::string() : ExpandOutputName(m_Opt.strOutput, r.pBoard->Label());
        if (auto it = byName.find(strName); it != byName.end()) {
            r.pOut = it->second;
            continue;
        }
        auto p = std::make_unique<COutput>();
        if (strName.empty() ? !p->OpenStdout() : !p->OpenFile(strName)) {
            Say("", p->Error());
            return false;
        }
        p->Append(strHeader);
        r.pOut = p.get();
        byName[strName] = p.get();
        m_vOutputs.push_back(std::move(p));
    }
    return true;
}

bool CScanRun::RegisterBoards()
{
    for (SRun& r : m_vRuns) {
        std::string strError;
        if (!r.pBoard->Register(m_Opt.eMode, &OnDriverCallback, strError)) {
            Say(r.pBoard->Label(), strError);
            return false;
        }
    }
    return true;
}

int CScanRun::Run()
{
    for (const SBoardAddr& a : m_Opt.vBoards) {
        m_vRuns.emplace_back().pBoard = std::make_unique<CBoard>(a);
        m_vRuns.back().nIndex = m_vRuns.size() - 1;
    }
    if (!OpenOutputs() || !RegisterBoards()) return 1;
    if (m_Opt.optPublish) {
        std::vector<std::string> vLabels;
        for (const SRun& r : m_vRuns) vLabels.push_back(r.pBoard->Label());
        m_pPub = std::make_unique<CPublisher>(*m_Opt.optPublish, vLabels, m_Layout.vColumns.size(),
                                              m_Layout.bPointsPerScan);
        if (std::string strError; !m_pPub->Start(strError)) {
            Say("", strError);
            return 1;
        }
    }
    m_vRowVolts.resize(m_Layout.vColumns.size());
    g_pRun = this;
    ravix_set_idle_hook(&OnDriverIdle, this);

    Clock::time_point now = Clock::now();
    for (SRun& r : m_vRuns) {
        if (r.probe.Start(r.pBoard->Addr().strHost, r.pBoard->Addr().usPort, CONNECT_PROBE_TIME) == EProbe::Failed)
            Fail(r, r.probe.Error(), now);
    }
    for (;;) {
        now = Clock::now();
        HandleSignals(now);
        for (SRun& r : m_vRuns) Step(r, now);
        now = Clock::now();
        FlushOutputs(now, false);
        if (std::all_of(m_vRuns.begin(), m_vRuns.end(), Ended)) break;
        UpdateStatus(now, false);
        Wait();
        if (IsCallbackMode(m_Opt.eMode)) ravix_pump_messages();
    }
    ravix_set_idle_hook(nullptr, nullptr);
    g_pRun = nullptr;
    UpdateStatus(Clock::now(), true);
    m_Status.Finish();
    FlushOutputs(Clock::now(), true);
    if (m_pPub) m_pPub->Finish();
    for (auto& p : m_vOutputs) {
        if (!p->Close() && !p->BrokenPipe()) {
            Say("", p->Error());
            m_nStatus = 1;
        }
    }
    Summary();
    if (m_bOutputFailed) m_nStatus = 1;
    return StopSignalCount() > 0 ? 130 : m_nStatus;
}

void CScanRun::HandleSignals(Clock::time_point now)
{
    const int n = StopSignalCount();
    if (n == 0) return;
    DrainStopSignalFd();
    if (!m_bStopAll) {
        m_bStopAll = true;
        Say("", "stopping every board (once more to stop without waiting for the boards)");
        for (SRun& r : m_vRuns) RequestStop(r, now);
    }
    if (n >= 2 && !m_bAborted) {
        m_bAborted = true;
        for (SRun& r : m_vRuns) {
            if (Ended(r)) continue;
            ReadPolled(r);
            r.pBoard->Close();
            r.strEnd = "stopped without waiting for its stop token";
            End(r, now);
        }
    }
}

void CScanRun::Step(SRun& r, Clock::time_point now)
{
    switch (r.eState) {
    case EState::Probing: {
        const EProbe e = r.probe.Check(0);
        if (e == EProbe::Pending) return;
        if (e == EProbe::Failed) {
            if (r.bResuming)
                RetryLater(r, now);
            else
                Fail(r, r.probe.Error(), now);
            return;
        }
        Begin(r, now);
        return;
    }
    case EState::Scanning:
        if (!IsCallbackMode(m_Opt.eMode)) ReadPolled(r);
        if (r.eState != EState::Scanning) return;
        if (r.bStopWanted || (m_Opt.optDurationSec && Seconds(now - r.tFirstStart) >= *m_Opt.optDurationSec)) {
            RequestStop(r, now);
            return;
        }
        CheckLink(r, now);
        return;
    case EState::Stopping: {
        if (!IsCallbackMode(m_Opt.eMode)) ReadPolled(r);
        const int n = Pub_EndScan(r.pBoard->Obj());
        if (n == PENDING) {
            CheckLink(r, now);
            return;
        }
        FinishStop(r, n, now);
        return;
    }
    case EState::Waiting:
        if (now < r.tRetryAt) return;
        r.eState = EState::Probing;
        if (r.probe.Start(r.pBoard->Addr().strHost, r.pBoard->Addr().usPort, RECONNECT_PROBE_TIME) == EProbe::Failed)
            RetryLater(r, now);
        return;
    case EState::Done:
    case EState::Failed: return;
    }
}

void CScanRun::Begin(SRun& r, Clock::time_point now)
{
    std::string strError;
    const bool bOpen = r.pBoard->Open(strError);
    const std::string strFirmware = bOpen && m_pPub ? ReadFirmwareDate(*r.pBoard) : std::string();
    if (!bOpen || !StartScan(r, strError)) {
        r.pBoard->Close();
        if (r.bResuming)
            RetryLater(r, now);
        else
            Fail(r, strError, now);
        return;
    }
    now = Clock::now();
    r.eState = EState::Scanning;
    r.tStarted = now;
    r.tLastLinkCheck = now;
    r.bData = false;
    if (!r.bStarted) {
        r.bStarted = true;
        r.tFirstStart = now;
        r.tMark = now;
    }
    if (r.bResuming) {
        const double fLost = Seconds(now - r.tLost);
        r.fSecondsLost += fLost;
        ++r.nResumes;
        r.bGapNext = true;
        r.bResuming = false;
        r.msPause = milliseconds{0};
        Say(r.pBoard->Label(), "link lost at " + IsoLocalTime(r.wLost) + ", scan resumed at " +
                                   IsoLocalTime(std::chrono::system_clock::now()) + " (" + FormatFixed(fLost, 1) +
                                   " s lost)");
    }
    if (m_pPub) m_pPub->Started(r.nIndex, DescribeBoard(*r.pBoard, m_Opt, m_Layout, strFirmware));
}

bool CScanRun::StartScan(SRun& r, std::string& strError)
{
    SSCAN_OBJ* pObj = r.pBoard->Obj();
    double fRate = m_Opt.fRate;
    if (const int n = Pub_SetRate(pObj, &fRate); n != OK) {
        strError = CommandFailed("Pub_SetRate", n);
        return false;
    }
    const uint8_t bAvg = static_cast<uint8_t>(m_Opt.nAvg);
    Pub_ResetScanDataObj(pObj, m_Layout.bScanType, m_Layout.bChanOrCount, bAvg, fRate);
    const STrigger* pTrig = m_Opt.optTrigger ? &*m_Opt.optTrigger : nullptr;
    const uint8_t bEdge = pTrig && pTrig->bRising ? RISING_EDGE : 0;
    if (m_Opt.req.eKind != EScanKind::Extended) {
        const int n = pTrig ? Pub_TrigStartScan(pObj, m_Layout.bScanType, m_Layout.bChanOrCount, pTrig->bInput, bEdge)
                            : Pub_StartScan(pObj, m_Layout.bScanType, m_Layout.bChanOrCount);
        if (n != OK) {
            strError = CommandFailed(pTrig ? "Pub_TrigStartScan" : "Pub_StartScan", n);
            if (n == SOCKET_EVENT_FAIL)
                strError += " (the network event thread takes a limited number of scanning boards; "
                            "--mode Timer serves up to 64)";
            return false;
        }
    } else {
        const SExtSpec& e = m_Opt.req.ext;
        const uint8_t bCal = m_Opt.req.bCal ? 1 : 0, bMux = m_Opt.req.bMuxInverted ? 1 : 0;
        const int32_t lAd0End = e.nAd0Start >= 0 ? e.nAd0End : 0, lAd1End = e.nAd1Start >= 0 ? e.nAd1End : 0;
        const bool bOk = pTrig ? Pub_TrigExtendedScan(pObj, e.nAd0Start, lAd0End, e.nAd1Start, lAd1End, e.bAd6, e.bAd7,
                                                      bCal, bMux, pTrig->bInput, bEdge)
                               : Pub_ExtendedScan(pObj, e.nAd0Start, lAd0End, e.nAd1Start, lAd1End, e.bAd6, e.bAd7,
                                                  bCal, bMux);
        if (!bOk) {
            strError = CommandFailed(pTrig ? "Pub_TrigExtendedScan" : "Pub_ExtendedScan", Pub_GetLastError(pObj));
            return false;
        }
        // The board says how many points a scan holds; rows are laid out
        // by the table the tool asked for.
        if (pObj->bSelChanOrNumOfChan != m_Layout.bPointsPerScan) {
            strError = "the board announced " + std::to_string(pObj->bSelChanOrNumOfChan) +
                       " points per extended scan for a table of " + std::to_string(m_Layout.bPointsPerScan);
            int n;
            while ((n = Pub_EndScan(pObj)) == PENDING) usleep(10000);
            return false;
        }
    }
    r.fScanRate = pObj->fScanRate;
    return true;
}

void CScanRun::ReadPolled(SRun& r)
{
    SSCAN_OBJ* pObj = r.pBoard->Obj();
    if (!r.pBoard->Connected()) return;
    if (m_Opt.req.eKind == EScanKind::Extended) {
        for (int k = 0; k < 64; ++k) {
            uint32_t ulRead = 0, ulHeld = 0;
            if (!Pub_ReadExScanDataDbl(pObj, m_vExValues.data(), m_vExDigIn.data(), MAX_EXT_SCANS_PER_READ, &ulRead,
                                       &ulHeld) ||
                ulRead == 0)
                return;
            DeliverExtended(r, std::min(ulRead, MAX_EXT_SCANS_PER_READ));
        }
        return;
    }
    for (int k = 0; k < 256; ++k) {
        // While a triggered start waits for its edge the count stays as it
        // was given and nothing is delivered.
        uint32_t ulHeld = 0;
        if (!Pub_ReadScanData(pObj, &ulHeld) || ulHeld < m_Layout.bPointsPerScan) return;
        uint32_t ulWant = ulHeld;
        pObj->ulRecvDataPoints = 0;
        if (!Pub_ReadScanData(pObj, &ulWant) || pObj->ulRecvDataPoints == 0) return;
        Deliver(r);
    }
}

void CScanRun::OnCallback()
{
    for (SRun& r : m_vRuns) {
        SSCAN_OBJ* pObj = r.pBoard->Obj();
        if (!pObj->bNewData) continue;
        pObj->bNewData = 0;
        if (r.eState == EState::Scanning || r.eState == EState::Stopping) Deliver(r);
    }
}

void CScanRun::OnIdle()
{
    // Inside the driver's waits: only what needs no driver call.
    if (m_bInIdle) return;
    m_bInIdle = true;
    const Clock::time_point now = Clock::now();
    FlushOutputs(now, false);
    UpdateStatus(now, false);
    m_bInIdle = false;
}

void CScanRun::TakeFlags(SRun& r)
{
    const SSCAN_OBJ* pObj = r.pBoard->Obj();
    r.bChkSum = r.bChkSum || pObj->bChkSumError;
    r.bOverflow = r.bOverflow || pObj->bBufferOverflow;
    r.bAdFault = r.bAdFault || pObj->bADChipCorrupted;
}

void CScanRun::WriteRow(SRun& r, Micros tWhen, const double* pVolts, uint8_t bDigIn)
{
    const SSCAN_OBJ* pObj = r.pBoard->Obj();
    SRow row;
    row.pBoard = &r.pBoard->Label();
    row.ullScan = ++r.ullScans;
    row.tWhen = WallTime(std::chrono::duration_cast<WallTime::duration>(tWhen));
    row.pVolts = pVolts;
    row.nVolts = m_Layout.vColumns.size();
    row.bDigIn = bDigIn;
    row.bChkSumError = pObj->bChkSumError != 0;
    row.bOverflow = pObj->bBufferOverflow != 0;
    row.bAdFault = pObj->bADChipCorrupted != 0;
    row.bGapColumn = m_Opt.bReconnect;
    row.bGap = r.bGapNext;
    r.bGapNext = false;
    if (r.pOut) AppendRow(m_Opt.eFormat, row, r.pOut->Buffer());
    if (m_pPub) m_pPub->Row(r.nIndex, row);
    if (m_Opt.optScans && r.ullScans >= *m_Opt.optScans) r.bStopWanted = true;
}

void CScanRun::Deliver(SRun& r)
{
    const SSCAN_OBJ* pObj = r.pBoard->Obj();
    const SSCAN_VOLTS_BUFF* pVolts = r.pBoard->Volts();
    const uint32_t ulPoints = std::min<uint32_t>(pObj->ulRecvDataPoints, MAX_DATA_POINTS);
    const uint32_t ulPer = m_Layout.bPointsPerScan;
    const uint32_t ulScans = ulPer ? ulPoints / ulPer : 0;
    if (ulScans == 0) return;
    const Clock::time_point now = Clock::now();
    r.tLastData = now;
    r.bData = true;
    TakeFlags(r);
    const std::vector<Micros> vTimes =
        RowTimes(WallMicros(std::chrono::system_clock::now()), ulScans, r.fScanRate, r.tPrevRow);
    for (uint32_t s = 0; s < ulScans; ++s) {
        if (m_Opt.optScans && r.ullScans >= *m_Opt.optScans) break;
        for (std::size_t p = 0; p < m_Layout.vRows.size(); ++p)
            m_vRowVolts[p] = pVolts->fVolts[m_Layout.vRows[p] & 7][s];
        WriteRow(r, vTimes[s], m_vRowVolts.data(), pObj->bDigIn[s * ulPer]);
        r.tPrevRow = vTimes[s];
    }
}

void CScanRun::DeliverExtended(SRun& r, uint32_t ulScans)
{
    const uint32_t ulPer = m_Layout.bPointsPerScan;
    r.tLastData = Clock::now();
    r.bData = true;
    TakeFlags(r);
    const std::vector<Micros> vTimes =
        RowTimes(WallMicros(std::chrono::system_clock::now()), ulScans, r.fScanRate, r.tPrevRow);
    for (uint32_t s = 0; s < ulScans; ++s) {
        if (m_Opt.optScans && r.ullScans >= *m_Opt.optScans) break;
        WriteRow(r, vTimes[s], m_vExValues.data() + std::size_t(s) * ulPer, m_vExDigIn[std::size_t(s) * ulPer]);
        r.tPrevRow = vTimes[s];
    }
}

void CScanRun::RequestStop(SRun& r, Clock::time_point now)
{
    switch (r.eState) {
    case EState::Probing:
    case EState::Waiting:
        if (r.bResuming) r.strEnd = "stopped while its link was lost";
        else r.strEnd = "stopped before its scan began";
        r.pBoard->Close();
        End(r, now);
        return;
    case EState::Scanning: {
        r.optStopAsked = now;
        const int n = Pub_EndScan(r.pBoard->Obj());
        if (n == PENDING) {
            r.eState = EState::Stopping;
            return;
        }
        FinishStop(r, n, now);
        return;
    }
    default: return;
    }
}

void CScanRun::FinishStop(SRun& r, int nResult, Clock::time_point now)
{
    // Points the driver still holds after the stop are part of the scan.
    ReadPolled(r);
    if (nResult == TIME_OUT) {
        r.strEnd = "the board sent no stop token within 10 s";
    } else if (nResult != OK) {
        r.strEnd = "its stop failed: " + CommandFailed("Pub_EndScan", nResult);
        m_nStatus = 1;
    }
    if (nResult != NOT_CONNECTED) ReadScanTimes(r);
    r.pBoard->Close();
    End(r, now);
}

void CScanRun::ReadScanTimes(SRun& r)
{
    char szStart[32] = {}, szStop[32] = {};
    double fSeconds = 0.0;
    const int n = Pub_GetScanTime(r.pBoard->Obj(), szStart, szStop, &fSeconds);
    if (n == OK)
        r.strBoardTimes = std::string("board clock ") + szStart + " to " + szStop + " (" + FormatFixed(fSeconds, 3) +
                          " s)";
    else if (n == ECHO_ERROR)
        r.strBoardTimes = "no board times (firmware before 08-01-2006)";
    else if (n == INVALID_COMMAND)
        r.strBoardTimes = "no board times (the scan stopped before its trigger)";
    else
        r.strBoardTimes = "no board times (" + CommandFailed("Pub_GetScanTime", n) + ")";
}

void CScanRun::CheckLink(SRun& r, Clock::time_point now)
{
    // A board that stays quieter than three of its scan periods may have
    // gone: it is looked at more often.
    const Clock::time_point tQuietSince = r.bData ? r.tLastData : r.tStarted;
    const double fQuietSec = std::max(Seconds(QUIET_LINK_CHECK_EVERY), r.fScanRate > 0.0 ? 3.0 / r.fScanRate : 0.0);
    const milliseconds msEvery = Seconds(now - tQuietSince) >= fQuietSec ? QUIET_LINK_CHECK_EVERY : LINK_CHECK_EVERY;
    if (now - r.tLastLinkCheck < msEvery) return;
    r.tLastLinkCheck = now;
    // The driver probes the link here; a closed or broken connection shows
    // as NOT_CONNECTED.
    if (Pub_GetLastError(r.pBoard->Obj()) == NOT_CONNECTED) {
        Lost(r, "the connection failed (" + ErrorText(NOT_CONNECTED) + ")", now);
        return;
    }
    if (r.bData && now - r.tLastData > SilenceLimit(r.fScanRate))
        Lost(r, "no data for " + FormatFixed(Seconds(now - r.tLastData), 1) + " s", now);
}

void CScanRun::Lost(SRun& r, const std::string& strWhy, Clock::time_point now)
{
    ReadPolled(r);
    r.pBoard->Close();
    if (m_pPub) m_pPub->Lost(r.nIndex);
    if (m_Opt.bReconnect && !m_bStopAll && r.eState == EState::Scanning) {
        r.wLost = std::chrono::system_clock::now();
        r.tLost = now;
        r.bResuming = true;
        r.msPause = NextReconnectPause(milliseconds{0});
        r.tRetryAt = now + r.msPause;
        r.eState = EState::Waiting;
        Say(r.pBoard->Label(), "link lost at " + IsoLocalTime(r.wLost) + " after " + std::to_string(r.ullScans) +
                                   " scans: " + strWhy + "; reconnecting");
        return;
    }
    Fail(r, "link lost during the scan after " + std::to_string(r.ullScans) + " scans: " + strWhy, now);
}

void CScanRun::RetryLater(SRun& r, Clock::time_point now)
{
    r.msPause = NextReconnectPause(r.msPause);
    r.tRetryAt = now + r.msPause;
    r.eState = EState::Waiting;
}

void CScanRun::Fail(SRun& r, const std::string& strWhy, Clock::time_point now)
{
    Say(r.pBoard->Label(), strWhy + (m_vRuns.size() > 1 ? "; the other boards go on" : ""));
    r.strEnd = strWhy;
    r.pBoard->Close();
    m_nStatus = 1;
    r.eState = EState::Failed;
    r.tEnded = now;
    if (m_pPub) m_pPub->Ended(r.nIndex);
}

void CScanRun::End(SRun& r, Clock::time_point now)
{
    r.eState = EState::Done;
    r.tEnded = now;
    if (m_pPub) m_pPub->Ended(r.nIndex);
}

void CScanRun::FlushOutputs(Clock::time_point now, bool bAll)
{
    if (m_pPub) m_pPub->Tick(now);
    for (auto& p : m_vOutputs) {
        const bool bOk = bAll ? p->Flush() : p->FlushIfDue(now);
        if (bOk || m_bOutputFailed) continue;
        m_bOutputFailed = true;
        // A reader that went away (| head) needs no message; the boards
        // are stopped all the same.
        if (!p->BrokenPipe()) Say("", p->Error());
        if (!m_bStopAll && !m_bInIdle) {
            m_bStopAll = true;
            for (SRun& r : m_vRuns) RequestStop(r, now);
        }
    }
}

std::string StateText(const SRun& r, Clock::time_point now)
{
    switch (r.eState) {
    case EState::Probing: return r.bResuming ? "reconnecting" : "connecting";
    case EState::Scanning: return r.bData ? "scanning" : "started";
    case EState::Stopping: return "stopping";
    case EState::Waiting: {
        const auto s = std::chrono::duration_cast<std::chrono::seconds>(r.tRetryAt - now).count();
        return "reconnecting in " + std::to_string(std::max<long long>(s, 0) + 1) + " s";
    }
    case EState::Done: return "done";
    case EState::Failed: return "failed";
    }
    return "";
}

void CScanRun::UpdateStatus(Clock::time_point now, bool bForce)
{
    if (!m_Status.Shown()) return;
    std::vector<SBoardStatus> v;
    for (SRun& r : m_vRuns) {
        if (r.bStarted && now - r.tMark >= milliseconds(500) && !Ended(r)) {
            r.fShownRate = static_cast<double>(r.ullScans - r.ullScansAtMark) / Seconds(now - r.tMark);
            r.ullScansAtMark = r.ullScans;
            r.tMark = now;
        }
        SBoardStatus s;
        s.strBoard = r.pBoard->Label();
        s.strState = StateText(r, now) + (m_pPub ? m_pPub->StatusNote(r.nIndex) : std::string());
        s.ullScans = r.ullScans;
        s.fScansPerSecond = Ended(r) ? 0.0 : r.fShownRate;
        s.bChkSumError = r.bChkSum;
        s.bOverflow = r.bOverflow;
        s.bAdFault = r.bAdFault;
        v.push_back(s);
    }
    m_Status.Update(v, now, bForce);
}

void CScanRun::Wait()
{
    std::vector<pollfd> v;
    v.push_back({StopSignalFd(), POLLIN, 0});
    if (IsCallbackMode(m_Opt.eMode)) v.push_back({ravix_message_fd(), POLLIN, 0});
    bool bRegular = false;
    for (SRun& r : m_vRuns) {
        if (r.eState == EState::Probing && r.probe.Fd() >= 0) v.push_back({r.probe.Fd(), POLLOUT, 0});
        if (r.eState == EState::Stopping || (r.eState == EState::Scanning && !IsCallbackMode(m_Opt.eMode)))
            bRegular = true;
    }
    const int nTimeout = static_cast<int>(bRegular ? READ_EVERY.count() : CALLBACK_IDLE_WAIT.count());
    int r;
    do {
        r = poll(v.data(), v.size(), nTimeout);
    } while (r < 0 && errno == EINTR && StopSignalCount() == 0);
}

void CScanRun::Summary()
{
    for (const SRun& r : m_vRuns) {
        std::string s;
        if (!r.bStarted) {
            if (r.eState == EState::Failed) continue;   // its message said it all
            s = "no scan (" + r.strEnd + ")";
        } else {
            s = std::to_string(r.ullScans) + " scans (" + std::to_string(r.ullScans * m_Layout.bPointsPerScan) +
                " points) in " + FormatFixed(Seconds(r.optStopAsked.value_or(r.tEnded) - r.tFirstStart), 3) +
                " s; flags " +
                FlagsText(r.bChkSum, r.bOverflow, r.bAdFault);
            if (!r.strBoardTimes.empty()) s += "; " + r.strBoardTimes;
            if (r.nResumes > 0)
                s += "; resumed " + std::to_string(r.nResumes) + (r.nResumes == 1 ? " time, " : " times, ") +
                     FormatFixed(r.fSecondsLost, 1) + " s lost";
            if (!r.strEnd.empty()) s += "; " + r.strEnd;
        }
        if (m_pPub) s += "; " + m_pPub->SummaryNote(r.nIndex);
        Say(r.pBoard->Label(), s);
    }
}

}  // namespace

int RunScan(const SScanOptions& opt, const SScanLayout& layout)
{
    CScanRun run(opt, layout);
    return run.Run();
}

}  // namespace cli
