// `ravix scan`: many boards scanning at once on one thread, each through
// its own course (probe, connect, start, scan, stop, and with --reconnect
// lost and resumed), rows handed to the row sinks (text or HDF5 files, a
// broker) as they arrive.
#pragma once

#include "ScanLayout.h"
#include "run/ScanOptions.h"

namespace cli {

// The exit status: 0, 1 when a board failed or a row received did not reach
// every file, 2 when a file given cannot be used (found before any board
// starts), 130 when stopped by a signal.
int RunScan(const SScanOptions& opt, const SScanLayout& layout);

}  // namespace cli
