// ravix: the command line for Vorla boards. Board commands for scripts and
// scans of up to 64 boards into CSV, on the public driver interface.
#include "NumberCheck.h"
#include "StopSignals.h"
#include "commands/Commands.h"
#include "service/ConfigParse.h"

#include "ravix/ravix.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int EXIT_USAGE = 2;

const char* const MAIN_FOOTER = R"(
Boards are named by IPv4 address or host name, with ":PORT" where the board
does not listen on --port. Every failure names the board, the driver call and
the driver's code name, and exits with 1; bad usage exits with 2; a scan
stopped by Ctrl+C or SIGTERM exits with 130.

Examples:
  ravix info 192.168.1.10 192.168.1.11
  ravix scan 192.168.1.10 --rate 100 --chan 0 --duration 60 -o run.csv
  ravix <command> --help
)";

// The commands in the order --help lists them.
struct SCommand {
    const char* pszName;
    const char* pszHelp;
    cli::FRunCommand (*pfnAdd)(CLI::App* pCommand);
};

const SCommand COMMANDS[] = {
    {"info", "firmware, network settings, input range, clock and error log", cli::AddInfo},
    {"read", "polled conversions: volts and digital inputs, one line each", cli::AddRead},
    {"set", "rate, channel, digital outputs, clock; prints what the board answered", cli::AddSet},
    {"selftest", "the board's self-test report as it gives it", cli::AddSelfTest},
    {"pins", "the board's pin test (exit 1 when it finds a fault)", cli::AddPins},
    {"errorlog", "the board's error log as it renders, or reset and switch it", cli::AddErrorLog},
    {"netcfg", "new network settings for a board (sent only with --yes)", cli::AddNetCfg},
    {"scan", "scans of up to 64 boards at once, one CSV row per scan", cli::AddScan},
};

const SCommand* FindCommand(const std::string& strName)
{
    for (const SCommand& c : COMMANDS)
        if (strName == c.pszName) return &c;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv)
{
    CLI::App app{"ravix: information, readings, settings and scans of Vorla boards"};
    app.footer(MAIN_FOOTER);
    app.require_subcommand(1);
    app.fallthrough();
    int nPort = cli::DEFAULT_BOARD_PORT;
    app.add_option("--port", nPort, "TCP port of boards named without one (default 23)")
        ->transform(cli::NumberCheck(cli::PORT_RULE))
        ->type_name("PORT");
    std::vector<std::pair<CLI::App*, cli::FRunCommand>> vCommands;
    for (const SCommand& c : COMMANDS) {
        CLI::App* p = app.add_subcommand(c.pszName, c.pszHelp);
        vCommands.emplace_back(p, c.pfnAdd(p));
    }

    // CLI11 calls an unknown command a missing one; say what it is.
    for (int i = 1; i < argc; ++i) {
        const std::string s = argv[i];
        if (s == "--port") {
            ++i;
            continue;
        }
        if (s.rfind("-", 0) == 0) continue;
        if (!FindCommand(s)) {
            std::string strNames;
            for (const SCommand& c : COMMANDS) strNames += (strNames.empty() ? "" : ", ") + std::string(c.pszName);
            std::fprintf(stderr, "ravix: unknown command '%s'; the commands are %s\n", s.c_str(), strNames.c_str());
            return EXIT_USAGE;
        }
        break;
    }
    // The scan's --config file adds the options the command line leaves out.
    if (const int n = cli::ParseCommandLine(app, *app.get_subcommand("scan"), argc, argv); n >= 0) return n;

    int nStatus = 0;
    cli::InstallStopSignals();
    try {
        const uint16_t usPort = static_cast<uint16_t>(nPort);
        for (const auto& [pCommand, fnRun] : vCommands)
            if (pCommand->parsed()) nStatus = fnRun(usPort);
    } catch (const cli::SUsageError& e) {
        std::fprintf(stderr, "ravix: %s\n", e.strWhat.c_str());
        nStatus = EXIT_USAGE;
    }
    Pub_Exit();
    return nStatus;
}
