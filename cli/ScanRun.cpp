#include "ScanRun.h"

#include "Board.h"
#include "BoardCommands.h"
#include "Hdf5Sink.h"
#include "OutputFiles.h"
#include "Probe.h"
#include "RunSummary.h"
#include "SelfTestFacts.h"
#include "ScanMath.h"
#include "StatusLines.h"
#include "StopSignals.h"
#include "publish/Publisher.h"
#include "TextSink.h"
#include "http/HttpSink.h"
#include "service/Notifier.h"

#include "facts/RangeCodes.h"

#include "ravix/message_loop.h"
#include "ravix/ravix.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <poll.h>
#include <sys/random.h>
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
constexpr int EXIT_FAILED = 1, EXIT_USAGE = 2;

enum class EState { Probing, Scanning, Stopping, Waiting, Done, Failed };

struct SRun {
    std::size_t nIndex = 0;
    std::unique_ptr<CBoard> pBoard;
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
    // The board's own clock over its segments (each start to its stop).
    std::string strBoardStart, strBoardStop, strBoardTimesNote;
    double fBoardSeconds = 0.0;
    int nSegmentsTimed = 0;
    std::string strEnd;   // how the board's part ended when not plainly
    const char* pszStopAsked = nullptr;   // why the tool stopped a board that ended plainly
    bool bChkSum = false, bOverflow = false, bAdFault = false;           // ever
    bool bSegChkSum = false, bSegOverflow = false, bSegAdFault = false;  // in the running segment
    SLinkCounters counters;
    SBoardMeta meta;   // from its first start on
    bool bEndedToSinks = false;
    // For the status line's rate.
    uint64_t ullScansAtMark = 0;
    Clock::time_point tMark{};
    double fShownRate = 0.0;
};

// How a board's part ended when nothing went wrong, for machines.
std::string PlainEnd(const SRun& r) { return r.pszStopAsked ? r.pszStopAsked : "done"; }

bool Ended(const SRun& r) { return r.eState == EState::Done || r.eState == EState::Failed; }

