/*
 * Turns the rows of each board into batches and status messages and hands them to a CMqttLink.
 * Start comes first, as it creates the link that the other calls use. A row goes through m_Clock,
 * which settles its time, to Add and into the board's open batch; SendBatch encodes that batch
 * when it is full, too old or cut off by an event of the board. Calls that mark such an event
 * release the waiting rows first, so that these are added under the old state. Close sends the
 * rest, waits for the broker within a limit and settles what was not delivered.
 */
#include "Publisher.h"

#include "PasswordFile.h"
#include "platform/RegularFile.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace cli {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds BATCH_EVERY{100};
// Also the longest a batch stays open when --batch sets its size.
constexpr milliseconds STATUS_EVERY{2000};
constexpr milliseconds FINISH_LIMIT{5000};
constexpr std::size_t PASSWORD_FILE_CAP = 64 * 1024;   // a password is a line; more is not one

std::string NowIso() { return IsoLocalTime(std::chrono::system_clock::now()); }

}  // namespace

CPublisher::CPublisher(const SPublishOptions& opt, const std::vector<std::string>& vBoards, std::size_t nColumns,
                       std::size_t nPointsPerScan)
    : m_Opt(opt), m_nPointsPerScan(nPointsPerScan), m_Clock(vBoards.size())
{
    // The position in m_vBoards is the board number n of the other calls, and the link gets its
    // topics in the same order.
    for (const std::string& s : vBoards) m_vBoards.emplace_back(nColumns).strLabel = s;
}

bool CPublisher::Start(std::string& strError)
{
    SMqttSettings s;
    s.url = m_Opt.url;
    s.nQos = m_Opt.nQos;
    s.nQueue = m_Opt.nQueue;
    s.strCaFile = m_Opt.strCaFile;
    s.strCertFile = m_Opt.strCertFile;
    s.strKeyFile = m_Opt.strKeyFile;
    if (!m_Opt.strPasswordFile.empty()) {
        // Read without blocking, and only from a regular file: a FIFO
        // under the name must not hold the tool in its open.
        std::string strText;
        const plat::ERegularFile e = plat::ReadRegularFile(m_Opt.strPasswordFile, PASSWORD_FILE_CAP, &strText);
        if (e != plat::ERegularFile::Read || strText.empty()) {
            strError = "cannot read the password file '" + m_Opt.strPasswordFile + "'" +
                       (e == plat::ERegularFile::NotRegular ? ": not a regular file" : "");
            return false;
        }
        // Only the first line is the password: "abc\r\nxyz" gives "abc". Without a newline find
        // returns npos and the whole text is taken.
        std::string strLine = strText.substr(0, strText.find('\n'));
        if (!strLine.empty() && strLine.back() == '\r') strLine.pop_back();
        s.optPassword = strLine;
        // As ssh does with a key: used, but not without a word.
        if (struct stat st{}; stat(m_Opt.strPasswordFile.c_str(), &st) == 0)
            if (const std::string strWarning = PasswordModeWarning(m_Opt.strPasswordFile, st.st_mode); !strWarning.empty())
                std::fprintf(stderr, "ravix: %s\n", strWarning.c_str());
    } else if (const char* psz = std::getenv("RAVIX_MQTT_PASSWORD")) {
        // Looked up only when no password file was named. A variable that is set but empty still
        // sets optPassword, and so still asks for a user name below.
        s.optPassword = psz;
    }
    if (s.optPassword && s.url.strUser.empty()) {
        strError = "a password needs a user name: mqtt://USER@HOST/PREFIX";
        return false;
    }
    std::vector<std::string> vBases;
    for (const SBoard& b : m_vBoards) vBases.push_back(BoardTopicBase(m_Opt.url.strPrefix, b.strLabel));
    m_pLink = std::make_unique<CMqttLink>(s, vBases);
    if (!m_pLink->Start(strError)) return false;
    m_tLastStatus = Clock::now();
    return true;
}

