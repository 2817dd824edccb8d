/*
 * Gathers what the record and the sinks know of each board, turns it into one JSON text and writes
 * that to the summary path. The sinks are asked by the board's index, so the courses must stand in
 * the order the sinks know the boards by. It succeeds only if open, every write and close did;
 * otherwise the reason goes out through run.Say.
 */
#include "SummaryFile.h"

#include "OutputFiles.h"
#include "RunSummary.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace cli {

bool WriteSummaryFile(SRunShared& run, const std::deque<CBoardCourse>& vCourses, int nStatus)
{
    if (run.opt.strSummary.empty()) return true;
    std::vector<SBoardSummary> v;
    for (std::size_t nBoard = 0; nBoard < vCourses.size(); ++nBoard) {
        const CBoardCourse& c = vCourses[nBoard];
        const SBoardRecord& rec = c.Record();
        SBoardSummary b;
        b.strBoard = c.Label();
        // A board that never started and did not fail counts as stopped.
        b.strState = c.State() == EState::Failed ? "failed" : (rec.bStarted ? "done" : "stopped");
        b.strEnd = !rec.strEnd.empty() ? rec.strEnd : (rec.pszStopAsked ? rec.pszStopAsked : "done");
        b.counters = rec.counters;
        if (rec.bStarted) {
            // Time ends at the stop request if there was one, so rows that come in afterwards do
            // not lengthen it.
            b.optDurationSec = Seconds(rec.optStopAsked.value_or(rec.tEnded) - rec.tFirstStart);
            b.nSegments = rec.nResumes + 1;
        }
        b.strBoardStart = rec.strBoardStart;
        b.strBoardStop = rec.strBoardStop;
        b.fBoardSeconds = rec.fBoardSeconds;
        b.nSegmentsTimed = rec.nSegmentsTimed;
        b.strBoardTimesNote = rec.strBoardTimesNote;
        b.bFiles = run.sinks.Files();
        for (const CRunSinks::SSink& k : run.sinks.All()) {
            const std::vector<std::string> vFiles = k.p->Files(nBoard);
            b.vFiles.insert(b.vFiles.end(), vFiles.begin(), vFiles.end());
            b.strSinkFields += k.p->SummaryFields(nBoard);
            const std::vector<SFileNote> vNotes = k.p->FilesWithoutCounters(nBoard);
            b.vNoCounters.insert(b.vNoCounters.end(), vNotes.begin(), vNotes.end());
        }
        v.push_back(b);
    }
    const std::string strJson = SummaryJson(run.strRunId, v, nStatus);
    std::string strError;
    const int h = OpenOutputFile(run.opt.strSummary, true, strError);
    std::size_t nDone = 0;
    int nErrno = 0;
    while (h >= 0 && nDone < strJson.size()) {
        const ssize_t n = write(h, strJson.data() + nDone, strJson.size() - nDone);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno, so EIO stands in for it, and breaking off keeps
            // the loop from spinning.
            nErrno = n < 0 ? errno : EIO;
            break;
        }
        nDone += static_cast<std::size_t>(n);
    }
    // Closed even after a failed write, whose error is kept; close itself can report a write that
    // failed late.
    if (h >= 0 && close(h) != 0 && nErrno == 0) nErrno = errno;
    if (h >= 0 && nErrno == 0) return true;
    run.Say("", h < 0 ? strError : "cannot write " + run.opt.strSummary + ": " + std::strerror(nErrno));
    return false;
}

}  // namespace cli
