/*
 * Reduces the boards' phases and totals to a ready flag and one line of text, keeping no state of
 * its own.
 */
#include "ServiceStatus.h"

#include <algorithm>
#include <cstdio>

namespace cli {

// Without boards nothing is starting, so an empty list counts as ready.
bool RunReady(const std::vector<EBoardPhase>& vPhases)
{
    return std::none_of(vPhases.begin(), vPhases.end(), [](EBoardPhase e) { return e == EBoardPhase::Starting; });
}

std::string ServiceStatusLine(const std::vector<EBoardPhase>& vPhases, uint64_t ullRows, uint64_t ullReconnects,
                              double fSecondsLost)
{
    const auto Count = [&](EBoardPhase e) { return std::count(vPhases.begin(), vPhases.end(), e); };
    std::string s = std::to_string(Count(EBoardPhase::Scanning)) + " of " + std::to_string(vPhases.size()) +
                    (vPhases.size() == 1 ? " board" : " boards") + " scanning, " + std::to_string(ullRows) + " rows";
    if (const auto n = Count(EBoardPhase::Lost)) s += ", " + std::to_string(n) + " lost";
    if (const auto n = Count(EBoardPhase::Ended)) s += ", " + std::to_string(n) + " ended";
    // Lost seconds show only once a reconnect was counted, so until then an outage appears as a
    // lost board alone. One reconnect and 4.46 s read '1 reconnect, 4.5 s lost'.
    if (ullReconnects > 0) {
        char sz[32];
        std::snprintf(sz, sizeof sz, "%.1f", fSecondsLost);
        s += ", " + std::to_string(ullReconnects) + (ullReconnects == 1 ? " reconnect, " : " reconnects, ") + sz +
             " s lost";
    }
    return s;
}

}  // namespace cli
