// SIGTERM, SIGINT and SIGHUP (a plain kill, Ctrl+C, a logout or shutdown)
// end the program as its Exit does, without the question: every scan
// stopped, every log and connection closed, the settings saved, status 0.
#pragma once

#include <functional>

namespace demo {

// From here on the three signals close the program in order. The handler
// only writes to a pipe; the window thread does the closing once no other
// handler of the program runs, by closeProgram (the windows' Exit without
// its question) while the driver is loaded.
void InstallStopSignals(std::function<void()> closeProgram);

} // namespace demo
