#include "Hdf5Sink.h"

#include "OutputFiles.h"
#include "StopSignals.h"
#include "TimeAxis.h"

#include <map>
#include <unistd.h>

namespace cli {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds HAND_OFF_EVERY{100};
// A file is flushed once a row waits that long (the writer looks every
// WRITER_WAIT at most): rows reach the disk under a second after they came.
// Each flush costs the library's metadata work and a dozen writes per file
// whatever it holds, so the age is as long as that promise allows.
constexpr double FLUSH_AGE = 0.85;
constexpr std::chrono::milliseconds WRITER_WAIT{100};
// An open file in the single-writer mode holds a little more of the
// library's memory with every flush (about 1 kB a second a file at 1000
// rows a second) until it is closed: opened anew this often, the tool's
// memory stays flat, at a cost of about one percent of its processor time.
constexpr std::chrono::seconds REOPEN_EVERY{30};
constexpr std::size_t NO_GROUP = ~std::size_t(0);

int64_t Nanos(WallTime t)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

}  // namespace

CHdf5Sink::CHdf5Sink(const std::string& strPattern, const SRotation& rot, const std::vector<std::string>& vBoards,
                     std::size_t nColumns, bool bOverwrite, int nDeflate)
    : m_Rot(rot), m_nColumns(nColumns), m_nDeflate(nDeflate), m_bOverwrite(bOverwrite), m_vAxes(vBoards.size()),
      m_vFilesOf(vBoards.size()),
      m_vNoCountersOf(vBoards.size()),
      m_vRowsWritten(new std::atomic<uint64_t>[vBoards.size()]), m_vStopping(new std::atomic<bool>[vBoards.size()]),
      m_vStates(vBoards.size())
{
    std::map<std::string, std::size_t> byName;
    const std::string strRotating = rot.Rotates() ? WithSequence(strPattern) : strPattern;
    for (std::size_t n = 0; n < vBoards.size(); ++n) {
        m_vRowsWritten[n] = 0;
        m_vStopping[n] = false;
        const std::string strName = ExpandOutputName(strRotating, vBoards[n]);
        auto [it, bNew] = byName.emplace(strName, m_vFiles.size());
        if (bNew) {
            SFile& f = m_vFiles.emplace_back();
            f.strPattern = strName;
            f.vGroupOf.assign(vBoards.size(), NO_GROUP);
            // A new run numbers on after the files already there.
            f.nSeq = FirstSequence(strName) - 1;
        }
        m_vFiles[it->second].vBoards.push_back(n);
        m_vFileOf.push_back(it->second);
        m_vBlocks.push_back(NewBlock());
    }
    const CStopSignalsBlocked blocked;   // the writer takes no Ctrl+C
    m_Thread = std::thread(&CHdf5Sink::WriterLoop, this);
}

CHdf5Sink::~CHdf5Sink()
{
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        m_bStop = true;
    }
    m_Cond.notify_one();
    if (m_Thread.joinable()) m_Thread.join();
}

std::unique_ptr<SRowBlock> CHdf5Sink::NewBlock()
{
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_vFree.empty()) {
            std::unique_ptr<SRowBlock> p = std::move(m_vFree.back());
            m_vFree.pop_back();
            return p;
        }
    }
    return std::make_unique<SRowBlock>();
}

void CHdf5Sink::Recycle(std::unique_ptr<SRowBlock> p)
{
    if (!p) return;
    p->Clear();
    const std::lock_guard<std::mutex> lock(m_Mutex);
    m_vFree.push_back(std::move(p));
}

void CHdf5Sink::HandOff(std::size_t nBoard, EItem eKind, const SLinkCounters* pCounters)
{
    SegmentStarted(nBoard);
    SItem item;
    item.eKind = eKind;
    item.nBoard = nBoard;
    if (pCounters) item.counters = *pCounters;
    item.pBlock = std::move(m_vBlocks[nBoard]);
    item.pBlock->nBoard = nBoard;
    m_vBlocks[nBoard] = NewBlock();
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        m_vQueue.push_back(std::move(item));
    }
    m_Cond.notify_one();
}

void CHdf5Sink::BoardBegun(std::size_t nBoard, const SBoardMeta& meta)
{
    SItem item;
    item.eKind = EItem::Begin;
    item.nBoard = nBoard;
    item.pMeta = std::make_unique<SBoardMeta>(meta);
    m_vAxes[nBoard].fPeriodNext = PeriodNanos(meta.fScanRate);
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        m_vQueue.push_back(std::move(item));
    }
    m_Cond.notify_one();
}

