#include "AnswerFaults.h"

#include <algorithm>

namespace sim {

constexpr uint8_t STOP_CMD = 0x8A;
constexpr uint8_t STRAY = 0xEE;
constexpr uint32_t MAX_STRAY_BYTES = 65536;

std::vector<SAnswerFault> TakeAnswerFaults(std::vector<SAnswerFault>& vFaults, uint8_t bCmd, bool bAnswerable)
{
    std::vector<SAnswerFault> vHit;
    for (std::size_t i = 0; i < vFaults.size();) {
        const SAnswerFault& f = vFaults[i];
        // The stop is hit only when named: its answer is the end of a stream.
        const bool bMatch = f.eKind != EAnswerFault::NONE &&
                            (f.nCmd == bCmd || (f.nCmd == ANY_COMMAND && bAnswerable && bCmd != STOP_CMD));
        if (!bMatch) {
            ++i;
            continue;
        }
        vHit.push_back(f);
        if (f.bPersistent)
            ++i;
        else
            vFaults.erase(vFaults.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return vHit;
}

EAfter ConnectionFault(const std::vector<SAnswerFault>& vHit)
{
    EAfter e = EAfter::NONE;
    for (const SAnswerFault& f : vHit) {
        if (f.eKind == EAnswerFault::RESET) return EAfter::RESET;
        if (f.eKind == EAnswerFault::CLOSE) e = EAfter::CLOSE;
    }
    return e;
}

uint8_t RefusingStatus(const std::vector<SAnswerFault>& vHit)
{
    for (const SAnswerFault& f : vHit)
        if (f.eKind == EAnswerFault::ECHO_STATUS && (f.ulParam & 0xFF) != 0) return static_cast<uint8_t>(f.ulParam);
    return 0;
}

uint32_t ShapeAnswer(const std::vector<SAnswerFault>& vHit, uint8_t bCmd, SAnswer& a)
{
    uint32_t ulDelayMs = 0;
    auto Has = [&](EAnswerFault e) {
        return std::any_of(vHit.begin(), vHit.end(), [&](const SAnswerFault& f) { return f.eKind == e; });
    };
    // Corrupt bytes first, then shorten, then add: a cut answer is cut from
    // the corrupted one, and stray bytes come before whatever is left.
    for (const SAnswerFault& f : vHit) {
        switch (f.eKind) {
        case EAnswerFault::ECHO_COMMAND:
            if (a.nEcho == 3) {
                a.v[0] = f.ulParam != 0 ? static_cast<uint8_t>(f.ulParam) : static_cast<uint8_t>(bCmd + 1);
                a.v[2] = static_cast<uint8_t>(a.v[0] + a.v[1]);
            }
            break;
        case EAnswerFault::ECHO_CHECKSUM:
            if (a.nEcho == 3) a.v[2] = static_cast<uint8_t>(a.v[2] + 1);
            break;
        case EAnswerFault::REPLY_CHECKSUM:
            if (a.v.size() > a.nEcho) a.v.back() = static_cast<uint8_t>(a.v.back() + 1);
            break;
        case EAnswerFault::HEADER_CHECKSUM:
            if (a.nHeaderSum >= 0 && static_cast<std::size_t>(a.nHeaderSum) < a.v.size())
                a.v[static_cast<std::size_t>(a.nHeaderSum)] += 1;
            break;
        case EAnswerFault::DELAY: ulDelayMs += f.ulParam; break;
        default: break;
        }
    }
    if (Has(EAnswerFault::NO_REPLY) && a.v.size() > a.nEcho) a.v.resize(a.nEcho);
    for (const SAnswerFault& f : vHit)
        if (f.eKind == EAnswerFault::CUT && a.v.size() > f.ulParam) a.v.resize(f.ulParam);
    for (const SAnswerFault& f : vHit)
        if (f.eKind == EAnswerFault::STRAY_BYTES) a.v.insert(a.v.begin(), std::min(f.ulParam, MAX_STRAY_BYTES), STRAY);
    if (Has(EAnswerFault::NO_ANSWER)) a.v.clear();
    return ulDelayMs;
}

}  // namespace sim
