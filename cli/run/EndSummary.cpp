/*
 * Builds one line per board and hands it to the run's messages. The course's record gives scans,
 * flags, board clock and resumptions, while the sinks tell what reached the files; both are
 * matched by the board's index in vCourses. Parts with nothing to tell are left out, and the rest
 * are joined by semicolons.
 */
#include "EndSummary.h"

#include "StatusLines.h"

namespace cli {

void SayEndSummary(SRunShared& run, const std::deque<CBoardCourse>& vCourses)
{
    for (std::size_t nBoard = 0; nBoard < vCourses.size(); ++nBoard) {
        const CBoardCourse& c = vCourses[nBoard];
        const SBoardRecord& rec = c.Record();
        std::string s;
        if (!rec.bStarted) {
            // Only a board that failed before any scan is passed over; one that failed later still
            // gets its line.
            if (c.State() == EState::Failed) continue;   // its message said it all
            s = "no scan (" + rec.strEnd + ")";
        } else {
            // Time runs to the moment the stop was asked, so waiting for the stop to complete is
            // not counted. Without such a moment the board's end is used.
            s = std::to_string(rec.ullScans) + " scans (" + std::to_string(rec.counters.ullPoints) + " points) in " +
                FormatFixed(Seconds(rec.optStopAsked.value_or(rec.tEnded) - rec.tFirstStart), 3) + " s; flags " +
                FlagsText(rec.bChkSum, rec.bOverflow, rec.bAdFault);
            for (const CRunSinks::SSink& k : run.sinks.All()) {
                if (!k.bFile) continue;
                const uint64_t ullWritten = k.p->RowsWritten(nBoard);
                const std::vector<std::string> vFiles = k.p->Files(nBoard);
                s += "; " + std::to_string(ullWritten) + " rows written";
                if (vFiles.size() == 1) s += " to " + vFiles[0];
                else if (vFiles.size() > 1) s += " to " + std::to_string(vFiles.size()) + " files";
                // The test also keeps the unsigned subtraction from wrapping. With 1000 scans and
                // 990 rows the line says 10 were not written.
                if (rec.ullScans > ullWritten)
                    s += ", " + std::to_string(rec.ullScans - ullWritten) + " received but not written";
                for (const SFileNote& n : k.p->FilesWithoutCounters(nBoard))
                    s += "; " + n.strFile + " holds its rows without the board's counters";
            }
            if (rec.nSegmentsTimed > 0) {
                s += "; board clock " + rec.strBoardStart + " to " + rec.strBoardStop + " (" +
                     FormatFixed(rec.fBoardSeconds, 3) + " s";
                // Two resumptions make three segments; if the board's clock was read for only two
                // of them, ", 2 timed" follows.
                if (rec.nResumes > 0)
                    s += " of scanning in " + std::to_string(rec.nResumes + 1) + " segments" +
                         (rec.nSegmentsTimed < rec.nResumes + 1 ? ", " + std::to_string(rec.nSegmentsTimed) + " timed"
                                                                : "");
                s += ")";
            } else if (!rec.strBoardTimesNote.empty()) {
                s += "; " + rec.strBoardTimesNote;
            }
            if (rec.nResumes > 0)
                s += "; resumed " + std::to_string(rec.nResumes) + (rec.nResumes == 1 ? " time, " : " times, ") +
                     FormatFixed(rec.fSecondsLost, 1) + " s lost, longest gap " +
                     FormatFixed(rec.counters.fLongestGap, 1) + " s";
            // Unlike the flags above, which tell whether one was ever set, these count the
            // segments in which it rose.
            if (rec.counters.ullChkSumErrors + rec.counters.ullOverflows + rec.counters.ullAdFaults > 0)
                s += "; flags rose: checksum " + std::to_string(rec.counters.ullChkSumErrors) + ", overflow " +
                     std::to_string(rec.counters.ullOverflows) + ", A/D fault " +
                     std::to_string(rec.counters.ullAdFaults);
            if (!rec.strEnd.empty()) s += "; " + rec.strEnd;
        }
        // Asked of every sink, not just files, and also for a board that never scanned.
        for (const CRunSinks::SSink& k : run.sinks.All())
            if (const std::string strNote = k.p->SummaryNote(nBoard); !strNote.empty()) s += "; " + strNote;
        run.Say(c.Label(), s);
    }
}

}  // namespace cli
