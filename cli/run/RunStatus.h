// The status lines of a scan run: each board's state, scans, measured rate,
// flags and resumptions, with the sinks' notes.
#pragma once

#include "StatusLines.h"
#include "run/BoardCourse.h"
#include "run/RunSinks.h"

#include <deque>
#include <vector>

namespace cli {

class CRunStatus {
public:
    explicit CRunStatus(CStatusLines& lines) : m_Lines(lines) {}
    void Update(const std::deque<CBoardCourse>& vCourses, const CRunSinks& sinks, Clock::time_point now, bool bForce);

private:
    // The rate shown, measured over half a second at least.
    struct SShownRate {
        bool bMarked = false;
        uint64_t ullScansAtMark = 0;
        Clock::time_point tMark{};
        double fRate = 0.0;
    };
    CStatusLines& m_Lines;
    std::vector<SShownRate> m_vRates;
};

}  // namespace cli
