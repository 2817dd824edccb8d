#include "ScanRun.h"

#include "StopSignals.h"
#include "run/BoardCourse.h"
#include "run/EndSummary.h"
#include "run/RunShared.h"
#include "run/RunSinks.h"
#include "run/RunStatus.h"
#include "run/SummaryFile.h"

#include "ravix/message_loop.h"
#include "ravix/ravix.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <deque>
#include <poll.h>
#include <sys/random.h>
#include <unistd.h>

namespace cli {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds READ_EVERY{10};
constexpr milliseconds CALLBACK_IDLE_WAIT{50};
constexpr int EXIT_FAILED = 1, EXIT_USAGE = 2;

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

// The run's loop: every board's course a turn at a time, the sinks served,
// signals, the status lines, and the end of the run.
class CScanRun {
public:
    CScanRun(const SScanOptions& opt, const SScanLayout& layout)
        : m_Opt(opt), m_Layout(layout),
          // Rows on the same terminal would be torn by the redrawn lines.
          m_Status(isatty(STDERR_FILENO) == 1 &&
                   !(std::any_of(opt.vOutputs.begin(), opt.vOutputs.end(),
                                 [](const SOutput& o) { return o.strPattern.empty(); }) &&
                     isatty(STDOUT_FILENO) == 1)),
          m_RunStatus(m_Status), m_Sinks(opt, layout), m_Shared(opt, layout, m_Sinks, m_Status, MakeRunId())
    {
    }

    int Run();
    void OnCallback();
    void OnIdle();

private:
    bool RegisterBoards();
    void HandleSignals(Clock::time_point now);
    void FlushOutputs(Clock::time_point now, bool bAll);
    void SinkFailed(IRowSink& sink);
    std::vector<SLinkCounters> Counters();
    void UpdateStatus(Clock::time_point now, bool bForce) { m_RunStatus.Update(m_vRuns, m_Sinks, now, bForce); }
    void Wait();
    void Say(const std::string& strBoard, const std::string& strLine) { m_Shared.Say(strBoard, strLine); }

