#include "model/SettingsKeys.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <unordered_set>

namespace demo::settings {
namespace {

// Every key looked up in a block, upper-cased and without the blank that
// may follow it when written; each ends in a colon.
class CKeyCollector {
public:
    std::vector<std::string> m_keys;

    void Add(std::string_view key) { m_keys.push_back(Upper(Trim(key))); }
    template <class T> bool Text(std::string_view key, const T &) { return Key(key); }
    template <class T> bool Count(std::string_view key, const T &, int) { return Key(key); }
    template <class T> bool Byte(std::string_view key, const T &) { return Key(key); }
    template <class T> bool StrictByte(std::string_view key, const T &, bool) { return Key(key); }
    template <class T> bool Whole(std::string_view key, const T &) { return Key(key); }
    template <class T> bool Rate(std::string_view key, const T &) { return Key(key); }
    template <class T> bool Factor(std::string_view key, const T &) { return Key(key); }
    template <class T> bool Flag(std::string_view key, const T &) { return Key(key); }
    template <class T> bool TrigScan(std::string_view key, const T &) { return Key(key); }
    bool ScanType(const BoardSettings &)
    {
        return Key(MULTI_CHAN_KEY) && Key(EXT_SCAN_KEY) && Key(CAL_SCAN_KEY);
    }

private:
    bool Key(std::string_view key)
    {
        Add(key);
        return true;
    }
};

struct SLookupKeys {
    std::vector<std::string> keys;
    std::unordered_set<std::string_view> set; // views of keys
    std::vector<std::size_t> lengths;         // distinct key lengths
    std::array<std::bitset<256>, 64> firstChars{}; // by length: the first characters keys have
    std::bitset<256> beforeColon;             // the characters keys have before their colon
};

const SLookupKeys &LookupKeys()
{
    static const SLookupKeys KEYS = [] {
        SLookupKeys k;
        CKeyCollector collector;
        const BoardSettings board;
        VisitBlock(board, collector);
        collector.Add(EVENT_PRIORITY_KEY);
        collector.Add(POLL_PRIORITY_KEY);
        collector.Add(BKG_COLOR_KEY);
        k.keys = std::move(collector.m_keys);
        for (const std::string &szKey : k.keys) {
            k.set.insert(szKey);
            if (std::find(k.lengths.begin(), k.lengths.end(), szKey.size()) == k.lengths.end())
                k.lengths.push_back(szKey.size());
            k.firstChars.at(szKey.size()).set(static_cast<unsigned char>(szKey.front()));
            k.beforeColon.set(static_cast<unsigned char>(szKey[szKey.size() - 2]));
        }
        return k;
    }();
    return KEYS;
}

} // namespace

CSettingsText::CSettingsText(std::string_view text) : m_szText(text), m_szUpper(Upper(text))
{
    m_vLineStarts.push_back(0);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        if (text[i] == '\r' || text[i] == '\n') m_vLineStarts.push_back(i + 1);
    }
}

int CSettingsText::LineAt(std::size_t nPos) const
{
    const auto it = std::upper_bound(m_vLineStarts.begin(), m_vLineStarts.end(), nPos);
    return static_cast<int>(it - m_vLineStarts.begin());
}

std::optional<CSettingsText::SBlock> CSettingsText::FindBoardBlock(std::size_t nFrom) const
{
    const std::size_t nKey = m_szUpper.find(BLOCK_START_KEY, nFrom);
    if (nKey == std::string::npos) return std::nullopt;
    const std::size_t nValue = nKey + BLOCK_START_KEY.size();
    SBlock block;
    block.nBegin = ItemEnd(nValue);
    block.ip = Trim(m_szText.substr(nValue, block.nBegin - nValue));
    const std::size_t nNext = m_szUpper.find(BLOCK_START_KEY, block.nBegin);
    block.nEnd = nNext == std::string::npos ? m_szText.size() : ItemStart(nNext);
    return block;
}

void CSettingsText::CollectExtraLines(std::vector<std::string> &lines) const
{
    static const std::vector<std::string> KNOWN_UPPER = [] {
        std::vector<std::string> v;
        for (const char *pszKey : KNOWN_KEYS) v.push_back(Upper(pszKey));
        return v;
    }();
    std::size_t nStart = 0;
    while (nStart <= m_szText.size() && lines.size() < static_cast<std::size_t>(MAX_EXTRA_CFG_LINES)) {
        const std::size_t nEnd = ItemEnd(nStart);
        const std::string_view item = Trim(m_szText.substr(nStart, nEnd - nStart));
        if (!item.empty()) {
            const std::string_view upper(m_szUpper.data() + nStart, nEnd - nStart);
            bool bKnown = false;
            for (const std::string &szKey : KNOWN_UPPER) {
                if (upper.find(szKey) != std::string_view::npos) {
                    bKnown = true;
                    break;
                }
            }
            if (!bKnown) lines.emplace_back(item);
        }
        nStart = nEnd + 1;
    }
}

CBlockKeys::CBlockKeys(const CSettingsText &text, const CSettingsText::SBlock &block) : m_text(text)
{
    const SLookupKeys &keys = LookupKeys();
    const std::string_view upper = text.UpperText();
    for (std::size_t nColon = upper.find(':', block.nBegin); nColon < block.nEnd;
         nColon = upper.find(':', nColon + 1)) {
        if (nColon == block.nBegin || !keys.beforeColon.test(static_cast<unsigned char>(upper[nColon - 1])))
            continue;
        const std::size_t nValue = nColon + 1;
        for (const std::size_t nLen : keys.lengths) {
            if (nValue - block.nBegin < nLen) continue;
            const std::size_t nStart = nValue - nLen;
            if (!keys.firstChars[nLen].test(static_cast<unsigned char>(upper[nStart]))) continue;
            const auto key = keys.set.find(upper.substr(nStart, nLen));
            if (key != keys.set.end()) m_first.emplace(*key, nValue); // the first one stays
        }
    }
}

} // namespace demo::settings
