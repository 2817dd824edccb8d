// The board's error log as one text: the driver is asked for the length,
// then for the text, and the log memory's use follows on a line of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace demo {

// One call of the driver's text export: buffer, size by reference (in: the
// buffer's size, 0 asks for the length only; out: the length), percentage.
using ErrorLogQuery = std::function<int(char *pBuffer, int32_t *plSize, uint8_t *pbPercent)>;

// The log text, empty when a call fails or the log is empty; when the memory
// is in use a line feed, "Error log memory used ", the percentage and "%"
// follow. lLastResult gets the result of each call.
std::string FetchErrorLogText(const ErrorLogQuery &query, int32_t &lLastResult);

} // namespace demo
