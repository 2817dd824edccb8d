// The settings file's text as items and blocks, and where each key of a
// block is found.
#pragma once

#include "model/SettingsFile.h"
#include "model/SettingsLayout.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace demo::settings {

// The file's text with an upper-cased copy for matching keys, cut into
// items and blocks.
class CSettingsText {
public:
    explicit CSettingsText(std::string_view text);

    struct SBlock {
        std::size_t nBegin; // just after the block-start item
        std::size_t nEnd;   // the start of the next block-start item, or the end
        std::string_view ip;
    };

    // The next block whose start item lies at or after nFrom.
    std::optional<SBlock> FindBoardBlock(std::size_t nFrom) const;

    // The trimmed text from nValue to the end of its item.
    std::string_view ValueAt(std::size_t nValue) const
    {
        return Trim(m_szText.substr(nValue, ItemEnd(nValue) - nValue));
    }
    const std::string &UpperText() const { return m_szUpper; }
    // The 1-based line that holds the character at nPos; CR LF, a bare CR
    // and a bare LF each end a line.
    int LineAt(std::size_t nPos) const;
    // The line of a value ValueAt returned.
    int LineOf(std::string_view value) const { return LineAt(static_cast<std::size_t>(value.data() - m_szText.data())); }

    // Every non-empty item that holds none of the known keys, trimmed, until
    // lines holds MAX_EXTRA_CFG_LINES.
    void CollectExtraLines(std::vector<std::string> &lines) const;

private:
    std::size_t ItemEnd(std::size_t nPos) const
    {
        while (nPos < m_szText.size() && !IsItemEnd(m_szText[nPos])) ++nPos;
        return nPos;
    }
    std::size_t ItemStart(std::size_t nPos) const
    {
        while (nPos > 0 && !IsItemEnd(m_szText[nPos - 1])) --nPos;
        return nPos;
    }

    std::string_view m_szText;
    std::string m_szUpper; // same length and positions as m_szText
    std::vector<std::size_t> m_vLineStarts;
};

// Where each key first occurs in one block. Keys never hold a line end or
// a comma, so a key found in the text lies inside one item, and its first
// occurrence in the block is in the first item of the block that holds it.
// As every key ends in a colon, only the text before each colon of the
// block is looked up: one pass over the block for all keys together.
class CBlockKeys {
public:
    CBlockKeys(const CSettingsText &text, const CSettingsText::SBlock &block);

    // The trimmed text after the key in the block's first item that holds it;
    // key as written, a trailing blank allowed.
    std::optional<std::string_view> Find(std::string_view key) const
    {
        const auto it = m_first.find(Upper(Trim(key)));
        if (it == m_first.end()) return std::nullopt;
        return m_text.ValueAt(it->second);
    }

    int LineOf(std::string_view value) const { return m_text.LineOf(value); }

private:
    const CSettingsText &m_text;
    std::unordered_map<std::string_view, std::size_t> m_first; // key -> just after its first occurrence
};

} // namespace demo::settings
