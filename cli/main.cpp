// ravix: the command line for Vorla boards. Board commands for scripts and
// scans of up to 64 boards into CSV, on the public driver interface.
#include "Args.h"
#include "BoardCommands.h"
#include "NumberCheck.h"
#include "Rotation.h"
#include "ScanLayout.h"
#include "ScanRun.h"
#include "StopSignals.h"
#include "publish/PublishUrl.h"
#include "publish/TopicRules.h"
#include "http/HttpArgs.h"
#include "service/ConfigParse.h"

#include "ravix/ravix.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int EXIT_USAGE = 2;

struct SUsageError {
    std::string strWhat;
};

std::vector<cli::SBoardAddr> Boards(const std::vector<std::string>& vText, uint16_t usPort)
{
    std::vector<cli::SBoardAddr> v;
    std::set<std::string> seen;
    for (const std::string& s : vText) {
        cli::SBoardAddr a;
        std::string strError;
        if (!cli::ParseBoardAddr(s, usPort, a, strError)) throw SUsageError{strError};
        if (!seen.insert(a.Label()).second) throw SUsageError{"the board " + a.Label() + " is named twice"};
        v.push_back(a);
    }
    if (v.size() > MAX_BOARDS) throw SUsageError{"at most 64 boards at once"};
    return v;
}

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

    // info
    std::vector<std::string> vInfoBoards;
    bool bJson = false;
    CLI::App* pInfo = app.add_subcommand("info", "firmware, network settings, input range, clock and error log");
    pInfo->add_option("ADDR", vInfoBoards, "boards")->required();
    pInfo->add_flag("--json", bJson, "one JSON array for machines");
    pInfo->footer("\nExample:\n  ravix info 192.168.1.10 192.168.1.11 --json\n");

    // read
    std::string strReadBoard;
    int nReadChan = -1, nReadCount = 1;
    double fInterval = 1.0;
    CLI::App* pRead = app.add_subcommand("read", "polled conversions: volts and digital inputs, one line each");
    pRead->add_option("ADDR", strReadBoard, "board")->required();
    pRead->add_option("--chan", nReadChan, "channel to read (0 to 7; default: the board's current one)")
        ->transform(cli::NumberCheck(cli::CHANNEL_RULE));
    pRead->add_option("--count", nReadCount, "readings (default 1)")
        ->transform(cli::NumberCheck(cli::READ_COUNT_RULE));
    pRead->add_option("--interval", fInterval, "seconds between readings (0 to 86400; default 1)")
        ->transform(cli::NumberCheck(cli::READ_INTERVAL_RULE));
    pRead->footer("\nExample:\n  ravix read 192.168.1.10 --chan 2 --count 10 --interval 0.5\n");

    // set
    std::string strSetBoard;
    double fSetRate = 0.0;
    int nSetChan = 0, nDigOut = 0;
    bool bRtc = false;
    CLI::App* pSet = app.add_subcommand("set", "rate, channel, digital outputs, clock; prints what the board answered");
    pSet->add_option("ADDR", strSetBoard, "board")->required();
    CLI::Option* pSetRate = pSet->add_option("--rate", fSetRate, "conversions per second (10 to 1000)")
                                ->transform(cli::NumberCheck(cli::RATE_RULE))
                                ->type_name("HZ");
    CLI::Option* pSetChan = pSet->add_option("--chan", nSetChan, "channel 0 to 7")
                                ->transform(cli::NumberCheck(cli::CHANNEL_RULE));
    CLI::Option* pDigOut = pSet->add_option("--digout", nDigOut, "the 8 digital outputs (e.g. 0x0F)")
                               ->transform(cli::NumberCheck(cli::DIGOUT_RULE))
                               ->type_name("BYTE");
    CLI::Option* pRtc = pSet->add_flag("--rtc", bRtc, "set the board's clock to this machine's");
    pSet->footer("\nExample:\n  ravix set 192.168.1.10 --rate 100 --digout 0x0F --rtc\n");

    // selftest, pins
    std::string strSelfTestBoard, strPinsBoard;
    CLI::App* pSelfTest = app.add_subcommand("selftest", "the board's self-test report as it gives it");
    pSelfTest->add_option("ADDR", strSelfTestBoard, "board")->required();
    pSelfTest->footer("\nExample:\n  ravix selftest 192.168.1.10\n");
    CLI::App* pPins = app.add_subcommand("pins", "the board's pin test (exit 1 when it finds a fault)");
    pPins->add_option("ADDR", strPinsBoard, "board")->required();
    pPins->footer("\nExample:\n  ravix pins 192.168.1.10\n");

    // errorlog
    std::string strLogBoard;
    bool bLogReset = false, bLogEnable = false, bLogDisable = false;
    CLI::App* pLog = app.add_subcommand("errorlog", "the board's error log as it renders, or reset and switch it");
    pLog->add_option("ADDR", strLogBoard, "board")->required();
    CLI::Option* pReset = pLog->add_flag("--reset", bLogReset, "clear the log");
    CLI::Option* pEnable = pLog->add_flag("--enable", bLogEnable, "the board logs its faults");
    CLI::Option* pDisable = pLog->add_flag("--disable", bLogDisable, "the board stops logging its faults");
    pReset->excludes(pEnable)->excludes(pDisable);
    pEnable->excludes(pDisable);
    pLog->footer("\nExamples:\n  ravix errorlog 192.168.1.10\n  ravix errorlog 192.168.1.10 --reset\n");

    // netcfg
    std::string strNetBoard;
    cli::SNetOptions net;
    std::string strIp, strMask, strGateway;
    int nDhcp = 0;
    CLI::App* pNet = app.add_subcommand("netcfg", "new network settings for a board (sent only with --yes)");
    pNet->add_option("ADDR", strNetBoard, "board")->required();
    CLI::Option* pIp = pNet->add_option("--ip", strIp, "new IP address")->type_name("A");
    CLI::Option* pMask = pNet->add_option("--mask", strMask, "new subnet mask")->type_name("M");
    CLI::Option* pGw = pNet->add_option("--gateway", strGateway, "new gateway")->type_name("G");
    CLI::Option* pDhcp = pNet->add_option("--dhcp", nDhcp, "DHCP timeout in seconds (0 to 255)")
                             ->transform(cli::NumberCheck(cli::DHCP_RULE))
                             ->type_name("SECONDS");
    pNet->add_option("--rate", net.fRate,
                     "rate command sent first to read the board's configuration bytes (default 100)")
        ->transform(cli::NumberCheck(cli::RATE_RULE))
        ->type_name("HZ");
    pNet->add_flag("--yes", net.bYes, "download the settings (without it nothing is sent)");
    pNet->footer(
        "\nSettings left out keep the board's current ones. Without --yes the tool only shows what it would\n"
        "send. With --yes it sends a rate command first: the network command carries the board's\n"
        "configuration bytes and input range back, and only the rate reply holds them.\n"
        "\nExample:\n  ravix netcfg 192.168.1.10 --ip 192.168.1.20 --mask 255.255.255.0 --gateway 192.168.1.1 "
        "--dhcp 0 --yes\n");

    // scan
    std::vector<std::string> vScanBoards;
    cli::SScanOptions scan;
    int nChan = 0, nMulti = 0;
    std::string strExt, strTrigger, strMode = "Timer", strFormat, strRotate;
    std::vector<std::string> vOutputs;
    unsigned nKeep = 0;
    double fDuration = 0.0;
    uint64_t ullScans = 0;
    bool bCal = false, bExtCal = false, bMux = false;
    CLI::App* pScan = app.add_subcommand("scan", "scans of up to 64 boards at once, one CSV row per scan");
    pScan->add_option("ADDR", vScanBoards, "boards (up to 64)")->required();
    pScan->add_option("--rate", scan.fRate,
                      "the board's conversions per second (10 to 1000), not rows: a row comes per conversion "
                      "of --chan, per 5 x N conversions of --multi N or of an --ext table of N entries "
                      "(the scan rate, rows per second, is shown at the start)")
        ->required()
        ->transform(cli::NumberCheck(cli::RATE_RULE))
        ->type_name("HZ");
    CLI::Option* pChan = pScan->add_option("--chan", nChan, "single-channel scan of channel N (0 to 7)")
                             ->transform(cli::NumberCheck(cli::CHANNEL_RULE))
                             ->type_name("N");
    CLI::Option* pMulti = pScan->add_option("--multi", nMulti, "multi-channel scan of N positions: AD0, AD1, AD6, AD7")
                              ->transform(cli::NumberCheck(cli::MULTI_RULE))
                              ->type_name("N");
    CLI::Option* pCal = pScan->add_flag("--cal", bCal, "with --multi: the last position is the offset channel 7, "
                                                       "subtracted from the others");
    CLI::Option* pExt = pScan->add_option("--ext", strExt, "extended scan, e.g. ad0:0-15,ad1:0-3,ad6,ad7")
                            ->type_name("SPEC");
    CLI::Option* pExtCal = pScan->add_flag("--ext-cal", bExtCal, "with --ext: calibration scan (AD7 subtracted)");
    CLI::Option* pMux = pScan->add_flag("--mux-inverted", bMux, "with --ext: the multiplexers count backwards");
    pScan->add_option("--avg", scan.nAvg, "running average over N values (default 1: none; 255 with --ext: none)")
        ->transform(cli::NumberCheck(cli::AVG_RULE))
        ->type_name("N");
    CLI::Option* pTrig = pScan->add_option("--trigger", strTrigger, "start on an edge of a digital input, e.g. 3:rising")
                             ->type_name("INPUT:EDGE");
    CLI::Option* pDur = pScan->add_option("--duration", fDuration, "seconds of scanning per board (above 0)")
                            ->transform(cli::NumberCheck(cli::DURATION_RULE))
                            ->type_name("SECONDS");
    CLI::Option* pScans = pScan->add_option("--scans", ullScans, "exactly N scans per board (1 or more)")
                              ->transform(cli::NumberCheck(cli::SCANS_RULE))
                              ->type_name("N");
    pScan->add_option("-o,--output", vOutputs,
                      "file for the rows (default standard output); '{addr}' in the name makes one file per "
                      "board; given more than once, each file gets every row")
        ->allow_extra_args(false)
        ->type_name("FILE");
    pScan->add_option("--format", strFormat,
                      "csv, tsv, hdf5 or none (rows counted, not kept); default: by each file's extension "
                      "(.h5 or .hdf5: hdf5, .tsv: tsv), else csv")
        ->check(CLI::IsMember({"csv", "tsv", "hdf5", "none"}));
    CLI::Option* pRotate = pScan->add_option("--rotate", strRotate,
                                             "a new file per board after a time (90s, 30m, 1h, 2d) or a size (64KB, "
                                             "512MB, 1GB); '{seq}' in -o numbers them (added before the extension "
                                             "when missing), on after the highest number already there")
                               ->type_name("TIME|SIZE");
    CLI::Option* pKeep = pScan->add_option("--keep", nKeep, "with --rotate: delete the oldest files beyond N")
                             ->check(CLI::Range(1u, 1000000u))
                             ->type_name("N");
    pScan->add_option("--summary", scan.strSummary, "write the end summary and counters as JSON to FILE")
        ->type_name("FILE.json");
    pScan->add_flag("--overwrite", scan.bOverwrite,
                    "replace -o files that exist (without it an existing file is refused: a recording is never "
                    "overwritten)");
    pKeep->needs(pRotate);
    pScan->add_option("--mode", strMode, "delivery: Timer (default), Callback, EventThread-Timer, EvenThread-Callback")
        ->type_name("MODE");
    std::string strConfig;
    pScan->add_option("--config", strConfig,
                      "the options in a TOML file, each under its own name (rate = 1000, boards = [\"10.0.0.5\"]); "
                      "the command line overrides it")
        ->type_name("FILE.toml");
    pScan->add_flag("--reconnect", scan.bReconnect,
                    "keep going through a board's reboot or a pulled cable: reconnect, restart, mark the gap");
    // Publishing to a broker.
    std::string strPublish, strPayload = "binary";
    cli::SPublishOptions pub;
    CLI::Option* pPublish =
        pScan->add_option("--publish", strPublish,
                          "also publish to an MQTT broker: mqtt://[USER@]HOST[:PORT]/PREFIX or mqtts://... "
                          "(without -o no rows go to standard output)")
            ->type_name("URL");
    std::vector<CLI::Option*> vPubOpts{
        pScan->add_option("--payload", strPayload, "with --publish: binary (default) or json")
            ->check(CLI::IsMember({"binary", "json"})),
        pScan->add_option("--batch", pub.ullBatchScans, "with --publish: N scans a message (default: every 100 ms)")
            ->check(CLI::Range(uint64_t{1}, uint64_t{100000}))
            ->type_name("N"),
        pScan->add_option("--qos", pub.nQos, "with --publish: MQTT quality of service 0 or 1 (default 1)")
            ->check(CLI::Range(0, 1)),
        pScan->add_option("--mqtt-queue", pub.nQueue,
                          "with --publish: messages kept per board while the broker is away (default 1000)")
            ->check(CLI::Range(std::size_t{1}, std::size_t{1000000}))
            ->type_name("N"),
        pScan->add_option("--mqtt-ca", pub.strCaFile, "with mqtts://: the CA certificate file (default: the system's)")
            ->check(CLI::ExistingFile)
            ->type_name("FILE"),
        pScan->add_option("--mqtt-cert", pub.strCertFile, "with mqtts://: this client's certificate file")
            ->check(CLI::ExistingFile)
            ->type_name("FILE"),
        pScan->add_option("--mqtt-key", pub.strKeyFile, "with mqtts://: this client's private key file")
            ->check(CLI::ExistingFile)
            ->type_name("FILE"),
        pScan->add_option("--mqtt-password-file", pub.strPasswordFile,
                          "with --publish: the broker password's file (first line); else RAVIX_MQTT_PASSWORD")
            ->check(CLI::ExistingFile)
            ->type_name("FILE"),
        pScan->add_flag("--mqtt-must-deliver", pub.bMustDeliver,
                        "with --publish: exit 1 when a scan did not reach the broker (dropped while it was away, "
                        "or not delivered at the end); without it such losses are counted and reported")};
    for (CLI::Option* p : vPubOpts) p->needs(pPublish);
    // Seen over HTTP.
    std::string strHttp, strHttpToken;
    CLI::Option* pHttp = pScan->add_option("--http", strHttp,
                                           "metrics for Prometheus (/metrics), the boards (/api/boards) and a live "
                                           "dashboard (/) on [ADDR:]PORT (default address 127.0.0.1)")
                             ->type_name("[ADDR:]PORT");
    pScan->add_option("--http-token-file", strHttpToken,
                      "with --http: every request needs 'Authorization: Bearer' and the file's first line; "
                      "needed for an address other than loopback")
        ->type_name("FILE")
        ->needs(pHttp);
    pChan->excludes(pMulti)->excludes(pExt);
    pMulti->excludes(pExt);
    pCal->needs(pMulti);
    pExtCal->needs(pExt);
    pMux->needs(pExt);
    pDur->excludes(pScans);
    pScan->footer(R"(
--rate counts the board's conversions: each position of a multi-channel or
extended scan is converted 5 times a row, so --multi 4 --rate 100 gives 5 rows
a second and --chan 0 --rate 100 gives 100. The scan rate (rows per second)
is printed when a board starts and shown on its status line.

Each row: board, scan number, this machine's time (ISO 8601, milliseconds),
volts per position or sub-channel, digital inputs (with the first position),
the sticky error flags (checksum, buffer overflow, A/D fault, as they stand
after the delivery that brought the row) and, with --reconnect, a gap column
that is 1 on the first row after a resumption. An HDF5 file (-o FILE.h5)
holds a group per board with the datasets volts, digital, scan, time
(nanoseconds since 1970), flags and gaps, the settings as attributes and,
once closed, the board's counters; it can be read while it is written. While
the scan runs and standard error is a terminal, a status line per board is
shown. Ctrl+C or
SIGTERM stops every board properly, writes what was received and exits 130;
a second one stops without waiting for the boards. At the end a summary per
board goes to standard error.

Examples:
  ravix scan 192.168.1.10 --rate 1000 --chan 0 --scans 5000 > ch0.csv
  ravix scan 192.168.1.10 192.168.1.11 --rate 100 --multi 4 --duration 3600 -o 'scan-{addr}.csv'
  ravix scan 192.168.1.10 --rate 500 --ext ad0:0-15,ad7 --avg 4 --duration 60 --format tsv -o ext.tsv
  ravix scan 192.168.1.10 --rate 100 --chan 3 --trigger 2:rising --scans 1000 -o trig.csv
  ravix scan 192.168.1.10 --rate 10 --chan 0 --duration 604800 --reconnect -o week.csv
  ravix scan 192.168.1.10 192.168.1.11 --rate 1000 --chan 0 --duration 86400 --reconnect \
      -o 'scan-{addr}-{seq}.h5' --rotate 1h --keep 48 --summary day.json
  ravix scan 192.168.1.10 --rate 1000 --multi 4 --duration 3600 --publish mqtt://broker/plant/hall2

With --publish each board's settings go to PREFIX/<board>/meta (retained), its
rows to PREFIX/<board>/scans in batches and its counters to
PREFIX/<board>/status ("offline" if this host dies). A password comes from
--mqtt-password-file or RAVIX_MQTT_PASSWORD, never from the command line.
)");

    // CLI11 calls an unknown command a missing one; say what it is.
    for (int i = 1; i < argc; ++i) {
        const std::string s = argv[i];
        if (s == "--port") {
            ++i;
            continue;
        }
        if (s.rfind("-", 0) == 0) continue;
        const std::set<std::string> COMMANDS{"info", "read", "set", "selftest", "pins", "errorlog", "netcfg", "scan"};
        if (!COMMANDS.count(s)) {
            std::fprintf(stderr, "ravix: unknown command '%s'; the commands are info, read, set, selftest, pins, "
                                 "errorlog, netcfg, scan\n",
                         s.c_str());
            return EXIT_USAGE;
        }
        break;
    }
    if (const int n = cli::ParseCommandLine(app, *pScan, strConfig, argc, argv); n >= 0) return n;

    int nStatus = 0;
    cli::InstallStopSignals();
    try {
        const uint16_t usPort = static_cast<uint16_t>(nPort);
        if (pInfo->parsed()) {
            nStatus = cli::RunInfo(Boards(vInfoBoards, usPort), bJson);
        } else if (pRead->parsed()) {
            cli::SReadOptions r;
            if (nReadChan >= 0) r.optChan = nReadChan;
            r.nCount = nReadCount;
            r.fIntervalSec = fInterval;
            nStatus = cli::RunRead(Boards({strReadBoard}, usPort)[0], r);
        } else if (pSet->parsed()) {
            cli::SSetOptions s;
            if (pSetRate->count()) s.optRate = fSetRate;
            if (pSetChan->count()) s.optChan = nSetChan;
            if (pDigOut->count()) s.optDigOut = nDigOut;
            s.bRtc = pRtc->count() > 0;
            if (!s.optRate && !s.optChan && !s.optDigOut && !s.bRtc)
                throw SUsageError{"set: give at least one of --rate, --chan, --digout, --rtc"};
            nStatus = cli::RunSet(Boards({strSetBoard}, usPort)[0], s);
        } else if (pSelfTest->parsed()) {
            nStatus = cli::RunSelfTest(Boards({strSelfTestBoard}, usPort)[0]);
        } else if (pPins->parsed()) {
            nStatus = cli::RunPins(Boards({strPinsBoard}, usPort)[0]);
        } else if (pLog->parsed()) {
            const cli::ELogAction e = bLogReset    ? cli::ELogAction::Reset
                                      : bLogEnable ? cli::ELogAction::Enable
                                      : bLogDisable ? cli::ELogAction::Disable
                                                    : cli::ELogAction::Show;
            nStatus = cli::RunErrorLog(Boards({strLogBoard}, usPort)[0], e);
        } else if (pNet->parsed()) {
            uint32_t ul = 0;
            for (const auto& [pOpt, pStr] : {std::pair{pIp, &strIp}, {pMask, &strMask}, {pGw, &strGateway}})
                if (pOpt->count() && !cli::ParseDottedIpv4(*pStr, ul))
                    throw SUsageError{pOpt->get_name() + ": '" + *pStr + "' is not a dotted IPv4 address"};
            if (pIp->count()) net.optIp = strIp;
            if (pMask->count()) net.optMask = strMask;
            if (pGw->count()) net.optGateway = strGateway;
            if (pDhcp->count()) net.optDhcp = nDhcp;
            if (!net.optIp && !net.optMask && !net.optGateway && !net.optDhcp)
                throw SUsageError{"netcfg: give at least one of --ip, --mask, --gateway, --dhcp"};
            nStatus = cli::RunNetCfg(Boards({strNetBoard}, usPort)[0], net);
        } else if (pScan->parsed()) {
            std::string strError;
            scan.vBoards = Boards(vScanBoards, usPort);
            if (!cli::ParseMode(strMode, scan.eMode, strError)) throw SUsageError{strError};
            if (!strFormat.empty() && vOutputs.size() > 1)
                throw SUsageError{"--format goes with one -o; with several, each file's extension gives its format"};
            for (std::size_t i = 0; i < vOutputs.size(); ++i)
                for (std::size_t k = 0; k < i; ++k)
                    if (vOutputs[i] == vOutputs[k]) throw SUsageError{"-o " + vOutputs[i] + " is given twice"};
            if (vOutputs.empty()) vOutputs.emplace_back();   // standard output
            for (const std::string& strOut : vOutputs) {
                cli::EFormat e = cli::FormatForName(strOut);
                if (!strFormat.empty()) cli::ParseFormat(strFormat, e);
                if (e == cli::EFormat::Hdf5 && strOut.empty())
                    throw SUsageError{"--format hdf5 writes files only: give -o FILE.h5"};
                // With --publish and no -o the broker is the output: no rows on standard output.
                if (e == cli::EFormat::None || (strOut.empty() && pPublish->count())) continue;
                scan.vOutputs.push_back({strOut, e});
            }
            if (pRotate->count()) {
                if (!cli::ParseRotation(strRotate, scan.rot, strError)) throw SUsageError{strError};
                if (std::none_of(scan.vOutputs.begin(), scan.vOutputs.end(),
                                 [](const cli::SOutput& o) { return !o.strPattern.empty(); }))
                    throw SUsageError{"--rotate: files rotate, standard output does not: give -o FILE"};
                scan.rot.nKeep = nKeep;
            }
            if (pChan->count()) {
                scan.req.eKind = cli::EScanKind::Single;
                scan.req.bChan = static_cast<uint8_t>(nChan);
            } else if (pMulti->count()) {
                scan.req.eKind = cli::EScanKind::Multi;
                scan.req.bPositions = static_cast<uint8_t>(nMulti);
                scan.req.bCal = bCal;
            } else if (pExt->count()) {
                scan.req.eKind = cli::EScanKind::Extended;
                if (!cli::ParseExtSpec(strExt, scan.req.ext, strError)) throw SUsageError{strError};
                scan.req.bCal = bExtCal;
                scan.req.bMuxInverted = bMux;
                if (cli::IsCallbackMode(scan.eMode))
                    throw SUsageError{"--ext: extended scans are read on request only: use --mode Timer or "
                                      "EventThread-Timer"};
            } else {
                throw SUsageError{"scan: choose the scan with --chan N, --multi N or --ext SPEC"};
            }
            if (pTrig->count()) {
                cli::STrigger t;
                if (!cli::ParseTrigger(strTrigger, t, strError)) throw SUsageError{strError};
                if (cli::IsCallbackMode(scan.eMode))
                    throw SUsageError{"--trigger: the driver waits for the edge only when data are read on request: "
                                      "use --mode Timer or EventThread-Timer"};
                scan.optTrigger = t;
            }
            if (pPublish->count()) {
                if (!cli::ParsePublishUrl(strPublish, pub.url, strError)) throw SUsageError{strError};
                std::vector<std::string> vBases;
                for (const cli::SBoardAddr& a : scan.vBoards)
                    vBases.push_back(cli::BoardTopicBase(pub.url.strPrefix, a.Label()));
                if (!cli::CheckTopics(pub.url.strPrefix, vBases, strError)) throw SUsageError{"--publish: " + strError};
                const bool bTlsFiles = !pub.strCaFile.empty() || !pub.strCertFile.empty() || !pub.strKeyFile.empty();
                if (bTlsFiles && !pub.url.bTls)
                    throw SUsageError{"--mqtt-ca, --mqtt-cert and --mqtt-key need an mqtts:// address"};
                if (pub.strCertFile.empty() != pub.strKeyFile.empty())
                    throw SUsageError{"--mqtt-cert and --mqtt-key go together"};
                pub.ePayload = strPayload == "json" ? cli::EPayload::Json : cli::EPayload::Binary;
                scan.optPublish = pub;
            }
            if (pHttp->count()) {
                cli::SHttpOptions http;
                if (!cli::MakeHttpOptions(strHttp, strHttpToken, http, strError)) throw SUsageError{strError};
                scan.optHttp = http;
            }
            if (pDur->count()) scan.optDurationSec = fDuration;
            else if (pScans->count()) scan.optScans = ullScans;
            else throw SUsageError{"scan: say how long with --duration SECONDS or --scans N"};
            cli::SScanLayout layout;
            if (!cli::MakeScanLayout(scan.req, layout, strError)) throw SUsageError{strError};
            nStatus = cli::RunScan(scan, layout);
        }
    } catch (const SUsageError& e) {
        std::fprintf(stderr, "ravix: %s\n", e.strWhat.c_str());
        nStatus = EXIT_USAGE;
    }
    Pub_Exit();
    return nStatus;
}
