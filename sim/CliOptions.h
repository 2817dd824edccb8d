// The command line of vorla-sim, read into plain settings (no I/O here).
#pragma once

#include "SimBoard.h"
#include "SimConfig.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

struct SBoardAddress {
    std::string strAddress = "127.0.0.1";
    uint16_t usPort = 23;
};

struct SSubSignal {
    uint8_t bInput = 0;
    int nSub = -1;   // -1: the channel itself
    SSignal sig;
};

struct SCliOptions {
    std::vector<SBoardAddress> vBoards;   // empty: one board on 127.0.0.1:23
    bool bVerbose = false;
    bool bHelp = false;
    std::optional<std::string> optFirmware;
    std::optional<int64_t> optClockOffset;
    std::optional<uint8_t> optRange;
    std::optional<uint64_t> optSeed;
    std::optional<int32_t> optSelfTestLength;
    std::vector<SSubSignal> vSignals;
    std::optional<uint8_t> optDigIn;
    std::vector<SDigInChange> vDigInChanges;
    std::optional<double> optDigInRepeat;
    bool bDemoSignals = false;
    bool bCorruptedLog = false;
    bool bPinFail = false;
    bool bUnreachable = false;
    SFaults faults;
};

// False with a message for the user when an argument is not understood.
bool ParseCli(int argc, const char* const* argv, SCliOptions& opt, std::string& strError);
bool ParseBoardAddress(const std::string& str, SBoardAddress& addr, std::string& strError);
bool ParseSignal(const std::string& str, SSubSignal& sig, std::string& strError);
bool ParseFault(const std::string& str, SFaults& faults, std::string& strError);

// Puts the options' settings on a board (before or after it starts).
void ApplyCli(const SCliOptions& opt, CSimBoard& board);

std::string CliUsage();

}  // namespace sim
