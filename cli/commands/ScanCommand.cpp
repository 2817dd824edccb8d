// `ravix scan`: its options, and the scan run they ask for.
#include "commands/Commands.h"

#include "NumberCheck.h"
#include "Rotation.h"
#include "ScanLayout.h"
#include "ScanRun.h"
#include "http/HttpArgs.h"
#include "sinks/publish/PublishUrl.h"
#include "sinks/publish/TopicRules.h"

#include <algorithm>
#include <memory>

namespace cli {

namespace {

// The scan's options as the command line gives them.
struct SScanArgs {
    // CLI11 writes these fields in place while parsing. Some options, such as --rate, --avg and
    // --overwrite, are bound directly to fields of scan; the rest stay here in raw form until
    // RunScanArgs has checked them and moved them into scan.
    std::vector<std::string> vScanBoards;
    SScanOptions scan;
    int nChan = 0, nMulti = 0;
    std::string strExt, strTrigger, strMode = "Timer", strFormat, strRotate;
    std::vector<std::string> vOutputs;
    unsigned nKeep = 0;
    // The zeros of fDuration and ullScans are no limits of their own: RunScanArgs takes either
    // value only if its option was given.
    double fDuration = 0.0;
    uint64_t ullScans = 0;
    bool bCal = false, bExtCal = false, bMux = false;
    std::string strPublish, strPayload = "binary";
    SPublishOptions pub;
    std::string strConfig;             // --config FILE.toml, read before the command line is taken
    std::string strHttp, strHttpToken;
    // Kept so that RunScanArgs can ask whether an option was given, where the value can't tell:
    // channel 0, for one, is both the default and a valid choice. The options belong to the
    // CLI::App, which must outlive them here.
    CLI::Option *pChan = nullptr, *pMulti = nullptr, *pCal = nullptr, *pExt = nullptr, *pExtCal = nullptr,
                *pMux = nullptr, *pTrig = nullptr, *pDur = nullptr, *pScans = nullptr, *pRotate = nullptr,
                *pKeep = nullptr, *pPublish = nullptr, *pHttp = nullptr;
};

// The options given, checked together, as the scan run takes them.
int RunScanArgs(SScanArgs& a, uint16_t usPort)
{
    // The order of the steps below matters: the mode is parsed before the checks of --ext and
    // --trigger that depend on it, the outputs before the rotation that needs a file among them,
    // and the boards before the topics made from their labels. Every refusal is thrown as
    // SUsageError before RunScan is called. Outputs are appended to a.scan, so this is meant to
    // run once for each parsed command line.
    std::string strError;
    a.scan.vBoards = Boards(a.vScanBoards, usPort);
    if (!ParseMode(a.strMode, a.scan.eMode, strError)) throw SUsageError{strError};
    // One --format can't serve several files. With no -o at all it applies to standard output.
    if (!a.strFormat.empty() && a.vOutputs.size() > 1)
        throw SUsageError{"--format goes with one -o; with several, each file's extension gives its format"};
    // Each name is compared with those before it, so a repeat is caught at its second appearance,
    // before two outputs are set up with one name.
    for (std::size_t i = 0; i < a.vOutputs.size(); ++i)
        for (std::size_t k = 0; k < i; ++k)
            if (a.vOutputs[i] == a.vOutputs[k]) throw SUsageError{"-o " + a.vOutputs[i] + " is given twice"};
    // From here on an empty name stands for standard output, and the tests of strOut and
    // strPattern below rely on it.
    if (a.vOutputs.empty()) a.vOutputs.emplace_back();   // standard output
    for (const std::string& strOut : a.vOutputs) {
        // The name proposes a format and --format overrides it. Other words than the four known
        // ones have already been refused by IsMember in AddScan, so no error is reported here.
        EFormat e = FormatForName(strOut);
        if (!a.strFormat.empty()) ParseFormat(a.strFormat, e);
        // This comes before the skip for --publish, so --format hdf5 without -o is refused even
        // when a broker would take the rows.
        if (e == EFormat::Hdf5 && strOut.empty())
            throw SUsageError{"--format hdf5 writes files only: give -o FILE.h5"};
        // With --publish and no -o the broker is the output: no rows on standard output.
        if (e == EFormat::None || (strOut.empty() && a.pPublish->count())) continue;
        // The list may stay empty: --format none adds nothing, and neither does --publish without
        // -o. With --publish and -o rows.csv it holds that one file.
        a.scan.vOutputs.push_back({strOut, e});
    }
    if (a.pRotate->count()) {
        if (!ParseRotation(a.strRotate, a.scan.rot, strError)) throw SUsageError{strError};
        // The test is on the outputs that were kept, not on the names typed. With -o x.csv
        // --format none --rotate 1h the list is empty, none_of is true for an empty list, and the
        // command is refused.
        if (std::none_of(a.scan.vOutputs.begin(), a.scan.vOutputs.end(),
                         [](const SOutput& o) { return !o.strPattern.empty(); }))
            throw SUsageError{"--rotate: files rotate, standard output does not: give -o FILE"};
        // Set after ParseRotation, which fills the same structure. 0 means that --keep was not
        // given, since the option itself starts at 1.
        a.scan.rot.nKeep = a.nKeep;
    }
    // The exclusions set in AddScan let at most one of the three options through, so the order of
    // the branches decides nothing; the last branch catches a command with none of them.
    if (a.pChan->count()) {
        a.scan.req.eKind = EScanKind::Single;
        // The cast loses nothing, as the option takes 0 to 7 only.
        a.scan.req.bChan = static_cast<uint8_t>(a.nChan);
    } else if (a.pMulti->count()) {
        a.scan.req.eKind = EScanKind::Multi;
        a.scan.req.bPositions = static_cast<uint8_t>(a.nMulti);
        a.scan.req.bCal = a.bCal;
    } else if (a.pExt->count()) {
        a.scan.req.eKind = EScanKind::Extended;
        if (!ParseExtSpec(a.strExt, a.scan.req.ext, strError)) throw SUsageError{strError};
        // --cal and --ext-cal end in the same field of the request; which one counts follows from
        // the kind of scan.
        a.scan.req.bCal = a.bExtCal;
        a.scan.req.bMuxInverted = a.bMux;
        if (IsCallbackMode(a.scan.eMode))
            throw SUsageError{"--ext: extended scans are read on request only: use --mode Timer or "
                              "EventThread-Timer"};
    } else {
        throw SUsageError{"scan: choose the scan with --chan N, --multi N or --ext SPEC"};
    }
    if (a.pTrig->count()) {
        // The trigger is built in a local and stored only after both checks, so optTrigger is set
        // only for an edge that parsed and a mode that can wait for it.
        STrigger t;
        if (!ParseTrigger(a.strTrigger, t, strError)) throw SUsageError{strError};
        if (IsCallbackMode(a.scan.eMode))
            throw SUsageError{"--trigger: the driver waits for the edge only when data are read on request: "
                              "use --mode Timer or EventThread-Timer"};
        a.scan.optTrigger = t;
    }
    // The publish options were bound to a.pub during parsing. What remains is the address, the
    // rules that span several options and the payload; the finished structure is then copied into
    // the scan's options.
    if (a.pPublish->count()) {
        if (!ParsePublishUrl(a.strPublish, a.pub.url, strError)) throw SUsageError{strError};
        // The topic bases of all boards are collected first, so that CheckTopics gets them
        // together with the prefix in one call.
        std::vector<std::string> vBases;
        for (const SBoardAddr& addr : a.scan.vBoards)
            vBases.push_back(BoardTopicBase(a.pub.url.strPrefix, addr.Label()));
        if (!CheckTopics(a.pub.url.strPrefix, vBases, strError)) throw SUsageError{"--publish: " + strError};
        const bool bTlsFiles = !a.pub.strCaFile.empty() || !a.pub.strCertFile.empty() || !a.pub.strKeyFile.empty();
        if (bTlsFiles && !a.pub.url.bTls)
            throw SUsageError{"--mqtt-ca, --mqtt-cert and --mqtt-key need an mqtts:// address"};
        // The two tests differ only when exactly one of the files is named; both or neither pass.
        if (a.pub.strCertFile.empty() != a.pub.strKeyFile.empty())
            throw SUsageError{"--mqtt-cert and --mqtt-key go together"};
        // Anything but "json" means binary; IsMember lets only the two words through, and "binary"
        // is the default.
        a.pub.ePayload = a.strPayload == "json" ? EPayload::Json : EPayload::Binary;
        // A copy, so it has to come after the last change to a.pub: a field set later would not
        // reach the scan.
        a.scan.optPublish = a.pub;
    }
    if (a.pHttp->count()) {
        // Built in a local and stored only if MakeHttpOptions accepts it. The token file's name
        // may be empty here, as --http-token-file is optional.
        SHttpOptions http;
        if (!MakeHttpOptions(a.strHttp, a.strHttpToken, http, strError)) throw SUsageError{strError};
        a.scan.optHttp = http;
    }
    // --duration and --scans exclude each other, so at most one limit is set. There is no endless
    // scan by default: giving neither is a usage error.
    if (a.pDur->count()) a.scan.optDurationSec = a.fDuration;
    else if (a.pScans->count()) a.scan.optScans = a.ullScans;
    else throw SUsageError{"scan: say how long with --duration SECONDS or --scans N"};
    // The layout is derived from the request, so this must follow the choice of scan above. It is
    // the last check; past it the scan runs and its result is returned as the command's.
    SScanLayout layout;
    if (!MakeScanLayout(a.scan.req, layout, strError)) throw SUsageError{strError};
    return RunScan(a.scan, layout);
}

}  // namespace

FRunCommand AddScan(CLI::App* pScan)
{
    // The options hold references into this object beyond the end of this function. The reference
    // a is only shorthand for binding them and owns nothing; the lambda at the end must capture
    // pArgs.
    const auto pArgs = std::make_shared<SScanArgs>();
    SScanArgs& a = *pArgs;
    pScan->add_option("ADDR", a.vScanBoards, "boards (up to 64)")->required();
    pScan->add_option("--rate", a.scan.fRate,
                      "the board's conversions per second (10 to 1000), not rows: a row comes per conversion "
                      "of --chan, per 5 x N conversions of --multi N or of an --ext table of N entries "
                      "(the scan rate, rows per second, is shown at the start)")
        ->required()
        ->transform(NumberCheck(RATE_RULE))
        ->type_name("HZ");
    a.pChan = pScan->add_option("--chan", a.nChan, "single-channel scan of channel N (0 to 7)")
                             ->transform(NumberCheck(CHANNEL_RULE))
                             ->type_name("N");
    a.pMulti = pScan->add_option("--multi", a.nMulti, "multi-channel scan of N positions: AD0, AD1, AD6, AD7")
                              ->transform(NumberCheck(MULTI_RULE))
                              ->type_name("N");
    a.pCal = pScan->add_flag("--cal", a.bCal, "with --multi: the last position is the offset channel 7, "
                                                       "subtracted from the others");
    a.pExt = pScan->add_option("--ext", a.strExt, "extended scan, e.g. ad0:0-15,ad1:0-3,ad6,ad7")
                            ->type_name("SPEC");
    a.pExtCal = pScan->add_flag("--ext-cal", a.bExtCal, "with --ext: calibration scan (AD7 subtracted)");
    a.pMux = pScan->add_flag("--mux-inverted", a.bMux, "with --ext: the multiplexers count backwards");
    // Bound straight to the scan's options, so the default that holds without --avg is the one set
    // in SScanOptions.
    pScan->add_option("--avg", a.scan.nAvg, "running average over N values (default 1: none; 255 with --ext: none)")
        ->transform(NumberCheck(AVG_RULE))
        ->type_name("N");
    a.pTrig = pScan->add_option("--trigger", a.strTrigger, "start on an edge of a digital input, e.g. 3:rising")
                             ->type_name("INPUT:EDGE");
    a.pDur = pScan->add_option("--duration", a.fDuration, "seconds of scanning per board (above 0)")
                            ->transform(NumberCheck(DURATION_RULE))
                            ->type_name("SECONDS");
    a.pScans = pScan->add_option("--scans", a.ullScans, "exactly N scans per board (1 or more)")
                              ->transform(NumberCheck(SCANS_RULE))
                              ->type_name("N");
    pScan->add_option("-o,--output", a.vOutputs,
                      "file for the rows (default standard output); '{addr}' in the name makes one file per "
                      "board; given more than once, each file gets every row")
        ->allow_extra_args(false)
        ->type_name("FILE");
    // RunScanArgs relies on this list and reports no error of its own for the format. A new format
    // has to be added here as well as in the parser.
    pScan->add_option("--format", a.strFormat,
                      "csv, tsv, hdf5 or none (rows counted, not kept); default: by each file's extension "
                      "(.h5 or .hdf5: hdf5, .tsv: tsv), else csv")
        ->check(CLI::IsMember({"csv", "tsv", "hdf5", "none"}));
    a.pRotate = pScan->add_option("--rotate", a.strRotate,
                                             "a new file per board after a time (90s, 30m, 1h, 2d) or a size (64KB, "
                                             "512MB, 1GB); '{seq}' in -o numbers them (added before the extension "
                                             "when missing), on after the highest number already there")
                               ->type_name("TIME|SIZE");
    // The range starts at 1 so that 0 is left to mean "not given". Its bounds are unsigned, like
    // the field.
    a.pKeep = pScan->add_option("--keep", a.nKeep, "with --rotate: delete the oldest files beyond N")
                             ->check(CLI::Range(1u, 1000000u))
                             ->type_name("N");
    pScan->add_option("--summary", a.scan.strSummary, "write the end summary and counters as JSON to FILE")
        ->type_name("FILE.json");
    pScan->add_flag("--overwrite", a.scan.bOverwrite,
                    "replace -o files that exist (without it an existing file is refused: a recording is never "
                    "overwritten)");
    // --keep alone is refused while parsing; RunScanArgs copies the number only when it sets up a
    // rotation.
    a.pKeep->needs(a.pRotate);
    // Any word is accepted at this point. ParseMode refuses an unknown one when the command runs.
    pScan->add_option("--mode", a.strMode,
                      "delivery: Timer (default), Callback, EventThread-Timer, EvenThread-Callback")
        ->type_name("MODE");
    // RunScanArgs makes no use of the file's name; the option is registered so that the parser
    // accepts it and the help lists it.
    pScan->add_option("--config", a.strConfig,
                      "the options in a TOML file, each under its own name (rate = 1000, boards = [\"10.0.0.5\"]); "
                      "the command line overrides it")
        ->type_name("FILE.toml");
    pScan->add_flag("--reconnect", a.scan.bReconnect,
                    "keep going through a board's reboot or a pulled cable: reconnect, restart, mark the gap");
    // Publishing to a broker.
    a.pPublish =
        pScan->add_option("--publish", a.strPublish,
                          "also publish to an MQTT broker: mqtt://[USER@]HOST[:PORT]/PREFIX or mqtts://... "
                          "(without -o no rows go to standard output)")
            ->type_name("URL");
    // The options that make sense only with --publish are collected so that the loop below can
    // give them all the same condition. One added to this list gets it too. The bounds of each
    // Range have the type of the field they guard.
    std::vector<CLI::Option*> vPubOpts{
        pScan->add_option("--payload", a.strPayload, "with --publish: binary (default) or json")
            ->check(CLI::IsMember({"binary", "json"})),
        pScan->add_option("--batch", a.pub.ullBatchScans, "with --publish: N scans a message (default: every 100 ms)")
            ->check(CLI::Range(uint64_t{1}, uint64_t{100000}))
            ->type_name("N"),
        pScan->add_option("--qos", a.pub.nQos, "with --publish: MQTT quality of service 0 or 1 (default 1)")
            ->check(CLI::Range(0, 1)),
        pScan->add_option("--mqtt-queue", a.pub.nQueue,
                          "with --publish: messages kept per board while the broker is away (default 1000)")
            ->check(CLI::Range(std::size_t{1}, std::size_t{1000000}))
            ->type_name("N"),
        pScan->add_option("--mqtt-ca", a.pub.strCaFile,
                          "with mqtts://: the CA certificate file (default: the system's)")
            ->check(CLI::ExistingFile)
            ->type_name("FILE"),
        pScan->add_option("--mqtt-cert", a.pub.strCertFile, "with mqtts://: this client's certificate file")
            ->check(CLI::ExistingFile)
            ->type_name("FILE"),
        pScan->add_option("--mqtt-key", a.pub.strKeyFile, "with mqtts://: this client's private key file")
            ->check(CLI::ExistingFile)
            ->type_name("FILE"),
        pScan->add_option("--mqtt-password-file", a.pub.strPasswordFile,
                          "with --publish: the broker password's file (first line); else RAVIX_MQTT_PASSWORD")
            ->check(CLI::ExistingFile)
            ->type_name("FILE"),
        pScan->add_flag("--mqtt-must-deliver", a.pub.bMustDeliver,
                        "with --publish: exit 1 when a scan did not reach the broker (dropped while it was away, "
                        "or not delivered at the end); without it such losses are counted and reported")};
    // Any of these without --publish is refused while parsing, so RunScanArgs need not look at
    // a.pub unless --publish was given. a.pPublish has to be assigned before this loop.
    for (CLI::Option* p : vPubOpts) p->needs(a.pPublish);
    // Seen over HTTP.
    a.pHttp = pScan->add_option("--http", a.strHttp,
                                "metrics for Prometheus (/metrics), the boards (/api/boards) and a live "
                                "dashboard (/) on [ADDR:]PORT (default address 127.0.0.1)")
                  ->type_name("[ADDR:]PORT");
    pScan->add_option("--http-token-file", a.strHttpToken,
                      "with --http: every request needs 'Authorization: Bearer' and the file's first line; "
                      "needed for an address other than loopback")
        ->type_name("FILE")
        ->needs(a.pHttp);
    // Two lines cover the three pairs of --chan, --multi and --ext, because excludes() works in
    // both directions. They forbid a second choice but don't demand a first one; RunScanArgs does
    // that.
    a.pChan->excludes(a.pMulti)->excludes(a.pExt);
    a.pMulti->excludes(a.pExt);
    // Each flag is tied to its own kind of scan, so --cal with --ext or --ext-cal with --multi
    // never reaches RunScanArgs.
    a.pCal->needs(a.pMulti);
    a.pExtCal->needs(a.pExt);
    a.pMux->needs(a.pExt);
    // As above, this only rules out giving both; giving neither is caught in RunScanArgs.
    a.pDur->excludes(a.pScans);
    // A raw string: line breaks, quotes and the backslash in the long example are printed as they
    // stand, and a comment put inside would be printed as well. The text repeats facts from the
    // options above, such as names, columns and exit codes, and has to be changed along with them.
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
    // The copy of pArgs in the lambda keeps the fields alive for the parser, so the returned
    // function must be held until parsing is done and not only for the run itself.
    return [pArgs](uint16_t usPort) { return RunScanArgs(*pArgs, usPort); };
}

}  // namespace cli
