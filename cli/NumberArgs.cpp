#include "NumberArgs.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace cli {

namespace {

std::string Plain(double f)
{
    char sz[32];
    std::snprintf(sz, sizeof sz, "%.15g", f);
    return sz;
}

// The text as the user wrote it, cut where it would swamp the message.
std::string Quoted(const std::string& str)
{
    return "'" + (str.size() > 40 ? str.substr(0, 40) + "..." : str) + "'";
}

enum class EText { Number, NotNumber, OutOfRange };

EText Convert(const std::string& str, bool bWhole, double& f)
{
    const char* p = str.data();
    const char* pEnd = p + str.size();
    if (bWhole && str.size() > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        uint64_t ull = 0;
        const auto r = std::from_chars(p + 2, pEnd, ull, 16);
        if (r.ptr != pEnd) return EText::NotNumber;
        if (r.ec == std::errc::result_out_of_range) return EText::OutOfRange;
        if (r.ec != std::errc()) return EText::NotNumber;
        f = static_cast<double>(ull);
        return EText::Number;
    }
    const auto r = std::from_chars(p, pEnd, f, std::chars_format::general);
    if (r.ptr != pEnd || (r.ec != std::errc() && r.ec != std::errc::result_out_of_range)) return EText::NotNumber;
    if (r.ec == std::errc::result_out_of_range) return EText::OutOfRange;   // 1e400, 1e-400
    return EText::Number;
}

}  // namespace

std::string NumberRange(const SNumberRule& rule)
{
    std::string str = rule.pszWhat;
    if (rule.bAboveMin)
        str += " above " + Plain(rule.fMin) + " and at most " + Plain(rule.fMax);
    else
        str += " from " + Plain(rule.fMin) + " to " + Plain(rule.fMax);
    if (rule.pszHint) str += std::string(" ") + rule.pszHint;
    return str;
}

bool ReadNumber(const std::string& str, const SNumberRule& rule, double& f, std::string& strError)
{
    const std::string strMust = std::string(rule.pszOption) + " must be " + NumberRange(rule);
    double fValue = 0.0;
    const EText e = Convert(str, rule.bWhole, fValue);
    if (e == EText::NotNumber) {
        strError = strMust + "; " + Quoted(str) + " is not a number";
        return false;
    }
    if (e == EText::Number && std::isnan(fValue)) {
        strError = strMust + "; " + Quoted(str) + " is not a number";
        return false;
    }
    if (e == EText::Number && std::isinf(fValue)) {
        strError = strMust + "; " + Quoted(str) + " is not a finite number";
        return false;
    }
    const bool bInRange = e == EText::Number && (rule.bAboveMin ? fValue > rule.fMin : fValue >= rule.fMin) &&
                          fValue <= rule.fMax;
    if (!bInRange) {
        strError = strMust + ", not " + Quoted(str);
        return false;
    }
    if (rule.bWhole && fValue != std::trunc(fValue)) {
        strError = strMust + "; " + Quoted(str) + " is not a whole number";
        return false;
    }
    f = fValue;
    return true;
}

std::string NumberText(double f, const SNumberRule& rule)
{
    if (rule.bWhole) return std::to_string(static_cast<long long>(f));
    char sz[40];
    std::snprintf(sz, sizeof sz, "%.17g", f);
    return sz;
}

}  // namespace cli