// The segment's first delivery is over: its start is now known.
void CHdf5Sink::SegmentStarted(std::size_t nBoard)
{
    SAxis& a = m_vAxes[nBoard];
    if (!a.bPending) return;
    a.bPending = false;
    a.llStart = SegmentStart(a.llArrival, a.ullPendingRows, a.fPeriod, a.bFloor, a.llFloor);
    SRowBlock& b = *m_vBlocks[nBoard];
    if (a.nMark < b.vSegments.size()) b.vSegments[a.nMark].llTime = a.llStart;
}

void CHdf5Sink::Row(std::size_t nBoard, const SRow& row)
{
    SRowBlock& b = *m_vBlocks[nBoard];
    SAxis& a = m_vAxes[nBoard];
    const uint64_t ullRow = b.Rows();
    const int64_t llArrival = Nanos(row.tArrival);
    const bool bDelivery = b.vArrivals.empty() || llArrival != a.llArrival;
    if (bDelivery) {
        SegmentStarted(nBoard);
        b.vArrivals.push_back({ullRow, llArrival});
    }
    if (a.bNewSegment || row.ullScan != a.ullNextScan) {
        SegmentStarted(nBoard);
        // The earliest this segment may start: a period after the last row.
        a.bFloor = a.bAny;
        if (a.bAny)
            a.llFloor = RowTimeOf(a.llStart, a.ullNextScan - 1 - a.ullFirstScan, a.fPeriod) +
                        static_cast<int64_t>(std::max(a.fPeriodNext, 1.0));
        a.bNewSegment = false;
        a.bPending = true;
        a.fPeriod = a.fPeriodNext;
        a.ullFirstScan = row.ullScan;
        a.ullPendingRows = 0;
        a.nMark = b.vSegments.size();
        b.vSegments.push_back({ullRow, row.ullScan, 0, a.fPeriod, true});
    } else if (ullRow == 0) {
        b.vSegments.push_back({0, row.ullScan, RowTimeOf(a.llStart, row.ullScan - a.ullFirstScan, a.fPeriod),
                               a.fPeriod, false});
    }
    if (a.bPending) ++a.ullPendingRows;
    a.llArrival = llArrival;
    a.bAny = true;
    a.ullNextScan = row.ullScan + 1;
    b.vVolts.insert(b.vVolts.end(), row.pVolts, row.pVolts + std::min(row.nVolts, m_nColumns));
    b.vVolts.resize(b.vScan.size() * m_nColumns + m_nColumns, 0.0);
    b.vDigital.push_back(row.bDigIn);
    b.vFlags.push_back(RowFlags(row) & ~ROW_GAP);   // the gaps have a dataset of their own
    b.vScan.push_back(row.ullScan);
}

void CHdf5Sink::LinkResumed(std::size_t nBoard, WallTime tLost, WallTime tResumed)
{
    SRowBlock& b = *m_vBlocks[nBoard];
    b.vGaps.push_back({b.Rows(), Nanos(tLost), Nanos(tResumed)});
    m_vAxes[nBoard].bNewSegment = true;
}

void CHdf5Sink::BoardResumed(std::size_t nBoard, const SBoardMeta& meta)
{
    m_vAxes[nBoard].fPeriodNext = PeriodNanos(meta.fScanRate);
}

void CHdf5Sink::BoardEnded(std::size_t nBoard, const SLinkCounters& counters)
{
    HandOff(nBoard, EItem::End, &counters);
}

bool CHdf5Sink::Service(Clock::time_point now, const std::vector<SLinkCounters>& vCounters)
{
    if (now - m_tLastHandOff >= HAND_OFF_EVERY) {
        m_tLastHandOff = now;
        for (std::size_t n = 0; n < m_vBlocks.size(); ++n)
            if (m_vBlocks[n]->Rows() > 0 || !m_vBlocks[n]->vGaps.empty())
                HandOff(n, EItem::Rows, n < vCounters.size() ? &vCounters[n] : nullptr);
    }
    return !m_bFailed;
}

bool CHdf5Sink::Close(const std::vector<SLinkCounters>& vCounters)
{
    for (std::size_t n = 0; n < m_vBlocks.size(); ++n)
        if (m_vBlocks[n]->Rows() > 0 || !m_vBlocks[n]->vGaps.empty())
            HandOff(n, EItem::Rows, n < vCounters.size() ? &vCounters[n] : nullptr);
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        m_bStop = true;
    }
    m_Cond.notify_one();
    if (m_Thread.joinable()) m_Thread.join();
    return !m_bFailed;
}

std::string CHdf5Sink::Error() const
{
    const std::lock_guard<std::mutex> lock(m_Mutex);
    return m_strError;
}

std::vector<std::string> CHdf5Sink::Files(std::size_t nBoard) const
{
    const std::lock_guard<std::mutex> lock(m_Mutex);
    return m_vFilesOf[nBoard];
}

