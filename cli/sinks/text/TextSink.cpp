/*
 * Writes the boards' rows to standard output or to files, with boards whose names expand alike
 * sharing one stream. Rows pass through the board clock, which may hold them back; the other
 * events release the waiting rows before they change any state. Released rows reach Write, which
 * rotates the stream if needed and then appends. The first failure is kept for the whole sink and
 * stops further writing.
 */
#include "TextSink.h"

#include "OutputFiles.h"
#include "RowText.h"

#include <map>
#include <unistd.h>

namespace cli {

CTextSink::CTextSink(EFormat eFormat, const std::string& strPattern, const SRotation& rot,
                     const std::vector<std::string>& vBoards, const std::vector<std::string>& vColumns, bool bGapColumn,
                     bool bOverwrite)
    : m_eFormat(eFormat), m_Rot(rot), m_nBoards(vBoards.size()),
      m_strHeader(FormatHeader(eFormat, vColumns, bGapColumn)), m_vStopping(vBoards.size(), false),
      m_Clock(vBoards.size()), m_bOverwrite(bOverwrite)
{
    // Maps an expanded name to its stream's index. Two boards under a pattern without '{addr}'
    // give m_vStreamOf {0, 0}; with it, {0, 1}. An empty pattern puts every board on one standard
    // output stream.
    std::map<std::string, std::size_t> byName;
    const std::string strRotating = rot.Rotates() ? WithSequence(strPattern) : strPattern;
    for (const std::string& strBoard : vBoards) {
        const std::string strName = strPattern.empty() ? std::string() : ExpandOutputName(strRotating, strBoard);
        auto [it, bNew] = byName.emplace(strName, m_vStreams.size());
        if (bNew) {
            SStream& s = m_vStreams.emplace_back();
            s.strPattern = strName;
            s.bStdout = strName.empty();
            // A new run numbers on after the files already there.
            if (!s.bStdout) s.nSeq = FirstSequence(strName) - 1;
            s.vRowsBefore.assign(m_nBoards, 0);
        }
        m_vStreamOf.push_back(it->second);
    }
}

// Records only the first failure, so a later one does not replace its message. Reads the error
// from s.pOut, which must therefore be set.
bool CTextSink::Check(SStream& s, bool bOk)
{
    if (bOk || m_bFailed) return bOk;
    m_bFailed = true;
    m_bQuiet = s.pOut->BrokenPipe();
    m_strError = s.pOut->Error();
    return false;
}

bool CTextSink::AllStopping(const SStream& s) const
{
    // Streams are compared by address, which holds because m_vStreams does not grow after the
    // constructor.
    for (std::size_t n = 0; n < m_nBoards; ++n)
        if (&m_vStreams[m_vStreamOf[n]] == &s && !m_vStopping[n]) return false;
    return true;
}

bool CTextSink::Open(SStream& s)
{
    // The constructor stored one less than the first free number, so this step yields that number
    // on the first opening.
    ++s.nSeq;
    auto p = std::make_unique<COutput>(m_nBoards);
    const std::string strName = ExpandSequence(s.strPattern, s.nSeq);
    const bool bOk = s.bStdout ? p->OpenStdout() : p->OpenFile(strName, m_bOverwrite);
    // Handed over before the check, since Check takes the error text from s.pOut.
    s.pOut = std::move(p);
    if (!Check(s, bOk)) return false;
    s.tOpened = std::chrono::steady_clock::now();
    s.bRotateDue = false;
    if (!s.bStdout) {
        s.vFiles.push_back(strName);
        s.vKept.push_back(strName);
        // Deletes files beyond the number to keep; their names stay in vFiles.
        for (const std::string& strOld : FilesBeyondKeep(s.vKept, m_Rot.nKeep)) unlink(strOld.c_str());
    }
    s.pOut->AppendText(m_strHeader);
    return true;
}

bool CTextSink::Rotate(SStream& s)
{
    if (!Check(s, s.pOut->Close())) return false;
    // The counts must be carried over before Open replaces the output that holds them.
    for (std::size_t n = 0; n < m_nBoards; ++n) s.vRowsBefore[n] += s.pOut->RowsWritten(n);
    return Open(s);
}

void CTextSink::BoardBegun(std::size_t nBoard, const SBoardMeta& meta)
{
    WriteWaiting();
    m_Clock.SetRate(nBoard, meta.fScanRate);
    SStream& s = m_vStreams[m_vStreamOf[nBoard]];
    // Boards sharing a stream find it already open after the first one begins.
    if (!s.pOut && !m_bFailed) Open(s);
}

void CTextSink::Row(std::size_t nBoard, const SRow& row)
{
    m_Clock.Row(nBoard, row, [this](std::size_t n, const SRow& r, WallTime) { Write(n, r); });
}

// Any call but a row of the same delivery ends the delivery whose rows wait for their time.
void CTextSink::WriteWaiting()
{
    m_Clock.Release([this](std::size_t n, const SRow& r, WallTime) { Write(n, r); });
}

void CTextSink::BoardStopping(std::size_t nBoard)
{
    // Released before the board is marked, so these rows still count as coming from a running
    // board when Write decides on a rotation by time.
    WriteWaiting();
    m_vStopping[nBoard] = true;
}

void CTextSink::LinkLost(std::size_t) { WriteWaiting(); }

void CTextSink::LinkResumed(std::size_t nBoard, WallTime, WallTime)
{
    WriteWaiting();
    m_Clock.Break(nBoard);
}

void CTextSink::BoardResumed(std::size_t nBoard, const SBoardMeta& meta)
{
    WriteWaiting();
    m_Clock.SetRate(nBoard, meta.fScanRate);
}

void CTextSink::BoardEnded(std::size_t nBoard, const SLinkCounters&)
{
    WriteWaiting();
    m_vStopping[nBoard] = true;
}

void CTextSink::Write(std::size_t nBoard, const SRow& row)
{
    SStream& s = m_vStreams[m_vStreamOf[nBoard]];
    if (!s.pOut || m_bFailed) return;
    // Pending bytes count too, as they will land in this file. The test precedes the append, so a
    // file can pass the limit by its last row: with a limit of 1000 and 990 bytes held, a 30-byte
    // row makes 1020 and the next row rotates.
    const bool bFull =
        m_Rot.optBytes && !s.bStdout && s.pOut->BytesWritten() + s.pOut->BytesPending() >= *m_Rot.optBytes;
    // A rotation by time is skipped once all boards of the stream are stopping, so their last rows
    // do not start another file; the size limit still applies.
    if ((bFull || (s.bRotateDue && !AllStopping(s))) && !Rotate(s)) return;
    AppendRow(m_eFormat, row, s.pOut->Buffer());
    s.pOut->EndRow(nBoard);
}

bool CTextSink::Service(std::chrono::steady_clock::time_point now, const std::vector<SLinkCounters>&)
{
    // Comes before the failure test because writing these rows can itself fail.
    WriteWaiting();
    if (m_bFailed) return false;
    for (SStream& s : m_vStreams) {
        if (!s.pOut) continue;
        // Only marks the rotation; Write carries it out when a row arrives, so a silent board
        // leaves no file with just a header.
        if (m_Rot.optSeconds && !s.bStdout && std::chrono::duration<double>(now - s.tOpened).count() >= *m_Rot.optSeconds)
            s.bRotateDue = true;
        if (!Check(s, s.pOut->FlushIfDue(now))) return false;
    }
    return true;
}

bool CTextSink::Close(const std::vector<SLinkCounters>&)
{
    WriteWaiting();
    // Goes on after a failure so that the other open streams are closed as well.
    for (SStream& s : m_vStreams)
        if (s.pOut) Check(s, s.pOut->Close());
    return !m_bFailed;
}

uint64_t CTextSink::RowsWritten(std::size_t nBoard) const
{
    const SStream& s = m_vStreams[m_vStreamOf[nBoard]];
    // Adds the current file's rows to those of the files already rotated out: 500 before and 20
    // now give 520.
    return s.vRowsBefore[nBoard] + (s.pOut ? s.pOut->RowsWritten(nBoard) : 0);
}

std::vector<std::string> CTextSink::Files(std::size_t nBoard) const { return m_vStreams[m_vStreamOf[nBoard]].vFiles; }

}  // namespace cli
