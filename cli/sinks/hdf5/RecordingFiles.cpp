#include "RecordingFiles.h"

#include "OutputFiles.h"

#include <map>
#include <unistd.h>

namespace cli {

namespace {

// An open file in the single-writer mode holds a little more of the
// library's memory with every flush (about 1 kB a second a file at 1000
// rows a second) until it is closed: opened anew this often, the tool's
// memory stays flat, at a cost of about one percent of its processor time.
constexpr std::chrono::seconds REOPEN_EVERY{30};
constexpr std::size_t NO_GROUP = ~std::size_t(0);

}  // namespace

CRecordingFiles::CRecordingFiles(const std::string& strPattern, const SRotation& rot,
                                 const std::vector<std::string>& vBoards, bool bOverwrite, int nDeflate,
                                 IRecordingReport& report)
    : m_Rot(rot), m_bOverwrite(bOverwrite), m_nDeflate(nDeflate), m_Report(report), m_vStates(vBoards.size())
{
    std::map<std::string, std::size_t> byName;
    const std::string strRotating = rot.Rotates() ? WithSequence(strPattern) : strPattern;
    for (std::size_t n = 0; n < vBoards.size(); ++n) {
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
    }
}

void CRecordingFiles::Process(SItem& item)
{
    if (m_bFailed) {
        m_Report.Recycle(std::move(item.pBlock));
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
        m_Report.Recycle(std::move(item.pBlock));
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

void CRecordingFiles::TryCreate(SFile& f)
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

bool CRecordingFiles::Create(SFile& f)
{
    ++f.nSeq;
    const std::string strPath = ExpandSequence(f.strPattern, f.nSeq);
    std::vector<const SBoardMeta*> vMetas;
    std::fill(f.vGroupOf.begin(), f.vGroupOf.end(), NO_GROUP);
    for (const std::size_t b : f.vBoards) {
        const SBoardState& st = m_vStates[b];
        // A rotated file holds the boards that still scan; the run's first
        // file every board that began, whatever number it follows on from.
        if (!st.pMeta || (!f.vFiles.empty() && st.bEnded)) continue;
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
    m_Report.FileStarted(BoardsIn(f), strPath);
    f.vKept.push_back(strPath);
    for (const std::string& strOld : FilesBeyondKeep(f.vKept, m_Rot.nKeep)) unlink(strOld.c_str());
    return true;
}

bool CRecordingFiles::WriteRows(SFile& f, SItem& item)
{
    std::unique_ptr<SRowBlock> p = std::move(item.pBlock);
    if (!p || (p->Rows() == 0 && p->vGaps.empty())) {
        m_Report.Recycle(std::move(p));
        return true;
    }
    // The end of a run never starts a file: the last rows of its boards
    // go where the rows before them went.
    bool bStopping = true;
    for (const std::size_t b : f.vBoards)
        bStopping = bStopping && (m_Report.Stopping(b) || m_vStates[b].bEnded || f.vGroupOf[b] == NO_GROUP);
    const bool bRotate =
        f.bRotateDue ||
        (m_Rot.optSeconds && std::chrono::duration<double>(Clock::now() - f.tOpened).count() >= *m_Rot.optSeconds);
    if (bRotate && !bStopping && item.eKind != EItem::End && p->Rows() > 0) {
        if (!CloseFile(f) || !Create(f)) {
            m_Report.Recycle(std::move(p));
            return false;
        }
    }
    const std::size_t nGroup = f.vGroupOf[item.nBoard];
    std::string strError;
    const bool bOk = nGroup == NO_GROUP || f.pFile->Append(nGroup, *p, strError);
    m_Report.Recycle(std::move(p));
    if (!bOk) Fail(strError);
    return bOk;
}

bool CRecordingFiles::FlushFile(SFile& f, double fTailAge)
{
    std::string strError;
    if (!f.pFile->Flush(fTailAge, strError)) {
        Fail(strError);
        return false;
    }
    for (const std::size_t b : f.vBoards)
        if (f.vGroupOf[b] != NO_GROUP) {
            SBoardState& st = m_vStates[b];
            st.ullRowsWritten = st.ullEarlierFiles + f.pFile->FlushedRows(f.vGroupOf[b]);
            m_Report.RowsFlushed(b, st.ullRowsWritten);
        }
    return true;
}

void CRecordingFiles::FlushDue()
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

bool CRecordingFiles::CloseFile(SFile& f)
{
    if (!FlushFile(f, 0.0)) return false;
    for (const std::size_t b : f.vBoards) m_vStates[b].ullEarlierFiles = m_vStates[b].ullRowsWritten;
    std::string strError;
    std::vector<SGroupEnd> vEnds;
    for (const std::size_t b : f.vBoards) {
        if (f.vGroupOf[b] == NO_GROUP) continue;
        SGroupEnd e;
        e.counters = m_vStates[b].counters;
        e.counters.ullRowsWritten = m_vStates[b].ullRowsWritten;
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

void CRecordingFiles::NoteNoCounters(const SFile& f, const std::string& strPath, const std::string& strWhy)
{
    m_Report.FileWithoutCounters(BoardsIn(f), {strPath, strWhy});
}

std::vector<std::size_t> CRecordingFiles::BoardsIn(const SFile& f) const
{
    std::vector<std::size_t> v;
    for (const std::size_t b : f.vBoards)
        if (f.vGroupOf[b] != NO_GROUP) v.push_back(b);
    return v;
}

void CRecordingFiles::Fail(const std::string& strError)
{
    m_Report.WriterFailed(strError);
    m_bFailed = true;
    // What was flushed stays in the file; nothing more is written.
    for (SFile& f : m_vFiles) {
        if (f.pFile) {
            NoteNoCounters(f, f.pFile->Path(), strError);
            f.pFile->Abandon();
        }
        f.pFile.reset();
        f.bDone = true;
        for (SItem& it : f.vPending) m_Report.Recycle(std::move(it.pBlock));
        f.vPending.clear();
    }
}

void CRecordingFiles::Finish()
{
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

}  // namespace cli