std::vector<SFileNote> CHdf5Sink::FilesWithoutCounters(std::size_t nBoard) const
{
    const std::lock_guard<std::mutex> lock(m_Mutex);
    return m_vNoCountersOf[nBoard];
}

void CHdf5Sink::NoteNoCounters(const SFile& f, const std::string& strPath, const std::string& strWhy)
{
    const std::lock_guard<std::mutex> lock(m_Mutex);
    for (const std::size_t b : f.vBoards)
        if (f.vGroupOf[b] != NO_GROUP) m_vNoCountersOf[b].push_back({strPath, strWhy});
}

void CHdf5Sink::Fail(const std::string& strError)
{
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_strError.empty()) m_strError = strError;
    }
    m_bFailed = true;
    // What was flushed stays in the file; nothing more is written.
    for (SFile& f : m_vFiles) {
        if (f.pFile) {
            NoteNoCounters(f, f.pFile->Path(), strError);
            f.pFile->Abandon();
        }
        f.pFile.reset();
        f.bDone = true;
        for (SItem& it : f.vPending) Recycle(std::move(it.pBlock));
        f.vPending.clear();
    }
}

void CHdf5Sink::WriterLoop()
{
    for (;;) {
        std::vector<SItem> v;
        bool bStop = false;
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            m_Cond.wait_for(lock, WRITER_WAIT, [&] { return m_bStop || !m_vQueue.empty(); });
            v.swap(m_vQueue);
            bStop = m_bStop;
        }
        for (SItem& item : v) Process(item);
        if (!m_bFailed) FlushDue();
        if (bStop) break;
    }
    for (SFile& f : m_vFiles) {
        if (!m_bFailed && !f.pFile && !f.bDone) {
            // Boards still connecting when the run ended: what came is kept.
            bool bAny = false;
            for (const std::size_t b : f.vBoards) bAny = bAny || m_vStates[b].pMeta;
            if (bAny && Create(f)) {
                while (!f.vPending.empty() && !m_bFailed) {
                    SItem item = std::move(f.vPending.front());
                    f.vPending.pop_front();
                    WriteRows(f, item);   // a failure empties vPending
                }
            }
        }
        if (!m_bFailed && f.pFile) CloseFile(f);
        f.pFile.reset();
    }
}

void CHdf5Sink::Process(SItem& item)
{
    if (m_bFailed) {
        Recycle(std::move(item.pBlock));
        return;
    }
    SBoardState& st = m_vStates[item.nBoard];
    SFile& f = m_vFiles[m_vFileOf[item.nBoard]];
    if (item.eKind == EItem::Begin) {
        st.pMeta = std::move(item.pMeta);
        TryCreate(f);
        return;
    }
    st.counters = item.counters;
    const bool bEnd = item.eKind == EItem::End;
    if (bEnd) {
        st.bEnded = true;
        st.tEnd = std::chrono::system_clock::now();
    }
    if (f.pFile) {
        WriteRows(f, item);
    } else if (item.pBlock && (item.pBlock->Rows() > 0 || !item.pBlock->vGaps.empty())) {
        f.vPending.push_back(std::move(item));
    } else {
        Recycle(std::move(item.pBlock));
    }
    if (!bEnd || m_bFailed) return;
    if (!f.pFile) TryCreate(f);
    bool bAllEnded = true;
    for (const std::size_t b : f.vBoards) bAllEnded = bAllEnded && m_vStates[b].bEnded;
    if (bAllEnded && f.pFile) {
        CloseFile(f);
        f.bDone = true;
    }
}

void CHdf5Sink::TryCreate(SFile& f)
{
    if (f.pFile || f.bDone) return;
    // The single-writer mode takes no new group: a file is created once
    // each of its boards began or ended.
    bool bAny = false;
    for (const std::size_t b : f.vBoards) {
        if (!m_vStates[b].pMeta && !m_vStates[b].bEnded) return;
        bAny = bAny || m_vStates[b].pMeta;
    }
    if (!bAny) {
        f.bDone = true;   // no board of it ever began: no file
        return;
    }
    if (!Create(f)) return;
    while (!f.vPending.empty() && !m_bFailed) {
        SItem item = std::move(f.vPending.front());
        f.vPending.pop_front();
        WriteRows(f, item);   // a failure empties vPending
    }
}

