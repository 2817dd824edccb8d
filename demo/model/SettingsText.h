// Pieces of the settings file's text shared by its reader, writer and key
// lookup: characters, trimming, decimal texts and whole numbers in a field.
#pragma once

#include "model/SettingsNumbers.h"

#include <charconv>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace demo::settings {

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// Line ends and commas both end an item.
inline bool IsItemEnd(char c) { return c == '\r' || c == '\n' || c == ','; }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// ASCII only: the keys are ASCII, and the user's locale must not change
// which lines match.
inline char ToUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string Upper(std::string_view text)
{
    std::string szUpper(text);
    for (char &c : szUpper) c = ToUpper(c);
    return szUpper;
}

inline std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

template <class T> std::optional<T> WholeIn(double f)
{
    const double fWhole = RoundToWhole(f);
    if (!(fWhole >= static_cast<double>(std::numeric_limits<T>::min()) &&
          fWhole <= static_cast<double>(std::numeric_limits<T>::max())))
        return std::nullopt;
    return static_cast<T>(fWhole);
}

inline std::string Decimal(long long llValue)
{
    char buf[24];
    const auto [pEnd, ec] = std::to_chars(buf, buf + sizeof buf, llValue);
    (void)ec;
    return std::string(buf, pEnd);
}

inline std::string Key(const char *pszPrefix, int n, const char *pszSuffix)
{
    return pszPrefix + Decimal(n) + pszSuffix;
}

} // namespace demo::settings
