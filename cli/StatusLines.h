// The status lines of a running scan on a terminal: one per board, redrawn
// in place about twice a second; messages appear above them. Quiet when
// standard error is not a terminal, so logs and pipes get the messages only.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace cli {

struct SBoardStatus {
    std::string strBoard;
    std::string strState;      // "scanning", "stopping", "reconnecting in 4 s", ...
    uint64_t ullScans = 0;
    double fScansPerSecond = 0.0;   // as measured
    double fScanRate = 0.0;         // the board's scan rate; 0 before the start
    bool bChkSumError = false, bOverflow = false, bAdFault = false;
    uint64_t ullReconnects = 0;
    double fSecondsLost = 0.0;
};

std::string RenderStatusLine(const SBoardStatus& s, std::size_t nBoardWidth);
// The state of a triggered scan before its edge: "waiting for input 2 rising".
std::string TriggerWaitText(uint8_t bInput, bool bRising);
// The line a board's first start prints: "scanning ad0 ad1 at 400.000
// conversions/s: 40.000 rows per second" (and the trigger it waits for).
std::string StartLine(const std::string& strWhat, double fConversions, double fScanRate,
                      const std::string& strWaiting);
// "none", or the sticky flags that are set, e.g. "checksum, overflow".
std::string FlagsText(bool bChkSumError, bool bOverflow, bool bAdFault);

class CStatusLines {
public:
    explicit CStatusLines(bool bTerminal) : m_bTerminal(bTerminal) {}
    bool Shown() const { return m_bTerminal; }
    // Redraws when half a second has passed since the last drawing.
    void Update(const std::vector<SBoardStatus>& v, std::chrono::steady_clock::time_point now, bool bForce = false);
    // A line for the user; above the status lines when they are shown.
    void Message(const std::string& strLine);
    void Finish();   // leaves the last lines standing

private:
    void Erase();
    void Draw();

    bool m_bTerminal;
    std::vector<std::string> m_vLines;
    std::size_t m_nDrawn = 0;
    std::chrono::steady_clock::time_point m_tLast{};
};

}  // namespace cli