// The run's identifier: its start in UTC and 32 random bits, so that the
// files of two runs under the same names are never taken for one set.
std::string MakeRunId()
{
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tmUtc{};
    gmtime_r(&t, &tmUtc);
    char szTime[32];
    std::strftime(szTime, sizeof szTime, "%Y%m%dT%H%M%SZ", &tmUtc);
    uint32_t ulRandom = 0;
    if (getrandom(&ulRandom, sizeof ulRandom, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof ulRandom))
        ulRandom = static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                   static_cast<uint32_t>(getpid());
    char sz[64];
    std::snprintf(sz, sizeof sz, "%s-%08x", szTime, ulRandom);
    return sz;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

Micros WallMicros(WallTime t) { return std::chrono::duration_cast<Micros>(t.time_since_epoch()); }

class CScanRun {
public:
    CScanRun(const SScanOptions& opt, const SScanLayout& layout)
        : m_Opt(opt), m_Layout(layout),
          // Rows on the same terminal would be torn by the redrawn lines.
          m_Status(isatty(STDERR_FILENO) == 1 &&
                   !(std::any_of(opt.vOutputs.begin(), opt.vOutputs.end(),
                                 [](const SOutput& o) { return o.strPattern.empty(); }) &&
                     isatty(STDOUT_FILENO) == 1)),
          m_vExValues(std::size_t(MAX_EXT_SCANS_PER_READ) * MAX_DATA_POINTS),
          m_vExDigIn(std::size_t(MAX_EXT_SCANS_PER_READ) * MAX_DATA_POINTS)
    {
    }

    int Run();
    void OnCallback();
    void OnIdle();

private:
    bool CheckFiles();
    bool MakeSinks();
    bool RegisterBoards();
    bool StartSinks();
    void Step(SRun& r, Clock::time_point now);
    void Begin(SRun& r, Clock::time_point now);
    bool StartScan(SRun& r, std::string& strError);
    void ReadPolled(SRun& r);
    void Deliver(SRun& r);
    void DeliverExtended(SRun& r, uint32_t ulScans);
    void WriteRow(SRun& r, Micros tWhen, WallTime tArrival, const double* pVolts, uint8_t bDigIn);
    void TakeFlags(SRun& r);
    void RequestStop(SRun& r, Clock::time_point now);
    void FinishStop(SRun& r, int nResult, Clock::time_point now);
    void CheckLink(SRun& r, Clock::time_point now);
    void Lost(SRun& r, const std::string& strWhy, Clock::time_point now);
    void RetryLater(SRun& r, Clock::time_point now);
    void Fail(SRun& r, const std::string& strWhy, Clock::time_point now);
    void End(SRun& r, Clock::time_point now);
    void ReadScanTimes(SRun& r);
    void EndToSinks(SRun& r);
    void HandleSignals(Clock::time_point now);
    void FlushOutputs(Clock::time_point now, bool bAll);
    void SinkFailed(IRowSink& sink);
    SBoardMeta Meta(SRun& r, const std::string& strFirmware);
    std::vector<SLinkCounters> Counters();
    bool WriteSummaryFile(int nStatus);
    void UpdateStatus(Clock::time_point now, bool bForce);
    void Wait();
    void Summary();
    void Say(const std::string& strBoard, const std::string& strLine);

    const SScanOptions& m_Opt;
    const SScanLayout& m_Layout;
    CStatusLines m_Status;
    struct SSink {
        std::unique_ptr<IRowSink> p;
        bool bFile = false;     // its rows written are counted
        bool bFailed = false;   // said so once
    };
    std::vector<SSink> m_vSinks;   // the files in the order given, then the broker
    bool m_bFiles = false;
    std::deque<SRun> m_vRuns;   // a deque: runs stay in place
    std::vector<double> m_vExValues;
    std::vector<uint8_t> m_vExDigIn;
    std::vector<double> m_vRowVolts;
    bool m_bStopAll = false;
    bool m_bAborted = false;
    bool m_bOutputFailed = false;
    std::vector<SLinkCounters> m_vCounters;
    bool m_bInIdle = false;
    int m_nStatus = 0;
    std::string m_strRunId = MakeRunId();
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

bool CScanRun::CheckFiles()
{
    std::vector<std::string> vBoards;
    for (const SRun& r : m_vRuns) vBoards.push_back(r.pBoard->Label());
    // Which -o (or --summary) each file's name belongs to.
    std::map<std::string, std::string> ownerOf;
    auto Claim = [&](const std::string& strKey, const std::string& strOwner) {
        auto [it, bNew] = ownerOf.emplace(strKey, strOwner);
        if (bNew || it->second == strOwner) return true;
        Say("", it->second + " and " + strOwner + " are one file: give each its own name");
        return false;
    };
    for (const SOutput& o : m_Opt.vOutputs) {
        if (o.strPattern.empty()) continue;
        const std::string strRotating = m_Opt.rot.Rotates() ? WithSequence(o.strPattern) : o.strPattern;
        for (const std::string& strBoard : vBoards) {
            const std::string strStream = ExpandOutputName(strRotating, strBoard);
            const std::string strName = ExpandSequence(strStream, FirstSequence(strStream));
            std::string strError;
            if (!CheckFile(strName, m_Opt.bOverwrite ? EFileUse::Overwrite : EFileUse::New, strError) ||
                (o.eFormat == EFormat::Hdf5 && m_Opt.bOverwrite && !CheckNotInUse(strName, strError))) {
                Say("", strError);
                return false;
            }
            if (!Claim(SameFileKey(strName), "-o " + o.strPattern)) return false;
        }
    }
    std::string strError;
    if (!m_Opt.strSummary.empty() && (!CheckFile(m_Opt.strSummary, EFileUse::Overwrite, strError) ||
                                      !Claim(SameFileKey(m_Opt.strSummary), "--summary " + m_Opt.strSummary))) {
        if (!strError.empty()) Say("", strError);
        return false;
    }
    // The files the broker's link reads: none may hold the tool in an open.
    if (m_Opt.optPublish) {
        const SPublishOptions& p = *m_Opt.optPublish;
        for (const auto& [pszOption, pstrFile] : {std::pair{"--mqtt-password-file", &p.strPasswordFile},
                                                  {"--mqtt-ca", &p.strCaFile},
                                                  {"--mqtt-cert", &p.strCertFile},
                                                  {"--mqtt-key", &p.strKeyFile}}) {
            if (pstrFile->empty() || CheckFile(*pstrFile, EFileUse::Read, strError)) continue;
            Say("", std::string(pszOption) + ": " + strError);
            return false;
        }
    }
    return true;
}

bool CScanRun::MakeSinks()
{
    std::vector<std::string> vBoards;
    for (const SRun& r : m_vRuns) vBoards.push_back(r.pBoard->Label());
    for (const SOutput& o : m_Opt.vOutputs) {
        SSink& k = m_vSinks.emplace_back();
        k.bFile = m_bFiles = true;
        if (o.eFormat == EFormat::Hdf5)
            k.p = std::make_unique<CHdf5Sink>(o.strPattern, m_Opt.rot, vBoards, m_Layout.vColumns.size(),
                                              m_Opt.bOverwrite);
        else
            k.p = std::make_unique<CTextSink>(o.eFormat, o.strPattern, m_Opt.rot, vBoards, m_Layout.vColumns,
                                              m_Opt.bReconnect, m_Opt.bOverwrite);
    }
    if (m_Opt.optPublish)
        m_vSinks.emplace_back().p = std::make_unique<CPublisher>(*m_Opt.optPublish, vBoards, m_Layout.vColumns.size(),
                                                                 m_Layout.bPointsPerScan);
    const IRowSink* pPublisher = m_Opt.optPublish ? m_vSinks.back().p.get() : nullptr;
    if (m_Opt.optHttp)
        m_vSinks.emplace_back().p =
            std::make_unique<CHttpSink>(*m_Opt.optHttp, vBoards, m_Layout.vColumns, pPublisher);
    if (CNotifier::Wanted())
        m_vSinks.emplace_back().p = std::make_unique<CNotifier>(vBoards.size(), [this] {
            return std::none_of(m_vSinks.begin(), m_vSinks.end(),
                                [](const SSink& k) { return k.bFailed || !k.p->KeepingUp(); });
        });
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

bool CScanRun::StartSinks()
{
    for (SSink& k : m_vSinks) {
        if (std::string strError; !k.p->Start(strError)) {
            Say("", strError);
            return false;
        }
    }
    return true;
}

int CScanRun::Run()
{
    for (const SBoardAddr& a : m_Opt.vBoards) {
        SRun& r = m_vRuns.emplace_back();
        r.nIndex = m_vRuns.size() - 1;
        r.pBoard = std::make_unique<CBoard>(a);
    }
    if (!CheckFiles()) return EXIT_USAGE;
    if (!MakeSinks() || !RegisterBoards() || !StartSinks()) return EXIT_FAILED;
    m_vRowVolts.resize(m_Layout.vColumns.size());
    g_pRun = this;
    ravix_set_idle_hook(&OnDriverIdle, this);

    Clock::time_point now = Clock::now();
    for (SRun& r : m_vRuns) {
        if (r.probe.Start(r.pBoard->Addr().strHost, r.pBoard->Addr().usPort, CONNECT_PROBE_TIME) == EProbe::Failed)
            Fail(r, ConnectFailed(r.probe.Error()), now);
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
    for (SRun& r : m_vRuns) EndToSinks(r);
    FlushOutputs(Clock::now(), true);
    const std::vector<SLinkCounters> vCounters = Counters();
    for (SSink& k : m_vSinks) {
        if (!k.p->Close(vCounters) && !m_bOutputFailed) {
            m_bOutputFailed = true;
            if (!k.p->Quiet()) Say("", k.p->Error());
        }
    }
    Counters();   // the rows written, now that every file is closed
    for (const SRun& r : m_vRuns) {
        // A row received that a file lacks is a failed run, whatever else
        // went well.
        if (!m_bFiles || r.counters.ullRowsWritten >= r.ullScans) continue;
        if (!m_bOutputFailed)
            Say(r.pBoard->Label(), std::to_string(r.ullScans - r.counters.ullRowsWritten) +
                                       " rows received did not reach every file");
        m_bOutputFailed = true;
    }
    if (m_bOutputFailed) m_nStatus = EXIT_FAILED;
    Summary();
    for (const SSink& k : m_vSinks)
        if (const std::string strNote = k.p->EndNote(); !strNote.empty()) Say("", strNote);
    const int nStatus = StopSignalCount() > 0 && !m_bOutputFailed ? 130 : m_nStatus;
    // A summary that cannot be written fails the run.
    return WriteSummaryFile(nStatus) ? nStatus : EXIT_FAILED;
}

void CScanRun::HandleSignals(Clock::time_point now)
{
    const int n = StopSignalCount();
    if (n == 0) return;
    DrainStopSignalFd();
    if (!m_bStopAll) {
        m_bStopAll = true;
        Say("", "stopping every board (once more to stop without waiting for the boards)");
        for (SRun& r : m_vRuns) {
            if (!r.pszStopAsked) r.pszStopAsked = "stopped by a signal";
            RequestStop(r, now);
        }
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
                Fail(r, ConnectFailed(r.probe.Error()), now);
            return;
        }
        Begin(r, now);
        return;
    }
    case EState::Scanning:
        if (!IsCallbackMode(m_Opt.eMode)) ReadPolled(r);
        if (r.eState != EState::Scanning) return;
        if (r.bStopWanted || (m_Opt.optDurationSec && Seconds(now - r.tFirstStart) >= *m_Opt.optDurationSec)) {
            r.pszStopAsked = r.bStopWanted ? "the scans asked for came" : "its duration passed";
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
    // The board ended the lost segment when its connection went: its
    // clock's times of it are asked before the next start.
    if (bOpen && r.bResuming) ReadScanTimes(r);
    const bool bFirmware = bOpen && std::any_of(m_vSinks.begin(), m_vSinks.end(), [&](const SSink& k) {
                               return k.p->WantsFirmware(r.bStarted);
                           });
    const std::string strFirmware = bFirmware ? FirmwareDate(*r.pBoard) : r.meta.strFirmware;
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
    r.bSegChkSum = r.bSegOverflow = r.bSegAdFault = false;
    if (!r.bStarted) {
        r.bStarted = true;
        r.tFirstStart = now;
        r.tMark = now;
        r.meta = Meta(r, strFirmware);
        for (SSink& k : m_vSinks) k.p->BoardBegun(r.nIndex, r.meta);
        // --rate counts conversions; the rows come at the scan rate.
        const std::string strWaiting =
            m_Opt.optTrigger ? TriggerWaitText(m_Opt.optTrigger->bInput, m_Opt.optTrigger->bRising) : "";
        const std::string strWhat =
            (m_Opt.req.eKind == EScanKind::Single ? "channel " : "") + r.meta.strChannels;
        Say(r.pBoard->Label(), StartLine(strWhat, r.meta.fRateAchieved, r.meta.fScanRate, strWaiting));
    }
    if (r.bResuming) {
        const double fLost = Seconds(now - r.tLost);
        r.fSecondsLost += fLost;
        ++r.nResumes;
        r.counters.ullReconnects = static_cast<uint64_t>(r.nResumes);
        r.counters.fSecondsLost = r.fSecondsLost;
        r.counters.fLongestGap = std::max(r.counters.fLongestGap, fLost);
        for (SSink& k : m_vSinks) k.p->LinkResumed(r.nIndex, r.wLost, std::chrono::system_clock::now());
        const WallTime tFirstStart = r.meta.tStart;
        r.meta = Meta(r, strFirmware);
        r.meta.tStart = tFirstStart;
        for (SSink& k : m_vSinks) k.p->BoardResumed(r.nIndex, r.meta);
        r.bGapNext = true;
        r.bResuming = false;
        r.msPause = milliseconds{0};
        Say(r.pBoard->Label(), "link lost at " + IsoLocalTime(r.wLost) + ", scan resumed at " +
                                   IsoLocalTime(std::chrono::system_clock::now()) + " (" + FormatFixed(fLost, 1) +
                                   " s lost)");
    }
}

// Once the scan started: rates, range and scan rate as the records hold them.
SBoardMeta CScanRun::Meta(SRun& r, const std::string& strFirmware)
{
    const SSCAN_OBJ* pObj = r.pBoard->Obj();
    SBoardMeta m;
    m.strBoard = r.pBoard->Label();
    m.strHost = r.pBoard->Addr().strHost;
    m.usPort = r.pBoard->Addr().usPort;
    m.strFirmware = strFirmware;
    m.bRangeCode = pObj->bADRange;
    m.strRange = FullScaleText(pObj->bADRange);
    m.fVoltsPerCount = facts::VoltsPerCount(pObj->bADRange);
    m.fRateAsked = m_Opt.fRate;
    m.fRateAchieved = pObj->fRate;
    m.fScanRate = r.fScanRate;
    m.nAvg = m_Opt.nAvg;
    m.vColumns = m_Layout.vColumns;
    const SScanRequest& q = m_Opt.req;
    m.eKind = q.eKind;
    m.bCal = q.bCal;
    switch (q.eKind) {
    case EScanKind::Single:
        m.strScanKind = "single";
        m.strChannels = std::to_string(q.bChan);
        break;
    case EScanKind::Multi:
        m.strScanKind = q.bCal ? "multi, calibrated" : "multi";
        for (std::size_t i = 0; i < m_Layout.vRows.size(); ++i)
            m.strChannels += (i ? " " : "") + std::string("ad") + std::to_string(m_Layout.vRows[i]);
        break;
    case EScanKind::Extended:
        m.strScanKind = q.bCal ? "extended, calibration" : "extended";
        for (std::size_t i = 0; i < m_Layout.vTable.size(); ++i)
            m.strChannels += (i ? " " : "") + ExtendedEntryName(m_Layout.vTable[i]);
        m.bMuxInverted = q.bMuxInverted;
        break;
    }
    m.strMode = ModeName(m_Opt.eMode);
    m.strTrigger = m_Opt.optTrigger ? std::to_string(m_Opt.optTrigger->bInput) +
                                          (m_Opt.optTrigger->bRising ? ":rising" : ":falling")
                                    : "none";
    m.tStart = std::chrono::system_clock::now();
    m.strRunId = m_strRunId;
    return m;
}

std::vector<SLinkCounters> CScanRun::Counters()
{
    std::vector<SLinkCounters> v;
    for (SRun& r : m_vRuns) {
        uint64_t ullFewest = m_bFiles ? UINT64_MAX : 0;
        for (const SSink& k : m_vSinks)
            if (k.bFile) ullFewest = std::min(ullFewest, k.p->RowsWritten(r.nIndex));
        r.counters.ullRowsWritten = ullFewest;
        v.push_back(r.counters);
    }
    return v;
}

void CScanRun::EndToSinks(SRun& r)
{
    if (r.bEndedToSinks) return;
    r.bEndedToSinks = true;
    for (SSink& k : m_vSinks) k.p->BoardEnded(r.nIndex, r.counters);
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
    // The driver's flags stay set until the next start: each counts once
    // per segment, when it rises.
    const SSCAN_OBJ* pObj = r.pBoard->Obj();
    auto Rose = [](bool bNow, bool& bSeg, bool& bEver, uint64_t& ullCount) {
        if (!bNow || bSeg) return;
        bSeg = bEver = true;
        ++ullCount;
    };
    Rose(pObj->bChkSumError != 0, r.bSegChkSum, r.bChkSum, r.counters.ullChkSumErrors);
    Rose(pObj->bBufferOverflow != 0, r.bSegOverflow, r.bOverflow, r.counters.ullOverflows);
    Rose(pObj->bADChipCorrupted != 0, r.bSegAdFault, r.bAdFault, r.counters.ullAdFaults);
}

void CScanRun::WriteRow(SRun& r, Micros tWhen, WallTime tArrival, const double* pVolts, uint8_t bDigIn)
{
    const SSCAN_OBJ* pObj = r.pBoard->Obj();
    SRow row;
    row.pBoard = &r.pBoard->Label();
    row.ullScan = ++r.ullScans;
    row.tWhen = WallTime(std::chrono::duration_cast<WallTime::duration>(tWhen));
    row.tArrival = tArrival;
    row.pVolts = pVolts;
    row.nVolts = m_Layout.vColumns.size();
    row.bDigIn = bDigIn;
    row.bChkSumError = pObj->bChkSumError != 0;
    row.bOverflow = pObj->bBufferOverflow != 0;
    row.bAdFault = pObj->bADChipCorrupted != 0;
    row.bGapColumn = m_Opt.bReconnect;
    row.bGap = r.bGapNext;
    r.bGapNext = false;
    r.counters.ullScans = r.ullScans;
    r.counters.ullPoints += m_Layout.bPointsPerScan;
    for (SSink& k : m_vSinks) k.p->Row(r.nIndex, row);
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
    const WallTime tArrival = std::chrono::system_clock::now();
    const std::vector<Micros> vTimes = RowTimes(WallMicros(tArrival), ulScans, r.fScanRate, r.tPrevRow);
    for (uint32_t s = 0; s < ulScans; ++s) {
        if (m_Opt.optScans && r.ullScans >= *m_Opt.optScans) break;
        for (std::size_t p = 0; p < m_Layout.vRows.size(); ++p)
            m_vRowVolts[p] = pVolts->fVolts[m_Layout.vRows[p] & 7][s];
        WriteRow(r, vTimes[s], tArrival, m_vRowVolts.data(), pObj->bDigIn[s * ulPer]);
        r.tPrevRow = vTimes[s];
    }
}

void CScanRun::DeliverExtended(SRun& r, uint32_t ulScans)
{
    const uint32_t ulPer = m_Layout.bPointsPerScan;
    r.tLastData = Clock::now();
    r.bData = true;
    TakeFlags(r);
    const WallTime tArrival = std::chrono::system_clock::now();
    const std::vector<Micros> vTimes = RowTimes(WallMicros(tArrival), ulScans, r.fScanRate, r.tPrevRow);
    for (uint32_t s = 0; s < ulScans; ++s) {
        if (m_Opt.optScans && r.ullScans >= *m_Opt.optScans) break;
        WriteRow(r, vTimes[s], tArrival, m_vExValues.data() + std::size_t(s) * ulPer,
                 m_vExDigIn[std::size_t(s) * ulPer]);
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
        for (SSink& k : m_vSinks) k.p->BoardStopping(r.nIndex);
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
    if (n == OK) {
        if (r.strBoardStart.empty()) r.strBoardStart = szStart;
        r.strBoardStop = szStop;
        r.fBoardSeconds += fSeconds;
        ++r.nSegmentsTimed;
    } else if (n == ECHO_ERROR) {
        r.strBoardTimesNote = "no board times (firmware before 08-01-2006)";
    } else if (n == INVALID_COMMAND) {
        r.strBoardTimesNote = "no board times (the scan stopped before its trigger)";
    } else {
        r.strBoardTimesNote = "no board times (" + CommandFailed("Pub_GetScanTime", n) + ")";
    }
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
    for (SSink& k : m_vSinks) k.p->LinkLost(r.nIndex);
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
    EndToSinks(r);
}

void CScanRun::End(SRun& r, Clock::time_point now)
{
    r.eState = EState::Done;
    r.tEnded = now;
    EndToSinks(r);
}

void CScanRun::FlushOutputs(Clock::time_point now, bool bAll)
{
    (void)bAll;   // the sinks' Close writes the rest
    // The sinks that did not fail go on: the broker still gets what comes
    // while the boards stop.
    const std::vector<SLinkCounters> vCounters = Counters();
    for (SSink& k : m_vSinks) {
        if (k.bFailed || k.p->Service(now, vCounters)) continue;
        k.bFailed = true;
        if (!m_bOutputFailed) SinkFailed(*k.p);
    }
    // Inside the driver's waits no board is stopped: the main loop does it.
    if (m_bOutputFailed && !m_bStopAll && !m_bInIdle) {
        m_bStopAll = true;
        for (SRun& r : m_vRuns) {
            if (!r.pszStopAsked) r.pszStopAsked = "stopped: an output failed";
            RequestStop(r, now);
        }
    }
}

void CScanRun::SinkFailed(IRowSink& sink)
{
    m_bOutputFailed = true;
    // A reader that went away (| head) needs no message; the boards are
    // stopped all the same. The message is given once, here.
    if (!sink.Quiet()) Say("", sink.Error() + "; stopping every board");
}

std::string StateText(const SRun& r, const std::optional<STrigger>& optTrigger, Clock::time_point now)
{
    switch (r.eState) {
    case EState::Probing: return r.bResuming ? "reconnecting" : "connecting";
    case EState::Scanning:
        if (r.bData) return "scanning";
        // A triggered start delivers nothing before its edge.
        return optTrigger ? TriggerWaitText(optTrigger->bInput, optTrigger->bRising) : "started";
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
        s.strState = StateText(r, m_Opt.optTrigger, now);
        for (const SSink& k : m_vSinks) s.strState += k.p->StatusNote(r.nIndex);
        s.ullScans = r.ullScans;
        s.fScansPerSecond = Ended(r) ? 0.0 : r.fShownRate;
        s.fScanRate = r.bStarted ? r.fScanRate : 0.0;
        s.bChkSumError = r.bChkSum;
        s.bOverflow = r.bOverflow;
        s.bAdFault = r.bAdFault;
        s.ullReconnects = r.counters.ullReconnects;
        s.fSecondsLost = r.fSecondsLost;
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
    Counters();   // the rows written, now that every file is closed
    for (SRun& r : m_vRuns) {
        std::string s;
        if (!r.bStarted) {
            if (r.eState == EState::Failed) continue;   // its message said it all
            s = "no scan (" + r.strEnd + ")";
        } else {
            s = std::to_string(r.ullScans) + " scans (" + std::to_string(r.counters.ullPoints) + " points) in " +
                FormatFixed(Seconds(r.optStopAsked.value_or(r.tEnded) - r.tFirstStart), 3) + " s; flags " +
                FlagsText(r.bChkSum, r.bOverflow, r.bAdFault);
            for (const SSink& k : m_vSinks) {
                if (!k.bFile) continue;
                const uint64_t ullWritten = k.p->RowsWritten(r.nIndex);
                const std::vector<std::string> vFiles = k.p->Files(r.nIndex);
                s += "; " + std::to_string(ullWritten) + " rows written";
                if (vFiles.size() == 1) s += " to " + vFiles[0];
                else if (vFiles.size() > 1) s += " to " + std::to_string(vFiles.size()) + " files";
                if (r.ullScans > ullWritten)
                    s += ", " + std::to_string(r.ullScans - ullWritten) + " received but not written";
                for (const SFileNote& n : k.p->FilesWithoutCounters(r.nIndex))
                    s += "; " + n.strFile + " holds its rows without the board's counters";
            }
            if (r.nSegmentsTimed > 0) {
                s += "; board clock " + r.strBoardStart + " to " + r.strBoardStop + " (" +
                     FormatFixed(r.fBoardSeconds, 3) + " s";
                if (r.nResumes > 0)
                    s += " of scanning in " + std::to_string(r.nResumes + 1) + " segments" +
                         (r.nSegmentsTimed < r.nResumes + 1 ? ", " + std::to_string(r.nSegmentsTimed) + " timed" : "");
                s += ")";
            } else if (!r.strBoardTimesNote.empty()) {
                s += "; " + r.strBoardTimesNote;
            }
            if (r.nResumes > 0)
                s += "; resumed " + std::to_string(r.nResumes) + (r.nResumes == 1 ? " time, " : " times, ") +
                     FormatFixed(r.fSecondsLost, 1) + " s lost, longest gap " + FormatFixed(r.counters.fLongestGap, 1) +
                     " s";
            if (r.counters.ullChkSumErrors + r.counters.ullOverflows + r.counters.ullAdFaults > 0)
                s += "; flags rose: checksum " + std::to_string(r.counters.ullChkSumErrors) + ", overflow " +
                     std::to_string(r.counters.ullOverflows) + ", A/D fault " + std::to_string(r.counters.ullAdFaults);
            if (!r.strEnd.empty()) s += "; " + r.strEnd;
        }
        for (const SSink& k : m_vSinks)
            if (const std::string strNote = k.p->SummaryNote(r.nIndex); !strNote.empty()) s += "; " + strNote;
        Say(r.pBoard->Label(), s);
    }
}

bool CScanRun::WriteSummaryFile(int nStatus)
{
    if (m_Opt.strSummary.empty()) return true;
    std::vector<SBoardSummary> v;
    for (SRun& r : m_vRuns) {
        SBoardSummary b;
        b.strBoard = r.pBoard->Label();
        b.strState = r.eState == EState::Failed ? "failed" : (r.bStarted ? "done" : "stopped");
        b.strEnd = !r.strEnd.empty() ? r.strEnd : PlainEnd(r);
        b.counters = r.counters;
        if (r.bStarted) {
            b.optDurationSec = Seconds(r.optStopAsked.value_or(r.tEnded) - r.tFirstStart);
            b.nSegments = r.nResumes + 1;
        }
        b.strBoardStart = r.strBoardStart;
        b.strBoardStop = r.strBoardStop;
        b.fBoardSeconds = r.fBoardSeconds;
        b.nSegmentsTimed = r.nSegmentsTimed;
        b.strBoardTimesNote = r.strBoardTimesNote;
        b.bFiles = m_bFiles;
        for (const SSink& k : m_vSinks) {
            const std::vector<std::string> vFiles = k.p->Files(r.nIndex);
            b.vFiles.insert(b.vFiles.end(), vFiles.begin(), vFiles.end());
            b.strSinkFields += k.p->SummaryFields(r.nIndex);
            const std::vector<SFileNote> vNotes = k.p->FilesWithoutCounters(r.nIndex);
            b.vNoCounters.insert(b.vNoCounters.end(), vNotes.begin(), vNotes.end());
        }
        v.push_back(b);
    }
    const std::string strJson = SummaryJson(m_strRunId, v, nStatus);
    std::string strError;
    const int h = OpenOutputFile(m_Opt.strSummary, true, strError);
    std::size_t nDone = 0;
    int nErrno = 0;
    while (h >= 0 && nDone < strJson.size()) {
        const ssize_t n = write(h, strJson.data() + nDone, strJson.size() - nDone);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            nErrno = n < 0 ? errno : EIO;
            break;
        }
        nDone += static_cast<std::size_t>(n);
    }
    if (h >= 0 && close(h) != 0 && nErrno == 0) nErrno = errno;
    if (h >= 0 && nErrno == 0) return true;
    Say("", h < 0 ? strError : "cannot write " + m_Opt.strSummary + ": " + std::strerror(nErrno));
    return false;
}

}  // namespace

int RunScan(const SScanOptions& opt, const SScanLayout& layout)
{
    CScanRun run(opt, layout);
    return run.Run();
}

}  // namespace cli
