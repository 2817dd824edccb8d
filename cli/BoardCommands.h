// The board commands of the tool, one board connection each: information,
// polled readings, settings, the board's reports, network settings. Each
// returns the exit status (0, or 1 when a board or command failed).
#pragma once

#include "Args.h"

#include <optional>
#include <string>
#include <vector>

namespace cli {

int RunInfo(const std::vector<SBoardAddr>& vBoards, bool bJson);

struct SReadOptions {
    std::optional<int> optChan;
    int nCount = 1;
    double fIntervalSec = 1.0;
};
int RunRead(const SBoardAddr& addr, const SReadOptions& opt);

struct SSetOptions {
    std::optional<double> optRate;
    std::optional<int> optChan;
    std::optional<int> optDigOut;
    bool bRtc = false;
};
int RunSet(const SBoardAddr& addr, const SSetOptions& opt);

int RunSelfTest(const SBoardAddr& addr);
int RunPins(const SBoardAddr& addr);

enum class ELogAction { Show, Reset, Enable, Disable };
int RunErrorLog(const SBoardAddr& addr, ELogAction eAction);

struct SNetOptions {
    std::optional<std::string> optIp, optMask, optGateway;
    std::optional<int> optDhcp;
    double fRate = 100.0;
    bool bYes = false;
};
int RunNetCfg(const SBoardAddr& addr, const SNetOptions& opt);

class CBoard;
// The firmware date the connected board's self-test report names
// ("01-29-2008"), or empty when it names none or the report failed.
std::string FirmwareDate(CBoard& board);

}  // namespace cli
