/*
 * Two threads meet here over one mutex. The scan loop fills one block per board without taking the
 * lock, then trades it for an empty one and queues the full one; WriterLoop takes the whole queue
 * at once and runs it through m_Files. News comes back through the IRecordingReport overrides,
 * which leave it in fields under the mutex or in atomics for the scan loop to read. Close hands
 * over the last rows before it stops the thread, while the destructor alone writes just what was
 * already queued.
 */
#include "Hdf5Sink.h"

#include "StopSignals.h"

namespace cli {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds HAND_OFF_EVERY{100};

}  // namespace

CHdf5Sink::CHdf5Sink(const std::string& strPattern, const SRotation& rot, const std::vector<std::string>& vBoards,
                     std::size_t nColumns, bool bOverwrite, int nDeflate)
    : m_nColumns(nColumns), m_vAxes(vBoards.size()), m_vFilesOf(vBoards.size()), m_vNoCountersOf(vBoards.size()),
      m_vRowsWritten(new std::atomic<uint64_t>[vBoards.size()]), m_vStopping(new std::atomic<bool>[vBoards.size()]),
      m_Files(strPattern, rot, vBoards, bOverwrite, nDeflate, *this)
{
    for (std::size_t n = 0; n < vBoards.size(); ++n) {
        m_vRowsWritten[n] = 0;
        m_vStopping[n] = false;
        m_vBlocks.push_back(NewBlock());
    }
    const CStopSignalsBlocked blocked;   // the writer takes no Ctrl+C
    // Started last, when the blocks and atomics exist, and while the guard above stands, because a
    // new thread inherits its creator's signal mask.
    m_Thread = std::thread(&CHdf5Sink::WriterLoop, this);
}

CHdf5Sink::~CHdf5Sink()
{
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        m_bStop = true;
    }
    m_Cond.notify_one();
    // After Close the thread is already joined, so this does nothing then.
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
    // Emptied before it joins the pool, since NewBlock gives a pooled block out as it is.
    p->Clear();
    const std::lock_guard<std::mutex> lock(m_Mutex);
    m_vFree.push_back(std::move(p));
}

void CHdf5Sink::HandOff(std::size_t nBoard, EItem eKind, const SLinkCounters* pCounters)
{
    // The run hands over whole deliveries: the one placed last is over.
    if (m_vAxes[nBoard].axis.DeliveryOver()) MarkStart(nBoard);
    SItem item;
    item.eKind = eKind;
    item.nBoard = nBoard;
    if (pCounters) item.counters = *pCounters;
    // From here the block is the writer's, so a segment start still owed to it must be marked
    // before this move.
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
    // A copy for the writer to keep, as each rotated file is created from it again.
    item.pMeta = std::make_unique<SBoardMeta>(meta);
    m_vAxes[nBoard].axis.SetRate(meta.fScanRate);
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        m_vQueue.push_back(std::move(item));
    }
    m_Cond.notify_one();
}

void CHdf5Sink::MarkStart(std::size_t nBoard)
{
    const SAxis& a = m_vAxes[nBoard];
    SRowBlock& b = *m_vBlocks[nBoard];
    // The block may hold no segment, as when only a gap came, so the index is checked first.
    if (a.nMark < b.vSegments.size()) b.vSegments[a.nMark].llTime = a.axis.Start();
}

void CHdf5Sink::Row(std::size_t nBoard, const SRow& row)
{
    SRowBlock& b = *m_vBlocks[nBoard];
    SAxis& a = m_vAxes[nBoard];
    const uint64_t ullRow = b.Rows();
    const int64_t llArrival = NanosOf(row.tArrival);
    // One entry per run of equal arrivals: three rows of one delivery add a single entry, at the
    // first of them.
    if (b.vArrivals.empty() || llArrival != b.vArrivals.back().llTime) b.vArrivals.push_back({ullRow, llArrival});
    a.axis.Place(row.ullScan, llArrival);
    // The segment before this row may have ended its waiting just now.
    if (a.axis.Settled()) MarkStart(nBoard);
    if (a.axis.Began()) {
        // Its time is filled in once its first delivery is over.
        a.nMark = b.vSegments.size();
        b.vSegments.push_back({ullRow, row.ullScan, 0, a.axis.Period(), true});
    } else if (ullRow == 0) {
        // A block's first row carries on a segment whose start is known:
        // the block before ended a delivery.
        b.vSegments.push_back({0, row.ullScan, a.axis.TimeOf(row.ullScan), a.axis.Period(), false});
    }
    b.vVolts.insert(b.vVolts.end(), row.pVolts, row.pVolts + std::min(row.nVolts, m_nColumns));
    // vScan does not count this row yet, hence the extra m_nColumns. With 3 columns and 2 rows
    // held, a row of 2 values makes 8, and this pads to 9 with 0.0; surplus values were cut above.
    b.vVolts.resize(b.vScan.size() * m_nColumns + m_nColumns, 0.0);
    b.vDigital.push_back(row.bDigIn);
    b.vFlags.push_back(RowFlags(row) & ~ROW_GAP);   // the gaps have a dataset of their own
    b.vScan.push_back(row.ullScan);
}