    const SScanOptions& m_Opt;
    const SScanLayout& m_Layout;
    CStatusLines m_Status;
    CRunStatus m_RunStatus;
    CRunSinks m_Sinks;   // the files in the order given, then the broker
    SRunShared m_Shared;
    std::deque<CBoardCourse> m_vRuns;   // a deque: courses stay in place
    bool m_bAborted = false;
    bool m_bOutputFailed = false;
    bool m_bInIdle = false;
};

CScanRun* g_pRun = nullptr;

void OnDriverCallback()
{
    if (g_pRun) g_pRun->OnCallback();
}

void OnDriverIdle(void* pCtx) { static_cast<CScanRun*>(pCtx)->OnIdle(); }

bool CScanRun::RegisterBoards()
{
    for (CBoardCourse& r : m_vRuns) {
        std::string strError;
        if (!r.Board().Register(m_Opt.eMode, &OnDriverCallback, strError)) {
            Say(r.Label(), strError);
            return false;
        }
    }
    return true;
}

int CScanRun::Run()
{
    std::vector<std::string> vBoards;
    for (const SBoardAddr& a : m_Opt.vBoards) {
        m_vRuns.emplace_back(m_Shared, m_vRuns.size(), a);
        vBoards.push_back(m_vRuns.back().Label());
    }
    m_Shared.nBoards = m_vRuns.size();
    if (std::string strError; !m_Sinks.CheckFiles(vBoards, strError)) {
        Say("", strError);
        return EXIT_USAGE;
    }
    if (!m_Sinks.MakeSinks(vBoards) || !RegisterBoards()) return EXIT_FAILED;
    if (std::string strError; !m_Sinks.StartSinks(strError)) {
        Say("", strError);
        return EXIT_FAILED;
    }
    g_pRun = this;
    ravix_set_idle_hook(&OnDriverIdle, this);

    Clock::time_point now = Clock::now();
    for (CBoardCourse& r : m_vRuns) r.Connect(now);
    for (;;) {
        now = Clock::now();
        HandleSignals(now);
        for (CBoardCourse& r : m_vRuns) r.Step(now);
        now = Clock::now();
        FlushOutputs(now, false);
        if (std::all_of(m_vRuns.begin(), m_vRuns.end(), [](const CBoardCourse& r) { return r.Ended(); })) break;
        UpdateStatus(now, false);
        Wait();
        if (IsCallbackMode(m_Opt.eMode)) ravix_pump_messages();
    }
    ravix_set_idle_hook(nullptr, nullptr);
    g_pRun = nullptr;
    UpdateStatus(Clock::now(), true);
    m_Status.Finish();
    for (CBoardCourse& r : m_vRuns) r.EndToSinks();
    FlushOutputs(Clock::now(), true);
    const std::vector<SLinkCounters> vCounters = Counters();
    for (CRunSinks::SSink& k : m_Sinks.All()) {
        if (!k.p->Close(vCounters) && !m_bOutputFailed) {
            m_bOutputFailed = true;
            if (!k.p->Quiet()) Say("", k.p->Error());
        }
    }
    Counters();   // the rows written, now that every file is closed
    for (const CBoardCourse& r : m_vRuns) {
        // A row received that a file lacks is a failed run, whatever else
        // went well.
        const SBoardRecord& rec = r.Record();
        if (!m_Sinks.Files() || rec.counters.ullRowsWritten >= rec.ullScans) continue;
        if (!m_bOutputFailed)
            Say(r.Label(), std::to_string(rec.ullScans - rec.counters.ullRowsWritten) +
                               " rows received did not reach every file");
        m_bOutputFailed = true;
    }
    const int nFailed = m_bOutputFailed || m_Shared.bBoardFailed ? EXIT_FAILED : 0;
    SayEndSummary(m_Shared, m_vRuns);
    for (const CRunSinks::SSink& k : m_Sinks.All())
        if (const std::string strNote = k.p->EndNote(); !strNote.empty()) Say("", strNote);
    const int nStatus = StopSignalCount() > 0 && !m_bOutputFailed ? 130 : nFailed;
    // A summary that cannot be written fails the run.
    return WriteSummaryFile(m_Shared, m_vRuns, nStatus) ? nStatus : EXIT_FAILED;
}

void CScanRun::HandleSignals(Clock::time_point now)
{
    const int n = StopSignalCount();
    if (n == 0) return;
    DrainStopSignalFd();
    if (!m_Shared.bStopAll) {
        m_Shared.bStopAll = true;
        Say("", "stopping every board (once more to stop without waiting for the boards)");
        for (CBoardCourse& r : m_vRuns) r.StopAsked("stopped by a signal", now);
    }
    if (n >= 2 && !m_bAborted) {
        m_bAborted = true;
        for (CBoardCourse& r : m_vRuns) r.Abort(now);
    }
}

void CScanRun::OnCallback()
{
    for (CBoardCourse& r : m_vRuns) r.OnCallback();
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

std::vector<SLinkCounters> CScanRun::Counters()
{
    std::vector<SLinkCounters> v;
    for (CBoardCourse& r : m_vRuns) {
        r.SetRowsWritten(m_Sinks.RowsWritten(v.size()));
        v.push_back(r.Record().counters);
    }
    return v;
}

void CScanRun::FlushOutputs(Clock::time_point now, bool bAll)
{
    (void)bAll;   // the sinks' Close writes the rest
    // The sinks that did not fail go on: the broker still gets what comes
    // while the boards stop.
    const std::vector<SLinkCounters> vCounters = Counters();
    for (CRunSinks::SSink& k : m_Sinks.All()) {
        if (k.bFailed || k.p->Service(now, vCounters)) continue;
        k.bFailed = true;
        if (!m_bOutputFailed) SinkFailed(*k.p);
    }
    // Inside the driver's waits no board is stopped: the main loop does it.
    if (m_bOutputFailed && !m_Shared.bStopAll && !m_bInIdle) {
        m_Shared.bStopAll = true;
        for (CBoardCourse& r : m_vRuns) r.StopAsked("stopped: an output failed", now);
    }
}

void CScanRun::SinkFailed(IRowSink& sink)
{
    m_bOutputFailed = true;
    // A reader that went away (| head) needs no message; the boards are
    // stopped all the same. The message is given once, here.
    if (!sink.Quiet()) Say("", sink.Error() + "; stopping every board");
}

void CScanRun::Wait()
{
    std::vector<pollfd> v;
    v.push_back({StopSignalFd(), POLLIN, 0});
    if (IsCallbackMode(m_Opt.eMode)) v.push_back({ravix_message_fd(), POLLIN, 0});
    bool bRegular = false;
    for (const CBoardCourse& r : m_vRuns) {
        if (r.ProbeFd() >= 0) v.push_back({r.ProbeFd(), POLLOUT, 0});
        if (r.ReadsOnPace()) bRegular = true;
    }
    const int nTimeout = static_cast<int>(bRegular ? READ_EVERY.count() : CALLBACK_IDLE_WAIT.count());
    int r;
    do {
        r = poll(v.data(), v.size(), nTimeout);
    } while (r < 0 && errno == EINTR && StopSignalCount() == 0);
}

}  // namespace

int RunScan(const SScanOptions& opt, const SScanLayout& layout)
{
    CScanRun run(opt, layout);
    return run.Run();
}

}  // namespace cli
