// The command line, with `ravix scan --config FILE.toml`'s keys added for
// the options it leaves out. Refusals name the file, the line and the key.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace cli {

// Parses argv into app, with the file that scan's --config names. -1 when
// the command goes on, else the exit status (help shown: 0; bad usage or a
// bad file, said on standard error: 2).
int ParseCommandLine(CLI::App& app, const CLI::App& scan, int argc, char** argv);

}  // namespace cli
