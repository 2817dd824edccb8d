// The board's self-test text as the program reads it: whole lines up to the
// first zero byte, the clock line in the 12-hour form, the corrupt-log line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace demo {

// The lines of a board text, up to its first zero byte; a last part without
// a line feed is not a line.
std::vector<std::string> TextLines(std::string_view text);

// A self-test line as the event log shows it: a line holding "RTC Reading:"
// keeps everything up to its year and the blank after it (five characters
// past its last '/'), the time behind goes into the 12-hour form.
std::string SelfTestLogLine(std::string_view line);

// True when a whole line of the text holds "Corrupted Log Memory" (this case).
bool ReportsCorruptLogMemory(std::string_view text);

} // namespace demo