void CHdf5Sink::LinkResumed(std::size_t nBoard, WallTime tLost, WallTime tResumed)
{
    SRowBlock& b = *m_vBlocks[nBoard];
    // Rows() is the index the next row will get, so the gap stands just before it.
    b.vGaps.push_back({b.Rows(), NanosOf(tLost), NanosOf(tResumed)});
    m_vAxes[nBoard].axis.Break();
}

void CHdf5Sink::BoardResumed(std::size_t nBoard, const SBoardMeta& meta)
{
    m_vAxes[nBoard].axis.SetRate(meta.fScanRate);
}

void CHdf5Sink::BoardEnded(std::size_t nBoard, const SLinkCounters& counters)
{
    // Queued even when the block is empty, because the item itself tells the writer that the board
    // ended.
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
    // The blocks must be queued before m_bStop is set, as the writer leaves its loop after the
    // batch it takes with the stop.
    for (std::size_t n = 0; n < m_vBlocks.size(); ++n)
        if (m_vBlocks[n]->Rows() > 0 || !m_vBlocks[n]->vGaps.empty())
            HandOff(n, EItem::Rows, n < vCounters.size() ? &vCounters[n] : nullptr);
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        m_bStop = true;
    }
    m_Cond.notify_one();
    if (m_Thread.joinable()) m_Thread.join();
    // Read after the join, so a failure while the files were being finished counts too.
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

void CHdf5Sink::WriterFailed(const std::string& strError)
{
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        // The reason is stored before the flag is raised, so whoever sees m_bFailed set finds it
        // in Error().
        if (m_strError.empty()) m_strError = strError;
    }
    m_bFailed = true;
}

void CHdf5Sink::FileStarted(const std::vector<std::size_t>& vBoards, const std::string& strPath)
{
    const std::lock_guard<std::mutex> lock(m_Mutex);
    for (const std::size_t b : vBoards) m_vFilesOf[b].push_back(strPath);
}

void CHdf5Sink::FileWithoutCounters(const std::vector<std::size_t>& vBoards, const SFileNote& note)
{
    const std::lock_guard<std::mutex> lock(m_Mutex);
    for (const std::size_t b : vBoards) m_vNoCountersOf[b].push_back(note);
}

// ullRows is a running total, so it replaces the old value instead of being added.
void CHdf5Sink::RowsFlushed(std::size_t nBoard, uint64_t ullRows) { m_vRowsWritten[nBoard] = ullRows; }

bool CHdf5Sink::Stopping(std::size_t nBoard) const { return m_vStopping[nBoard]; }

void CHdf5Sink::WriterLoop()
{
    for (;;) {
        std::vector<SItem> v;
        bool bStop = false;
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            // The timeout lets FlushDue run by age even when no item arrives.
            m_Cond.wait_for(lock, WRITER_WAIT, [&] { return m_bStop || !m_vQueue.empty(); });
            v.swap(m_vQueue);
            // Read under the same lock as the swap, so everything queued before the stop is in
            // this batch.
            bStop = m_bStop;
        }
        for (SItem& item : v) m_Files.Process(item);
        if (!m_Files.Failed()) m_Files.FlushDue();
        if (bStop) break;
    }
    m_Files.Finish();
}

bool CHdf5Sink::KeepingUp() const
{
    constexpr std::size_t BLOCKS_BEHIND = 8;
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Counts items still queued, not the batch the writer is working on: with 4 boards, 40 still
    // passes and 41 does not.
    return !m_bFailed && m_vQueue.size() <= BLOCKS_BEHIND * (m_vBlocks.size() + 1);
}

}  // namespace cli
