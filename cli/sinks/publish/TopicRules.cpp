/*
 * Decides whether text can stand in an MQTT topic and renders doubtful text for messages. The
 * check and the display walk a string through the same UTF-8 decoder: the check stops at the first
 * broken rule, while the display escapes what it cannot show and goes on. CheckTopics judges the
 * prefix first and then the boards' parts, so the bases must have been built from that same
 * prefix.
 */
#include "TopicRules.h"

#include <cstdint>
#include <cstdio>

namespace cli {

namespace {

std::string Hex(uint32_t ul, int nDigits)
{
    char sz[16];
    std::snprintf(sz, sizeof sz, "%0*X", nDigits, static_cast<unsigned>(ul));
    return sz;
}

std::string At(std::size_t n) { return " at byte " + std::to_string(n + 1); }

// The length of the UTF-8 sequence at n and its code point; 0 when the
// bytes there are no well-formed UTF-8 (overlong forms, surrogates and
// code points beyond U+10FFFF are not).
std::size_t DecodeUtf8(const std::string& s, std::size_t n, uint32_t& ulCode)
{
    // Plain char may be signed; without the cast a byte such as 0xE2 could be negative and pass
    // for ASCII below.
    const auto B = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = B(n);
    std::size_t nLen;
    uint32_t ulMin;
    if (c < 0x80) {
        ulCode = c;
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        // ulMin is the smallest code point that needs this length. C0 AF decodes to 0x2F, below
        // 0x80, so the last test rejects it as overlong.
        nLen = 2, ulCode = c & 0x1F, ulMin = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        nLen = 3, ulCode = c & 0x0F, ulMin = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        nLen = 4, ulCode = c & 0x07, ulMin = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the string must be refused before its missing bytes are
    // read.
    if (n + nLen > s.size()) return 0;
    for (std::size_t k = 1; k < nLen; ++k) {
        if ((B(n + k) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        ulCode = ulCode << 6 | (B(n + k) & 0x3F);
    }
    if (ulCode < ulMin || ulCode > 0x10FFFF || (ulCode >= 0xD800 && ulCode <= 0xDFFF)) return 0;
    return nLen;
}

// The mask ignores the plane and the lowest bit, so U+FFFE, U+FFFF, U+1FFFE and U+1FFFF all match.
bool NonCharacter(uint32_t ul) { return (ul >= 0xFDD0 && ul <= 0xFDEF) || (ul & 0xFFFE) == 0xFFFE; }

}  // namespace

std::string TopicTextError(const std::string& s)
{
    for (std::size_t n = 0; n < s.size();) {
        uint32_t ul = 0;
        const std::size_t nLen = DecodeUtf8(s, n, ul);
        // Must come first: with length 0 the code point means nothing and n could not advance.
        if (nLen == 0) return "is not valid UTF-8 (byte 0x" + Hex(static_cast<unsigned char>(s[n]), 2) + At(n) + ")";
        if (ul == 0) return "holds a NUL character" + At(n);
        if (ul < 0x20 || (ul >= 0x7F && ul <= 0x9F))
            return "holds the control character U+" + Hex(ul, 4) + At(n);
        if (NonCharacter(ul))
            return "holds the Unicode non-character U+" + Hex(ul, 4) + At(n);
        if (ul == '+' || ul == '#')
            return std::string("holds '") + static_cast<char>(ul) + "'" + At(n) +
                   " (a wildcard of subscriptions, not allowed in a topic that is published to)";
        n += nLen;
    }
    return "";
}

std::string BoardTopicBase(const std::string& strPrefix, const std::string& strBoard)
{
    // A '/' left in the name would add a topic level: "a/b+1" becomes "a_b_1".
    std::string s = strBoard;
    for (char& ch : s)
        if (ch == '+' || ch == '#' || ch == '/') ch = '_';
    return strPrefix + "/" + s;
}

bool CheckTopics(const std::string& strPrefix, const std::vector<std::string>& vBases, std::string& strError)
{
    const std::string strWhat = "the topic prefix '" + ShownText(strPrefix) + "' ";
    if (strPrefix.empty()) {
        strError = "the topic prefix is missing";
        return false;
    }
    if (const std::string s = TopicTextError(strPrefix); !s.empty()) {
        strError = strWhat + s;
        return false;
    }
    if (strPrefix.front() == '/' || strPrefix.back() == '/' || strPrefix.find("//") != std::string::npos) {
        strError = strWhat + "has an empty level ('/' at its start or end, or two in a row)";
        return false;
    }
    if (strPrefix.front() == '$') {
        strError = strWhat + "starts with '$': such topics are the broker's own";
        return false;
    }
    for (const std::string& strBase : vBases) {
        // Skips the prefix and its '/': with "plant/hall2" (11 bytes), the board's part starts at
        // index 12. The size test keeps substr from throwing on a base shorter than that.
        const std::string strBoard = strBase.size() > strPrefix.size() ? strBase.substr(strPrefix.size() + 1) : "";
        if (const std::string s = TopicTextError(strBoard); !s.empty()) {
            strError = "the board name '" + ShownText(strBoard) + "' in the topic " + s;
            return false;
        }
        // The longest tail is counted in, so a base may have at most 65528 bytes.
        if (const std::size_t n = strBase.size() + LONGEST_TOPIC_TAIL; n > MAX_TOPIC_BYTES) {
            strError = strWhat + "is too long: the topic of " + ShownText(strBoard) + "'s status would be " +
                       std::to_string(n) + " bytes, a topic has at most 65535";
            return false;
        }
    }
    return true;
}

std::string ShownText(const std::string& str, std::size_t nMax)
{
    std::string s;
    for (std::size_t n = 0; n < str.size();) {
        // Tested between characters, so no sequence or escape is split; the result can pass nMax
        // slightly. At 79 of 80 bytes an escape still fits in, giving 83 before the dots.
        if (s.size() >= nMax) return s + "...";
        uint32_t ul = 0;
        const std::size_t nLen = DecodeUtf8(str, n, ul);
        if (nLen > 0 && ((ul >= 0x20 && ul < 0x7F) || ul >= 0xA0) && !NonCharacter(ul)) {
            s.append(str, n, nLen);
            n += nLen;
        } else {
            // Escapes one byte and decodes again from the next: U+0085, stored as C2 85, comes out
            // as \xC2\x85.
            s += "\\x" + Hex(static_cast<unsigned char>(str[n]), 2);
            ++n;
        }
    }
    return s;
}

}  // namespace cli
