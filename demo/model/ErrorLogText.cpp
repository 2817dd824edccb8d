#include "model/ErrorLogText.h"

#include <cstring>
#include <vector>

namespace demo {

namespace {

// A full board log renders to well under this; a larger length is not believed.
constexpr int32_t MAX_LOG_TEXT = 4 * 1024 * 1024;

} // namespace

std::string FetchErrorLogText(const ErrorLogQuery &query, int32_t &lLastResult)
{
    uint8_t bPercent = 0;
    int32_t lSize = 0;
    char probe[2] = {};
    lLastResult = query(probe, &lSize, &bPercent);
    std::string text;
    if (lSize != 0 && lLastResult == 0 && lSize > 0 && lSize <= MAX_LOG_TEXT) {
        std::vector<char> buffer(static_cast<size_t>(lSize) + 1, '\0');
        int32_t lCapacity = lSize + 1;
        lLastResult = query(buffer.data(), &lCapacity, &bPercent);
        if (lLastResult == 0)
            text.assign(buffer.data(), strnlen(buffer.data(), buffer.size()));
    }
    if (bPercent != 0)
        text += "\nError log memory used " + std::to_string(bPercent) + "%";
    return text;
}

} // namespace demo
