#include "StatusLines.h"

#include "Formats.h"

#include <cstdio>
#include <unistd.h>

namespace cli {

namespace {

constexpr std::chrono::milliseconds REDRAW_EVERY{500};

void WriteAll(const std::string& s)
{
    std::size_t n = 0;
    while (n < s.size()) {
        const ssize_t r = write(STDERR_FILENO, s.data() + n, s.size() - n);
        if (r <= 0) return;
        n += static_cast<std::size_t>(r);
    }
}

}  // namespace

std::string FlagsText(bool bChkSumError, bool bOverflow, bool bAdFault)
{
    std::string s;
    auto Add = [&](bool b, const char* psz) {
        if (!b) return;
        if (!s.empty()) s += ", ";
        s += psz;
    };
    Add(bChkSumError, "checksum");
    Add(bOverflow, "overflow");
    Add(bAdFault, "A/D fault");
    return s.empty() ? "none" : s;
}

std::string TriggerWaitText(uint8_t bInput, bool bRising)
{
    return "waiting for input " + std::to_string(bInput) + (bRising ? " rising" : " falling");
}

std::string StartLine(const std::string& strWhat, double fConversions, double fScanRate,
                      const std::string& strWaiting)
{
    std::string s = "scanning " + strWhat + " at " + FormatFixed(fConversions, 3) + " conversions/s: " + FormatFixed(fScanRate, 3) + " rows per second";
    if (!strWaiting.empty()) s += "; " + strWaiting;
    return s;
}

std::string RenderStatusLine(const SBoardStatus& s, std::size_t nBoardWidth)
{
    std::string strBoard = s.strBoard;
    if (strBoard.size() < nBoardWidth) strBoard.append(nBoardWidth - strBoard.size(), ' ');
    // Measured against the board's scan rate: "99.8 of 100.0 scans/s".
    // Both with the digits the board's rate needs.
    const int nDigits = (s.fScanRate > 0.0 ? s.fScanRate : s.fScansPerSecond) < 10.0 ? 3 : 1;
    const std::string strRate = FormatFixed(s.fScansPerSecond, nDigits) +
                                (s.fScanRate > 0.0 ? " of " + FormatFixed(s.fScanRate, nDigits) : std::string());
    char sz[256];
    std::snprintf(sz, sizeof sz, "%s  %-22s %12llu scans  %16s scans/s  flags: %s", strBoard.c_str(),
                  s.strState.c_str(), static_cast<unsigned long long>(s.ullScans), strRate.c_str(),
                  FlagsText(s.bChkSumError, s.bOverflow, s.bAdFault).c_str());
    std::string str = sz;
    if (s.ullReconnects > 0)
        str += "  reconnects: " + std::to_string(s.ullReconnects) + ", " + FormatFixed(s.fSecondsLost, 1) + " s lost";
    return str;
}

void CStatusLines::Update(const std::vector<SBoardStatus>& v, std::chrono::steady_clock::time_point now, bool bForce)
{
    if (!m_bTerminal) return;
    if (!bForce && m_nDrawn > 0 && now - m_tLast < REDRAW_EVERY) return;
    m_tLast = now;
    std::size_t nWidth = 0;
    for (const SBoardStatus& s : v) nWidth = std::max(nWidth, s.strBoard.size());
    m_vLines.clear();
    for (const SBoardStatus& s : v) m_vLines.push_back(RenderStatusLine(s, nWidth));
    Erase();
    Draw();
}

void CStatusLines::Erase()
{
    if (m_nDrawn == 0) return;
    // Up to the first status line, then clear to the end of the screen.
    WriteAll("\r\x1b[" + std::to_string(m_nDrawn) + "A\x1b[J");
    m_nDrawn = 0;
}

void CStatusLines::Draw()
{
    std::string s;
    for (const std::string& str : m_vLines) s += str + "\x1b[K\n";
    WriteAll(s);
    m_nDrawn = m_vLines.size();
}

void CStatusLines::Message(const std::string& strLine)
{
    if (!m_bTerminal) {
        WriteAll(strLine + "\n");
        return;
    }
    Erase();
    WriteAll(strLine + "\n");
    Draw();
}

void CStatusLines::Finish()
{
    m_nDrawn = 0;   // the last drawing stays on the screen
    m_vLines.clear();
}

}  // namespace cli
