#include "model/CallbackCfg.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace demo {

const char *MethodLabel(DeliveryMethod method)
{
    switch (method) {
    case DeliveryMethod::Callback: return "Callback";
    case DeliveryMethod::EventThreadCallback: return "EvenThread-Callback";
    case DeliveryMethod::EventThreadTimer: return "EventThread-Timer";
    case DeliveryMethod::Timer: return "Timer";
    }
    return "";
}

namespace {

std::string Upper(std::string_view text)
{
    std::string s(text);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Items as a line-oriented reader of comma-separated values gives them: a
// quoted item runs to its closing quote, commas inside it included.
std::vector<std::string> Items(std::string_view text)
{
    std::vector<std::string> items;
    size_t pos = 0;
    while (pos <= text.size()) {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
            ++pos;
        if (pos < text.size() && text[pos] == '"') {
            size_t close = text.find('"', pos + 1);
            if (close == std::string_view::npos)
                close = text.size();
            items.emplace_back(text.substr(pos + 1, close - pos - 1));
            pos = close + 1;
            // The rest up to the separator belongs to no item.
            while (pos < text.size() && text[pos] != ',' && text[pos] != '\n')
                ++pos;
            ++pos;
            continue;
        }
        size_t end = text.find_first_of(",\n", pos);
        if (end == std::string_view::npos)
            end = text.size();
        items.emplace_back(Trim(text.substr(pos, end - pos)));
        pos = end + 1;
    }
    return items;
}

} // namespace

bool CfgTextHasToken(std::string_view fileText, std::string_view token)
{
    const std::string wanted = Upper(token);
    for (const std::string &item : Items(fileText)) {
        const std::string upper = Upper(item);
        size_t at = upper.find(wanted);
        if (at == std::string::npos)
            continue;
        size_t comment = upper.find("//");
        if (comment == std::string::npos || comment > at)
            return true;
    }
    return false;
}

DeliveryMethod ChooseMethod(const std::string *pFileText)
{
    if (!pFileText)
        return DeliveryMethod::EventThreadTimer;
    bool bEventThread = CfgTextHasToken(*pFileText, "EVENT_THREAD");
    bool bNoCallback = CfgTextHasToken(*pFileText, "NO_CALLBACK");
    if (bEventThread)
        return bNoCallback ? DeliveryMethod::EventThreadTimer : DeliveryMethod::EventThreadCallback;
    return bNoCallback ? DeliveryMethod::Timer : DeliveryMethod::Callback;
}

} // namespace demo
