/*
 * Turns each board's record into one entry of the status lines and hands all entries over in a
 * single call. Rates survive between calls in m_vRates, indexed like vCourses, so a board has to
 * keep its position from call to call.
 */
#include "RunStatus.h"

namespace cli {

void CRunStatus::Update(const std::deque<CBoardCourse>& vCourses, const CRunSinks& sinks, Clock::time_point now,
                        bool bForce)
{
    if (!m_Lines.Shown()) return;
    m_vRates.resize(vCourses.size());
    std::vector<SBoardStatus> v;
    for (std::size_t n = 0; n < vCourses.size(); ++n) {
        const CBoardCourse& c = vCourses[n];
        const SBoardRecord& rec = c.Record();
        SShownRate& rate = m_vRates[n];
        if (rec.bStarted && !rate.bMarked) {   // measured from the first start
            rate.bMarked = true;
            rate.tMark = rec.tFirstStart;
        }
        // The 500 ms floor steadies the rate and keeps the divisor above zero: 60 new scans in 0.6
        // s show as 100 per second. On the turns in between the last rate stands, 0 at first.
        if (rec.bStarted && now - rate.tMark >= std::chrono::milliseconds(500) && !c.Ended()) {
            rate.fRate = static_cast<double>(rec.ullScans - rate.ullScansAtMark) / Seconds(now - rate.tMark);
            rate.ullScansAtMark = rec.ullScans;
            rate.tMark = now;
        }
        SBoardStatus s;
        s.strBoard = c.Label();
        s.strState = c.StateText(now) + sinks.StatusNotes(n);
        s.ullScans = rec.ullScans;
        s.fScansPerSecond = c.Ended() ? 0.0 : rate.fRate;
        s.fScanRate = rec.bStarted ? rec.fScanRate : 0.0;
        s.bChkSumError = rec.bChkSum;
        s.bOverflow = rec.bOverflow;
        s.bAdFault = rec.bAdFault;
        s.ullReconnects = rec.counters.ullReconnects;
        s.fSecondsLost = rec.fSecondsLost;
        v.push_back(s);
    }
    m_Lines.Update(v, now, bForce);
}

}  // namespace cli
