#include "script/NearestNames.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace demo {

namespace {

// Shorter than this, a name held inside another says little ("on" is in "Connect").
constexpr size_t MIN_PART = 3;

// 0 for the same key, 1 when one holds the other (with bParts), 2 + the edit
// distance when that is small against the written name's length (a third of
// it, one letter for short names); none when it is not near.
std::optional<size_t> Score(const std::string &wanted, const std::string &key, bool bParts)
{
    if (wanted.empty() || key.empty())
        return std::nullopt;
    if (wanted == key)
        return 0;
    const bool bLongEnough = std::min(wanted.size(), key.size()) >= MIN_PART;
    if (bParts && bLongEnough && (key.find(wanted) != std::string::npos || wanted.find(key) != std::string::npos))
        return 1;
    if (wanted.size() < MIN_PART)
        return std::nullopt;
    const size_t nDistance = EditDistance(wanted, key);
    if (nDistance <= std::max<size_t>(1, wanted.size() / 3))
        return 2 + nDistance;
    return std::nullopt;
}

// As a script writes a text.
std::string Quoted(const std::string &text)
{
    std::string szOut = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            szOut += '\\';
        if (c == '\n')
            szOut += "\\n";
        else
            szOut += c;
    }
    return szOut + "\"";
}

} // namespace

std::string NameKey(std::string_view text)
{
    std::string szKey;
    for (char c : text) {
        if (c >= 'A' && c <= 'Z')
            szKey += static_cast<char>(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (static_cast<unsigned char>(c) & 0x80))
            szKey += c;
    }
    return szKey;
}

size_t EditDistance(std::string_view a, std::string_view b)
{
    // One row of the table at a time.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t nDiagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t nAbove = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, nDiagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            nDiagonal = nAbove;
        }
    }
    return row[b.size()];
}

std::vector<size_t> NearestNames(std::string_view wanted, const std::vector<NameCandidate> &candidates, size_t nMax)
{
    const std::string szWanted = NameKey(wanted);
    struct Ranked {
        size_t nScore, nLengthGap, nIndex;
    };
    std::vector<Ranked> ranked;
    for (size_t i = 0; i < candidates.size(); ++i) {
        // A WINDOW.NAME is matched whole, and by its NAME alone; a part of
        // the window's name says nothing about the control.
        const std::string &szName = candidates[i].szName;
        const size_t nDot = szName.find('.');
        const std::string szControl = nDot == std::string::npos ? szName : szName.substr(nDot + 1);
        const std::pair<std::string, bool> keys[] = {
            {NameKey(szControl), true}, {NameKey(candidates[i].szCaption), true}, {NameKey(szName), false}};
        size_t nBest = std::numeric_limits<size_t>::max(), nGap = 0;
        for (const auto &[szKey, bParts] : keys) {
            std::optional<size_t> score = Score(szWanted, szKey, bParts);
            if (!score || *score >= nBest)
                continue;
            nBest = *score;
            nGap = szKey.size() > szWanted.size() ? szKey.size() - szWanted.size() : szWanted.size() - szKey.size();
        }
        if (nBest != std::numeric_limits<size_t>::max())
            ranked.push_back({nBest, nGap, i});
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked &a, const Ranked &b) {
        return a.nScore != b.nScore ? a.nScore < b.nScore : a.nLengthGap < b.nLengthGap;
    });
    std::vector<size_t> nearest;
    for (const Ranked &r : ranked) {
        if (nearest.size() >= nMax)
            break;
        nearest.push_back(r.nIndex);
    }
    return nearest;
}

std::string DidYouMean(const std::vector<NameCandidate> &candidates, const std::vector<size_t> &nearest)
{
    if (nearest.empty())
        return {};
    std::string szOut = "; did you mean ";
    for (size_t i = 0; i < nearest.size(); ++i) {
        if (i > 0)
            szOut += i + 1 == nearest.size() ? " or " : ", ";
        const NameCandidate &c = candidates[nearest[i]];
        szOut += c.szName;
        if (!c.szCaption.empty())
            szOut += " (" + Quoted(c.szCaption) + ")";
    }
    return szOut + "?";
}

} // namespace demo