bool CHdf5Sink::Create(SFile& f)
{
    ++f.nSeq;
    const std::string strPath = ExpandSequence(f.strPattern, f.nSeq);
    std::vector<const SBoardMeta*> vMetas;
    std::fill(f.vGroupOf.begin(), f.vGroupOf.end(), NO_GROUP);
    for (const std::size_t b : f.vBoards) {
        const SBoardState& st = m_vStates[b];
        // A rotated file holds the boards that still scan.
        if (!st.pMeta || (f.nSeq > 1 && st.bEnded)) continue;
        f.vGroupOf[b] = vMetas.size();
        vMetas.push_back(st.pMeta.get());
    }
    auto p = std::make_unique<CHdf5File>();
    std::string strError;
    if (!p->Create(strPath, f.nSeq, vMetas, m_nDeflate, strError, m_bOverwrite)) {
        Fail(strError);
        return false;
    }
    f.pFile = std::move(p);
    f.tOpened = f.tReopened = Clock::now();
    f.bRotateDue = false;
    f.vFiles.push_back(strPath);
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        for (const std::size_t b : f.vBoards)
            if (f.vGroupOf[b] != NO_GROUP) m_vFilesOf[b].push_back(strPath);
    }
    f.vKept.push_back(strPath);
    for (const std::string& strOld : FilesBeyondKeep(f.vKept, m_Rot.nKeep)) unlink(strOld.c_str());
    return true;
}

bool CHdf5Sink::WriteRows(SFile& f, SItem& item)
{
    std::unique_ptr<SRowBlock> p = std::move(item.pBlock);
    if (!p || (p->Rows() == 0 && p->vGaps.empty())) {
        Recycle(std::move(p));
        return true;
    }
    // The end of a run never starts a file: the last rows of its boards
    // go where the rows before them went.
    bool bStopping = true;
    for (const std::size_t b : f.vBoards)
        bStopping = bStopping && (m_vStopping[b] || m_vStates[b].bEnded || f.vGroupOf[b] == NO_GROUP);
    const bool bRotate =
        f.bRotateDue ||
        (m_Rot.optSeconds && std::chrono::duration<double>(Clock::now() - f.tOpened).count() >= *m_Rot.optSeconds);
    if (bRotate && !bStopping && item.eKind != EItem::End && p->Rows() > 0) {
        if (!CloseFile(f) || !Create(f)) {
            Recycle(std::move(p));
            return false;
        }
    }
    const std::size_t nGroup = f.vGroupOf[item.nBoard];
    std::string strError;
    const bool bOk = nGroup == NO_GROUP || f.pFile->Append(nGroup, *p, strError);
    Recycle(std::move(p));
    if (!bOk) Fail(strError);
    return bOk;
}

bool CHdf5Sink::FlushFile(SFile& f, double fTailAge)
{
    std::string strError;
    if (!f.pFile->Flush(fTailAge, strError)) {
        Fail(strError);
        return false;
    }
    for (const std::size_t b : f.vBoards)
        if (f.vGroupOf[b] != NO_GROUP)
            m_vRowsWritten[b] = m_vStates[b].ullEarlierFiles + f.pFile->FlushedRows(f.vGroupOf[b]);
    return true;
}

void CHdf5Sink::FlushDue()
{
    for (SFile& f : m_vFiles) {
        // Rows of a chunk not yet full are held while they are younger than
        // the flush age: each chunk then goes to the file once, when full.
        if (!f.pFile || f.pFile->PendingAge() < FLUSH_AGE) continue;
        if (!FlushFile(f, FLUSH_AGE - 0.5 * std::chrono::duration<double>(WRITER_WAIT).count())) return;
        if (m_Rot.optBytes && f.pFile->Size() >= *m_Rot.optBytes) f.bRotateDue = true;
        const Clock::time_point tNow = Clock::now();
        if (tNow - f.tReopened >= REOPEN_EVERY) {
            f.tReopened = tNow;
            std::string strError;
            if (!f.pFile->Reopen(strError)) {
                Fail(strError);
                return;
            }
        }
    }
}

bool CHdf5Sink::CloseFile(SFile& f)
{
    if (!FlushFile(f, 0.0)) return false;
    for (const std::size_t b : f.vBoards) m_vStates[b].ullEarlierFiles = m_vRowsWritten[b];
    std::string strError;
    std::vector<SGroupEnd> vEnds;
    for (const std::size_t b : f.vBoards) {
        if (f.vGroupOf[b] == NO_GROUP) continue;
        SGroupEnd e;
        e.counters = m_vStates[b].counters;
        e.counters.ullRowsWritten = m_vRowsWritten[b];
        e.tEnd = m_vStates[b].bEnded ? m_vStates[b].tEnd : std::chrono::system_clock::now();
        vEnds.push_back(e);
    }
    const bool bOk = f.pFile->Close(vEnds, strError);
    if (!bOk) {
        Fail(strError);   // notes the file
        return false;
    }
    f.pFile.reset();
    return true;
}

bool CHdf5Sink::KeepingUp() const
{
    constexpr std::size_t BLOCKS_BEHIND = 8;
    std::lock_guard<std::mutex> lock(m_Mutex);
    return !m_bFailed && m_vQueue.size() <= BLOCKS_BEHIND * (m_vBlocks.size() + 1);
}

}  // namespace cli
