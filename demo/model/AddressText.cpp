#include "model/AddressText.h"

#include <charconv>
#include <cstdio>

namespace demo {

int16_t ToInt(std::string_view text)
{
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-')
            return 0;
    }
    int value = 0;
    const char *pEnd = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), pEnd, value);
    if (ec != std::errc() || ptr != pEnd || value < INT16_MIN || value > INT16_MAX)
        return 0;
    return static_cast<int16_t>(value);
}

std::string NormalizeIP(std::string_view text)
{
    std::string rest;
    for (char c : text)
        if (c != ' ' && c != '\t')
            rest += c;
    rest += "....";
    std::string result;
    for (int part = 0; part < 4; ++part) {
        size_t dot = rest.find('.');
        if (dot == std::string::npos)
            break;
        result += std::to_string(ToInt(std::string_view(rest).substr(0, dot)));
        result += '.';
        rest.erase(0, dot + 1);
    }
    if (!result.empty())
        result.pop_back();
    return result;
}

std::string EnteredIP(std::string_view entry)
{
    if (entry.empty())
        return "";
    std::string_view address = entry;
    size_t eq = entry.find('=');
    if (eq != std::string_view::npos && entry.find('=', eq + 1) == std::string_view::npos)
        address = entry.substr(eq + 1);
    std::string ip = NormalizeIP(address);
    return ip == "0.0.0.0" ? "" : ip;
}

std::string BoardEntryText(int slot, std::string_view ip)
{
    return std::to_string(slot) + "= " + std::string(ip);
}

std::string ConvToAMPM(std::string_view text)
{
    size_t blank = text.find(' ');
    size_t p = blank == std::string_view::npos ? 0 : blank + 1;
    std::string_view head = text.substr(0, p);
    std::string_view tail = text.substr(p);
    int h = 0;
    std::string_view hourText = tail.substr(0, 2);
    std::from_chars(hourText.data(), hourText.data() + hourText.size(), h);
    std::string_view rest = tail.size() > 2 ? tail.substr(2) : std::string_view();
    const char *pSuffix;
    if (h < 12) {
        if (h == 0)
            h = 12;
        pSuffix = " AM";
    } else {
        if (h != 12)
            h -= 12;
        pSuffix = " PM";
    }
    return std::string(head) + std::to_string(h) + std::string(rest) + pSuffix;
}

std::string ClockText(int hour, int minute, int second)
{
    char sz[16];
    std::snprintf(sz, sizeof sz, "%02d:%02d:%02d", hour, minute, second);
    return sz;
}

NetSettingsText ParseNetSettings(std::string_view text)
{
    size_t end = text.find('\0');
    if (end != std::string_view::npos)
        text = text.substr(0, end);
    NetSettingsText result;
    size_t pos = 0;
    for (size_t lf; (lf = text.find('\n', pos)) != std::string_view::npos; pos = lf + 1) {
        std::string_view line = text.substr(pos, lf - pos);
        auto take = [&line](std::string_view key, std::optional<std::string> &field) {
            if (line.substr(0, key.size()) == key)
                field = std::string(line.substr(key.size()));
        };
        take("Net mask. ", result.SubnetMask);
        take("Gateway IP. ", result.GatewayIP);
        take("DHCP timeout. ", result.DHCPTimeout);
    }
    return result;
}

} // namespace demo
