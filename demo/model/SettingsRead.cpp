// Reading the settings file's text: board blocks in order, the program-wide
// lines of the eighth block, then the foreign lines.
#include "model/SettingsFile.h"

#include "model/SettingsKeys.h"

#include <cmath>

namespace demo {
namespace {

using namespace settings;

// Reads one block's lines into the board; false when a value does not
// convert or fit, which ends all reading.
class CBlockReader {
public:
    CBlockReader(const CBlockKeys &keys, int &nScanObjScanType) : m_keys(keys), m_nScanObjScanType(nScanObjScanType) {}

    bool Text(std::string_view key, std::string &szValue)
    {
        if (const auto value = Find(key)) szValue = std::string(*value);
        return true;
    }
    bool Byte(std::string_view key, uint8_t &bValue) { return Whole(key, bValue); }
    // A count of 0 means 1; above bMax it is bMax.
    bool Count(std::string_view key, uint8_t &bValue, int nMax)
    {
        if (!Whole(key, bValue)) return false;
        if (bValue == 0) bValue = 1;
        if (bValue > nMax) bValue = static_cast<uint8_t>(nMax);
        return true;
    }
    bool StrictByte(std::string_view key, uint8_t &bValue, bool)
    {
        const auto value = Find(key);
        if (!value) return true;
        const auto f = ParseStrictNumber(*value);
        if (!f) return false;
        const auto bWhole = WholeIn<uint8_t>(*f);
        if (!bWhole) return false;
        bValue = *bWhole;
        return true;
    }
    template <class T> bool Whole(std::string_view key, T &value)
    {
        const auto value_text = Find(key);
        if (!value_text) return true;
        const auto f = ParseLeadingNumber(*value_text);
        if (!f) return false;
        const auto whole = WholeIn<T>(*f);
        if (!whole) return false;
        value = *whole;
        return true;
    }
    bool Rate(std::string_view key, double &f) { return Real(key, f); }
    bool Factor(std::string_view key, double &f) { return Real(key, f); }
    bool Flag(std::string_view key, uint8_t &bValue)
    {
        const auto value = Find(key);
        if (!value) return true;
        const auto f = ParseStrictNumber(*value);
        if (!f) return false;
        bValue = *f == 1.0 ? 1 : 0;
        return true;
    }
    bool TrigScan(std::string_view key, uint8_t &bValue)
    {
        const auto value = Find(key);
        if (!value) return true;
        const auto f = ParseLeadingNumber(*value);
        if (!f) return false;
        bValue = *f == 1.0 ? 1 : 0;
        return true;
    }
    // The file holds no scan type code, only the three lines it is rebuilt
    // from; the scan object gets the same code.
    bool ScanType(BoardSettings &b)
    {
        const auto set = [&](uint8_t bType) {
            b.ScanType = bType;
            m_nScanObjScanType = bType;
        };
        set(SCAN_SINGLE);
        std::optional<double> f;
        if (!Number(MULTI_CHAN_KEY, f)) return false;
        if (f && *f == 1.0) set(SCAN_MULTI);
        if (!Number(EXT_SCAN_KEY, f)) return false;
        if (f && *f == 1.0) set(SCAN_EXTENDED);
        if (!Number(CAL_SCAN_KEY, f)) return false;
        if (f && *f != 0.0) {
            if (b.ScanType == SCAN_EXTENDED) {
                const auto bCal = WholeIn<uint8_t>(*f);
                if (!bCal) return false;
                m_nScanObjScanType = SCAN_EXTENDED;
                b.ExCalScan = *bCal;
            } else {
                set(SCAN_MULTI_CAL);
            }
        }
        return true;
    }

private:
    std::optional<std::string_view> Find(std::string_view key) const
    {
        return m_keys.Find(key);
    }
    // f: the key's number, or no value when the key is missing; false when
    // the number is too large.
    bool Number(std::string_view key, std::optional<double> &f) const
    {
        f.reset();
        const auto value = Find(key);
        if (!value) return true;
        f = ParseLeadingNumber(*value);
        return f.has_value();
    }
    bool Real(std::string_view key, double &fValue) const
    {
        std::optional<double> f;
        if (!Number(key, f)) return false;
        if (f) fValue = *f;
        return true;
    }

    const CBlockKeys &m_keys;
    int &m_nScanObjScanType;
};

// The thread priorities: the integer part; anything but 0..5 is 5.
bool ReadPriority(const CBlockKeys &keys, const char *pszKey, uint8_t bMissing, uint8_t &bPriority)
{
    const auto value = keys.Find(pszKey);
    if (!value) {
        bPriority = bMissing;
        return true;
    }
    const auto f = ParseLeadingNumber(*value);
    if (!f) return false;
    const double fWhole = std::trunc(*f);
    bPriority = fWhole >= 0.0 && fWhole <= 5.0 ? static_cast<uint8_t>(fWhole) : 5;
    return true;
}

bool ReadProgramLines(const CBlockKeys &keys, AppSettings &settings)
{
    if (!ReadPriority(keys, EVENT_PRIORITY_KEY, 5, settings.EventThreadPriority)) return false;
    if (!ReadPriority(keys, POLL_PRIORITY_KEY, 0, settings.PollThreadPriority)) return false;
    const auto value = keys.Find(BKG_COLOR_KEY);
    if (!value) {
        settings.BkgGrphColor = COLOR_RED;
        return true;
    }
    const auto f = ParseStrictNumber(*value);
    if (!f) return false;
    const auto lColor = WholeIn<int32_t>(*f);
    if (!lColor) return false;
    settings.BkgGrphColor = *lColor;
    return true;
}

} // namespace

void ReadSettingsText(std::string_view fileText, AppSettings &settings)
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
        CBlockReader reader(*keys, settings.ScanObjScanType[static_cast<std::size_t>(nBoard)]);
        if (!VisitBlock(board, reader)) return;
    }
    // In a file the program wrote, the eighth block runs to the end.
    if (!ReadProgramLines(*keys, settings)) return;
    text.CollectExtraLines(settings.ExtraCfgLines);
}

} // namespace demo
