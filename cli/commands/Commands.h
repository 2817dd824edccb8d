// The tool's commands: each adds its options to its subcommand and, once
// the command line is parsed, runs with the port of boards named without
// one. A usage error found after parsing is thrown as SUsageError.
#pragma once

#include "Args.h"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace cli {

using FRunCommand = std::function<int(uint16_t usPort)>;

struct SUsageError {
    std::string strWhat;
};

// The boards named, each once, at most 64.
std::vector<SBoardAddr> Boards(const std::vector<std::string>& vText, uint16_t usPort);

FRunCommand AddInfo(CLI::App* pInfo);
FRunCommand AddRead(CLI::App* pRead);
FRunCommand AddSet(CLI::App* pSet);
FRunCommand AddSelfTest(CLI::App* pSelfTest);
FRunCommand AddPins(CLI::App* pPins);
FRunCommand AddErrorLog(CLI::App* pLog);
FRunCommand AddNetCfg(CLI::App* pNet);
FRunCommand AddScan(CLI::App* pScan);

}  // namespace cli
