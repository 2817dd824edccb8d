// Reading the settings file's text: board blocks in order, the program-wide
// lines of the eighth block, then the foreign lines. A value that cannot be
// used is noted by its line and leaves its field as it was, so one typing
// slip costs that one setting, never the rest of the file.
#include "model/SettingsFile.h"

#include "model/SettingsKeys.h"

#include <algorithm>
#include <cmath>

namespace demo {
namespace {

using namespace settings;

// Reads one block's lines into the board. A value that does not convert or
// lies outside what its field holds leaves the field as it was (at start-up
// its start value), or takes the nearest value where the field is clamped,
// and its line goes into the list of lines not used.
class CBlockReader {
public:
    CBlockReader(const CBlockKeys &keys, int &nScanObjScanType, std::vector<int> &vBadLines)
        : m_keys(keys), m_nScanObjScanType(nScanObjScanType), m_vBadLines(vBadLines)
    {
    }

    bool Text(std::string_view key, std::string &szValue)
    {
        if (const auto value = Find(key)) szValue = std::string(*value);
        return true;
    }
    bool Byte(std::string_view key, uint8_t &bValue) { return Whole(key, bValue); }
    // A count of 0 means 1; above nMax it is nMax. Both are noted: the
    // program never writes them.
    bool Count(std::string_view key, uint8_t &bValue, int nMax)
    {
        const auto value = Find(key);
        if (!value) return true;
        const auto f = FindLeadingNumber(*value);
        if (!f) return Bad(*value);
        const double fWhole = RoundToWhole(*f);
        if (fWhole < 0.0) return Bad(*value);
        if (fWhole >= 1.0 && fWhole <= nMax) {
            bValue = static_cast<uint8_t>(fWhole);
            return true;
        }
        bValue = static_cast<uint8_t>(fWhole == 0.0 ? 1 : nMax);
        return Bad(*value);
    }
    bool StrictByte(std::string_view key, uint8_t &bValue, bool)
    {
        const auto value = Find(key);
        if (!value) return true;
        const auto f = ParseStrictNumber(*value);
        const auto bWhole = f ? WholeIn<uint8_t>(*f) : std::nullopt;
        if (!bWhole) return Bad(*value);
        bValue = *bWhole;
        return true;
    }
    template <class T> bool Whole(std::string_view key, T &value)
    {
        const auto text = Find(key);
        if (!text) return true;
        const auto f = FindLeadingNumber(*text);
        const auto whole = f ? WholeIn<T>(*f) : std::nullopt;
        if (!whole) return Bad(*text);
        value = *whole;
        return true;
    }
    // Conversions per second: a rate of 0 or below is none.
    bool Rate(std::string_view key, double &fRate)
    {
        const auto value = Find(key);
        if (!value) return true;
        const auto f = FindLeadingNumber(*value);
        if (!f || !(*f > 0.0)) return Bad(*value);
        fRate = *f;
        return true;
    }
    bool Factor(std::string_view key, double &fFactor)
    {
        const auto value = Find(key);
        if (!value) return true;
        const auto f = FindLeadingNumber(*value);
        if (!f) return Bad(*value);
        fFactor = *f;
        return true;
    }
    bool Flag(std::string_view key, uint8_t &bValue)
    {
        const auto value = Find(key);
        if (!value) return true;
        const auto f = ParseStrictNumber(*value);
        if (!f) return Bad(*value);
        bValue = *f == 1.0 ? 1 : 0;
        return true;
    }
    bool TrigScan(std::string_view key, uint8_t &bValue)
    {
        const auto value = Find(key);
        if (!value) return true;
        const auto f = FindLeadingNumber(*value);
        if (!f) return Bad(*value);
        bValue = *f == 1.0 ? 1 : 0;
        return true;
    }
    // The file holds no scan type code, only the three lines it is rebuilt
    // from; the scan object gets the same code. A line that cannot be used
    // counts as missing.
    bool ScanType(BoardSettings &b)
    {
        const auto set = [&](uint8_t bType) {
            b.ScanType = bType;
            m_nScanObjScanType = bType;
        };
        set(SCAN_SINGLE);
        std::optional<std::string_view> value;
        std::optional<double> f = Number(MULTI_CHAN_KEY, value);
        if (f && *f == 1.0) set(SCAN_MULTI);
        f = Number(EXT_SCAN_KEY, value);
        if (f && *f == 1.0) set(SCAN_EXTENDED);
        f = Number(CAL_SCAN_KEY, value);
        if (f && *f != 0.0) {
            if (b.ScanType == SCAN_EXTENDED) {
                const auto bCal = WholeIn<uint8_t>(*f);
                if (!bCal) return Bad(*value);
                m_nScanObjScanType = SCAN_EXTENDED;
                b.ExCalScan = *bCal;
            } else {
                set(SCAN_MULTI_CAL);
            }
        }
        return true;
    }

private:
    std::optional<std::string_view> Find(std::string_view key) const { return m_keys.Find(key); }
    // The key's number; none when the key is missing or its value is no
    // number (then its line is noted).
    std::optional<double> Number(std::string_view key, std::optional<std::string_view> &value)
    {
        value = Find(key);
        if (!value) return std::nullopt;
        const auto f = FindLeadingNumber(*value);
        if (!f) Bad(*value);
        return f;
    }
    // Notes the value's line; the walk goes on.
    bool Bad(std::string_view value)
    {
        m_vBadLines.push_back(m_keys.LineOf(value));
        return true;
    }