void CPublisher::BoardBegun(std::size_t n, const SBoardMeta& meta)
{
    // Rows still waiting belong to the time before this call, so they are released before the
    // clock learns the new rate.
    AddWaiting();
    m_Clock.SetRate(n, meta.fScanRate);
    SBoard& b = m_vBoards.at(n);
    // The run's fields are filled before SendMeta, which writes them into the settings.
    b.run.strStarted = IsoLocalTime(meta.tStart);
    b.run.strTool = std::string("ravix ") + RAVIX_TOOL_VERSION;
    b.run.strPayload = m_Opt.ePayload == EPayload::Json ? "json" : "binary";
    b.run.ullBatchScans = m_Opt.ullBatchScans;
    SendMeta(n, meta);
}

void CPublisher::SendMeta(std::size_t n, const SBoardMeta& meta)
{
    SBoard& b = m_vBoards[n];
    b.strState = "scanning";
    m_pLink->SetMeta(n, MetaJson(meta, b.run));
    SendStatus(n);
}

void CPublisher::Row(std::size_t n, const SRow& row)
{
    // The callback adds the row to the board the clock names, with the host time the clock gives
    // it.
    m_Clock.Row(n, row, [this](std::size_t nBoard, const SRow& r, WallTime tHost) { Add(nBoard, r, tHost); });
}

// Any call but a row of the same delivery ends the delivery whose rows wait for their time.
void CPublisher::AddWaiting()
{
    m_Clock.Release([this](std::size_t nBoard, const SRow& r, WallTime tHost) { Add(nBoard, r, tHost); });
}

void CPublisher::Add(std::size_t n, const SRow& row, WallTime tHost)
{
    SBoard& b = m_vBoards[n];
    const int64_t llNs = NanosOf(row.tWhen);
    // A row that does not fit closes the open batch and becomes the first of the next one.
    if (!b.batch.Fits(row.ullScan, llNs)) SendBatch(n);
    // The age of a batch counts from its first row; Service compares this time with the wall
    // clock.
    if (b.batch.Empty()) b.llBatchHostNs = NanosOf(tHost);
    b.batch.Add(row.ullScan, llNs, row.pVolts, row.bDigIn, RowFlags(row));
    ++b.counts.ullScans;
    b.counts.ullPoints += m_nPointsPerScan;
    // The fault flags stay set for the rest of the run once a row has raised them, so a status
    // sent later still tells of it.
    b.counts.bChkSum = b.counts.bChkSum || row.bChkSumError;
    b.counts.bOverflow = b.counts.bOverflow || row.bOverflow;
    b.counts.bAdFault = b.counts.bAdFault || row.bAdFault;
    // With a batch size of 50 the 50th row sends the batch at once; with 0 only Service, a row
    // that does not fit or an event of the board does.
    if (m_Opt.ullBatchScans && b.batch.Rows() >= m_Opt.ullBatchScans) SendBatch(n);
}

void CPublisher::LinkLost(std::size_t n)
{
    AddWaiting();
    // Sends the partial batch now, so that no batch holds rows from both sides of the gap.
    SendBatch(n);
    m_vBoards.at(n).strState = "reconnecting";
    SendStatus(n);
}

void CPublisher::LinkResumed(std::size_t n, WallTime tLost, WallTime tResumed)
{
    AddWaiting();
    // The rows from before the gap have been released above, so the break touches only what comes
    // after.
    m_Clock.Break(n);
    SBoard& b = m_vBoards.at(n);
    // The settings and the status both carry this number, so both copies are set together. Nothing
    // is sent here: the new values go out when BoardResumed calls SendMeta, and until then the
    // state stays "reconnecting".
    b.counts.nResumes = ++b.run.nResumes;
    b.run.strResumed = IsoLocalTime(tResumed);
    // Gaps add up over the run: one of 12.5 s and one of 3 s give 15.5.
    b.counts.fSecondsLost += std::chrono::duration<double>(tResumed - tLost).count();
}

