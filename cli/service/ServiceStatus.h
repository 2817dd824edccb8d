// What the tool tells its supervisor (systemd) about a scan run, as pure
// functions of the boards' states: when it is ready, and its one-line status.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

enum class EBoardPhase {
    Starting,    // not yet scanning, not given up
    Scanning,
    Lost,        // its link is lost, being retried
    Ended,       // done or failed
};

// Ready once no board is still starting: each one scans, is being retried,
// or has ended.
bool RunReady(const std::vector<EBoardPhase>& vPhases);

// "3 of 4 boards scanning, 120000 rows, 1 lost, 2 reconnects, 4.5 s lost".
std::string ServiceStatusLine(const std::vector<EBoardPhase>& vPhases, uint64_t ullRows, uint64_t ullReconnects,
                              double fSecondsLost);

}  // namespace cli