    const CBlockKeys &m_keys;
    int &m_nScanObjScanType;
    std::vector<int> &m_vBadLines;
};

// The thread priorities: the integer part; anything but 0..5 is 5, and a
// value that is no number counts as missing.
void ReadPriority(const CBlockKeys &keys, const char *pszKey, uint8_t bMissing, uint8_t &bPriority,
                  std::vector<int> &vBadLines)
{
    bPriority = bMissing;
    const auto value = keys.Find(pszKey);
    if (!value) return;
    const auto f = FindLeadingNumber(*value);
    if (!f) {
        vBadLines.push_back(keys.LineOf(*value));
        return;
    }
    const double fWhole = std::trunc(*f);
    if (fWhole >= 0.0 && fWhole <= 5.0) {
        bPriority = static_cast<uint8_t>(fWhole);
        return;
    }
    bPriority = 5;
    vBadLines.push_back(keys.LineOf(*value));
}

void ReadProgramLines(const CBlockKeys &keys, AppSettings &settings, std::vector<int> &vBadLines)
{
    ReadPriority(keys, EVENT_PRIORITY_KEY, 5, settings.EventThreadPriority, vBadLines);
    ReadPriority(keys, POLL_PRIORITY_KEY, 0, settings.PollThreadPriority, vBadLines);
    settings.BkgGrphColor = COLOR_RED;
    const auto value = keys.Find(BKG_COLOR_KEY);
    if (!value) return;
    const auto f = ParseStrictNumber(*value);
    const auto lColor = f ? WholeIn<int32_t>(*f) : std::nullopt;
    if (!lColor) {
        vBadLines.push_back(keys.LineOf(*value));
        return;
    }
    settings.BkgGrphColor = *lColor;
}

void ReadBlocks(std::string_view fileText, AppSettings &settings, std::vector<int> &vBadLines)
{
    const CSettingsText text(fileText);
    std::optional<CBlockKeys> keys;
    std::size_t nFrom = 0;
    for (int nBoard = 0; nBoard < NUM_SLOTS; ++nBoard) {
        const std::optional<CSettingsText::SBlock> block = text.FindBoardBlock(nFrom);
        if (!block) return;
        BoardSettings &board = settings.Boards[static_cast<std::size_t>(nBoard)];
        board.IPAddress = std::string(block->ip);
        nFrom = block->nBegin;
        keys.emplace(text, *block);
        CBlockReader reader(*keys, settings.ScanObjScanType[static_cast<std::size_t>(nBoard)], vBadLines);
        VisitBlock(board, reader);
    }
    // In a file the program wrote, the eighth block runs to the end.
    ReadProgramLines(*keys, settings, vBadLines);
    text.CollectExtraLines(settings.ExtraCfgLines);
}

} // namespace

std::vector<int> ReadSettingsText(std::string_view fileText, AppSettings &settings)
{
    std::vector<int> vBadLines;
    ReadBlocks(fileText, settings, vBadLines);
    // Two values on one line are one line not used.
    std::sort(vBadLines.begin(), vBadLines.end());
    vBadLines.erase(std::unique(vBadLines.begin(), vBadLines.end()), vBadLines.end());
    return vBadLines;
}

} // namespace demo