void CPublisher::BoardResumed(std::size_t n, const SBoardMeta& meta)
{
    AddWaiting();
    m_Clock.SetRate(n, meta.fScanRate);
    SendMeta(n, meta);
}

void CPublisher::BoardEnded(std::size_t n, const SLinkCounters&)
{
    AddWaiting();
    // The last rows go into the queue before the status says the board has ended. The state
    // "ended" then keeps Service and Close from sending another status for it.
    SendBatch(n);
    m_vBoards.at(n).strState = "ended";
    SendStatus(n);
}

void CPublisher::SendBatch(std::size_t n)
{
    SBoard& b = m_vBoards[n];
    // An empty batch sends nothing, so callers need not check before they call.
    if (b.batch.Empty()) return;
    SOutgoing m;
    m.strPayload = b.batch.Encode(m_Opt.ePayload);
    // Rows() has to be read before Clear().
    m.ullScans = b.batch.Rows();
    b.batch.Clear();
    // The result is not needed: a full queue counts the loss itself, and SendStatus fetches that
    // count.
    m_pLink->PushBatch(n, std::move(m));
}

void CPublisher::SendStatus(std::size_t n)
{
    SBoard& b = m_vBoards[n];
    const SLinkCounts k = m_pLink->Counts(n);
    // The link's numbers are totals since the start, so they replace the old ones instead of being
    // added. They are those of this moment: a batch pushed just before may not be acknowledged yet
    // and is then missing from batches_sent.
    b.counts.ullBatchesSent = k.ullBatchesSent;
    b.counts.ullBatchesDropped = k.ullBatchesDropped;
    b.counts.ullScansDropped = k.ullScansDropped;
    b.counts.ullBrokerReconnects = k.ullReconnects;
    m_pLink->SetStatus(n, StatusJson(b.strLabel, b.strState, NowIso(), b.counts));
}

bool CPublisher::Service(Clock::time_point now, const std::vector<SLinkCounters>&)
{
    if (m_bFinished) return true;
    AddWaiting();
    if (m_pLink->Fatal().size()) return false;
    // Time-based batches even with --batch: a slow scan still shows up.
    // A batch spans 100 ms of the run's row times: rows of a delivery are
    // spread back over the scan periods before it arrived, so a batch goes
    // out 100 ms after its first row was converted, not 100 ms after it
    // arrived. The pace is this machine's clock, never the board's, which
    // may drift ahead of it over a long run.
    const int64_t llBatchNs = std::chrono::nanoseconds(m_Opt.ullBatchScans ? STATUS_EVERY : BATCH_EVERY).count();
    // Batch times are wall-clock times, so the age needs the system clock; the steady now serves
    // only the status interval.
    const int64_t llNowNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    for (std::size_t n = 0; n < m_vBoards.size(); ++n) {
        const SBoard& b = m_vBoards[n];
        // In steps of 100 ms, a batch whose first row is timed 5.00 s still waits at 5.08 s and
        // goes out at the first call from 5.10 s on.
        if (!b.batch.Empty() && llNowNs - b.llBatchHostNs >= llBatchNs) SendBatch(n);
    }
    if (now - m_tLastStatus >= STATUS_EVERY) {
        // Counted from this call, not from when the status was due, so a late call does not bring
        // several in a row.
        m_tLastStatus = now;
        // A board whose end was announced stays announced (the status is retained).
        for (std::size_t n = 0; n < m_vBoards.size(); ++n)
            if (m_vBoards[n].strState != "ended") SendStatus(n);
    }
    return true;
}

