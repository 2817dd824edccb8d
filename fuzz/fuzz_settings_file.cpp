// The operator program's settings file, which people edit by hand: any bytes
// read into the start values give settings within their limits, lines not
// used that lie in the file, a file of exactly the written layout whose
// every value is used, and, unless a text value holds another key, a file
// that reads back to itself.
//
// Input: the file's bytes.
#include "FuzzInput.h"

#include "model/SettingsFile.h"

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace demo;

std::string Upper(std::string_view text)
{
    std::string szUpper(text);
    for (char &c : szUpper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return szUpper;
}

constexpr const char *KEYS[] = {
    "IP ADDRESS :", "SUBNET MASK:", "GATEWAY IP :", "DHCP TMOUT :", "SCAN AVG   :", "DIGITAL OUT:",
    "POLLED MODE:", "MULTI  CHAN:", "EXT SCAN:", "CAL.   SCAN:", "NUMBER CHAN:", "AC/DC  MODE:",
    "DISP   CHAN:", "VOLTS/DIV  :", "SCAN RATE  :", "GRAPHTIMEBASE  :", "NETWORK_EVENT_THREAD_PRIORITY :",
    "NETWORK_POLL_THREAD_PRIORITY :", "EX_AD0_START:", "EX_AD0_END:", "EX_AD1_START:", "EX_AD1_END:",
    "EX_AD6:", "EX_AD7:", "EX_CAL_SCAN:", "EX_MUX_INVERT:", "TRIG_INPUT:", "TRIG_EDGE:", "TRIG_SCAN:",
    "AD0_THERM_", "AD1_THERM_", "FAREN:", "GRAPH_BKG_COLOR:", "AD0_CHAN", "AD1_CHAN", "AD6_CHAN", "AD7_CHAN",
    "ORG_MODE_DISP"};

bool HoldsKey(std::string_view text)
{
    const std::string szUpper = Upper(text);
    for (const char *pszKey : KEYS)
        if (szUpper.find(pszKey) != std::string::npos) return true;
    return false;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A value taken from one item: no line end, no comma, no blank at its ends.
void CheckItemText(const std::string &szText, bool bMayBeEmpty)
{
    FUZZ_CHECK(bMayBeEmpty || !szText.empty());
    FUZZ_CHECK(szText.find_first_of("\r\n,") == std::string::npos);
    FUZZ_CHECK(szText.empty() || (!IsBlank(szText.front()) && !IsBlank(szText.back())));
}

void CheckLimits(const AppSettings &s)
{
    FUZZ_CHECK(s.EventThreadPriority <= 5 && s.PollThreadPriority <= 5);
    FUZZ_CHECK(s.ExtraCfgLines.size() <= static_cast<std::size_t>(MAX_EXTRA_CFG_LINES));
    for (const std::string &szLine : s.ExtraCfgLines) {
        CheckItemText(szLine, false);
        FUZZ_CHECK(!HoldsKey(szLine));
    }
    bool bStopped = false;
    for (int i = 0; i < NUM_SLOTS; ++i) {
        const BoardSettings &b = s.Boards[i];
        FUZZ_CHECK(b.ScanAvg >= 1 && b.ScanAvg <= 32);
        FUZZ_CHECK(b.NumberChan >= 1 && b.NumberChan <= 8);
        FUZZ_CHECK(b.TrigScan <= 1);
        FUZZ_CHECK(std::isfinite(b.ScanRate) && b.ScanRate > 0.0);
        for (int n = 0; n < NUM_SUB_CHANS; ++n)
            FUZZ_CHECK(std::isfinite(b.AD0ThermK[n]) && std::isfinite(b.AD0ThermG[n]) &&
                       std::isfinite(b.AD1ThermK[n]) && std::isfinite(b.AD1ThermG[n]));
        const int nScanObj = s.ScanObjScanType[i];
        if (nScanObj < 0) {
            bStopped = true;
            FUZZ_CHECK(b.ScanType == SCAN_TYPE_UNSET);
        } else {
            // Reading goes board by board: no board after one it stopped before.
            FUZZ_CHECK(!bStopped);
            FUZZ_CHECK(nScanObj == b.ScanType);
            FUZZ_CHECK(b.ScanType == SCAN_SINGLE || b.ScanType == SCAN_MULTI || b.ScanType == SCAN_MULTI_CAL ||
                       b.ScanType == SCAN_EXTENDED);
        }
        for (const std::string *pszText : {&b.IPAddress, &b.SubnetMask, &b.GatewayIP, &b.DHCPTimeout})
            CheckItemText(*pszText, true);
        for (int n = 0; n < NUM_SUB_CHANS; ++n) {
            CheckItemText(b.AD0ThermType[n], true);
            CheckItemText(b.AD1ThermType[n], true);
        }
    }
    // Foreign lines are collected only after all eight blocks.
    FUZZ_CHECK(s.ExtraCfgLines.empty() || !bStopped);
}

bool TextValuesHoldAKey(const AppSettings &s)
{
    for (const BoardSettings &b : s.Boards) {
        for (const std::string *pszText : {&b.IPAddress, &b.SubnetMask, &b.GatewayIP, &b.DHCPTimeout})
            if (HoldsKey(*pszText)) return true;
        for (int n = 0; n < NUM_SUB_CHANS; ++n)
            if (HoldsKey(b.AD0ThermType[n]) || HoldsKey(b.AD1ThermType[n])) return true;
    }
    return false;
}

std::size_t CountLines(const std::string &szText)
{
    std::size_t nLines = 0;
    for (std::size_t i = 0; i < szText.size(); ++i) {
        if (szText[i] == '\n') {
            FUZZ_CHECK(i > 0 && szText[i - 1] == '\r');
            ++nLines;
        } else if (szText[i] == '\r') {
            FUZZ_CHECK(i + 1 < szText.size() && szText[i + 1] == '\n');
        }
    }
    FUZZ_CHECK(szText.size() >= 2 && szText.compare(szText.size() - 2, 2, "\r\n") == 0);
    return nLines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, std::size_t nSize)
{
    const std::string_view text(reinterpret_cast<const char *>(pData), nSize);
    AppSettings settings;
    const std::vector<int> badLines = ReadSettingsText(text, settings);
    CheckLimits(settings);
    // In order, each once, each a line of the file.
    int nLines = 1;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++nLines;
    for (std::size_t i = 0; i < badLines.size(); ++i) {
        FUZZ_CHECK(badLines[i] >= 1 && badLines[i] <= nLines);
        FUZZ_CHECK(i == 0 || badLines[i - 1] < badLines[i]);
    }

    const std::string szWritten = WriteSettingsText(settings);
    FUZZ_CHECK(CountLines(szWritten) ==
               static_cast<std::size_t>(NUM_SLOTS * LINES_PER_BOARD_BLOCK + 3) + settings.ExtraCfgLines.size());

    AppSettings again;
    const std::vector<int> badAgain = ReadSettingsText(szWritten, again);
    CheckLimits(again);
    if (!TextValuesHoldAKey(settings)) {
        FUZZ_CHECK(badAgain.empty()); // what the program writes it can use
        // Every key is then found on its own line: the file reads back to itself.
        for (int i = 0; i < NUM_SLOTS; ++i) FUZZ_CHECK(again.ScanObjScanType[i] >= 0);
        FUZZ_CHECK(again.ExtraCfgLines == settings.ExtraCfgLines);
        FUZZ_CHECK(WriteSettingsText(again) == szWritten);
    }
    return 0;
}
