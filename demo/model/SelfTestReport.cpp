#include "model/SelfTestReport.h"

#include "model/AddressText.h"

#include <algorithm>

namespace demo {

std::vector<std::string> TextLines(std::string_view text)
{
    const size_t end = text.find('\0');
    if (end != std::string_view::npos)
        text = text.substr(0, end);
    std::vector<std::string> lines;
    for (size_t pos = 0, lf; (lf = text.find('\n', pos)) != std::string_view::npos; pos = lf + 1)
        lines.emplace_back(text.substr(pos, lf - pos));
    return lines;
}

std::string SelfTestLogLine(std::string_view line)
{
    if (line.find("RTC Reading:") == std::string_view::npos)
        return std::string(line);
    const size_t slash = line.rfind('/');
    const size_t keep = std::min(line.size(), (slash == std::string_view::npos ? 0 : slash + 1) + 5);
    return std::string(line.substr(0, keep)) + ConvToAMPM(line.substr(keep));
}

bool ReportsCorruptLogMemory(std::string_view text)
{
    for (const std::string &line : TextLines(text))
        if (line.find("Corrupted Log Memory") != std::string::npos)
            return true;
    return false;
}

} // namespace demo