bool CPublisher::Close(const std::vector<SLinkCounters>&)
{
    if (m_bFinished) return true;
    AddWaiting();
    // Set before the sending, so from here on Service leaves the batches alone and a second Close
    // does nothing.
    m_bFinished = true;
    for (std::size_t n = 0; n < m_vBoards.size(); ++n) {
        SendBatch(n);
        // A board whose end was announced is not announced again.
        if (m_vBoards[n].strState == "ended") continue;
        m_vBoards[n].strState = "ended";
        SendStatus(n);
    }
    // Waits up to 5 s. The counts are read only after it, as until then batches that are merely on
    // their way would count as undelivered.
    m_pLink->Finish(FINISH_LIMIT);
    for (std::size_t n = 0; n < m_vBoards.size(); ++n)
        if (ScansUndelivered(m_pLink->Counts(n)) > 0) m_bUndelivered = true;
    // A link that gave up fails the run in either case; lost scans do so only with
    // --mqtt-must-deliver.
    return m_pLink->Fatal().empty() && !(m_Opt.bMustDeliver && m_bUndelivered);
}

std::string CPublisher::Error() const
{
    // The link's own reason comes first, since it explains the lost scans too.
    if (std::string s = m_pLink->Fatal(); !s.empty()) return s;
    if (m_bUndelivered && m_Opt.bMustDeliver) return "not every scan reached the broker (--mqtt-must-deliver)";
    return "";
}

std::string CPublisher::SummaryFields(std::size_t n) const { return PublishSummaryFields(m_pLink->Counts(n)); }

std::string CPublisher::EndNote() const
{
    // The flag is set in Close, so there is no note before that.
    if (!m_bUndelivered) return "";
    uint64_t ullDropped = 0, ullQueued = 0, ullScans = 0;
    std::size_t nBoards = 0;
    for (std::size_t n = 0; n < m_vBoards.size(); ++n) {
        const SLinkCounts k = m_pLink->Counts(n);
        ullDropped += k.ullScansDropped;
        ullQueued += k.ullScansQueued;
        ullScans += m_vBoards[n].counts.ullScans;
        if (ScansUndelivered(k) > 0) ++nBoards;
    }
    // With 30 scans dropped and 20 queued of 1000 on one board it reads "50 of 1000 scans did not
    // reach the broker (30 dropped while it was away, 20 not delivered at the end; 1 board)".
    std::string s = std::to_string(ullDropped + ullQueued) + " of " + std::to_string(ullScans) +
                    " scans did not reach the broker (" + std::to_string(ullDropped) + " dropped while it was away, " +
                    std::to_string(ullQueued) + " not delivered at the end; " + std::to_string(nBoards) +
                    (nBoards == 1 ? " board" : " boards") + ")";
    if (!m_Opt.bMustDeliver && m_pLink->Fatal().empty()) s += "; the exit status counts them only with --mqtt-must-deliver";
    return s;
}

std::string CPublisher::StatusNote(std::size_t n) const
{
    const SLinkCounts k = m_pLink->Counts(n);
    std::string s;
    // Each part begins with ", " so that the note can follow other text; it is empty while the
    // broker is connected and nothing was dropped.
    if (!k.bConnected) s += ", broker away";
    if (k.ullBatchesDropped) s += ", " + std::to_string(k.ullScansDropped) + " scans not published";
    return s;
}

std::string CPublisher::SummaryNote(std::size_t n) const
{
    const SLinkCounts k = m_pLink->Counts(n);
    std::string s = "published " + std::to_string(k.ullBatchesSent) + " batches";
    if (k.ullBatchesDropped)
        s += ", dropped " + std::to_string(k.ullBatchesDropped) + " (" + std::to_string(k.ullScansDropped) +
             " scans) while the broker was away";
    // These are the batches the broker has not acknowledged, so the wording fits only after Close.
    if (k.nQueued) s += ", " + std::to_string(k.nQueued) + " batches not delivered at the end";
    if (k.ullReconnects) s += ", broker reconnected " + std::to_string(k.ullReconnects) + (k.ullReconnects == 1 ? " time" : " times");
    return s;
}

}  // namespace cli
