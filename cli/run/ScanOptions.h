// The settings of one `ravix scan` run, as the command line gave them.
#pragma once

#include "Args.h"
#include "Formats.h"
#include "Rotation.h"
#include "ScanLayout.h"
#include "http/HttpOptions.h"
#include "sinks/publish/PublishOptions.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cli {

// Where rows go: a file name pattern ('{addr}', '{seq}') or, empty,
// standard output.
struct SOutput {
    std::string strPattern;
    EFormat eFormat = EFormat::Csv;
};

struct SScanOptions {
    std::vector<SBoardAddr> vBoards;
    double fRate = 100.0;
    SScanRequest req;
    int nAvg = 1;
    std::optional<STrigger> optTrigger;
    std::optional<double> optDurationSec;
    std::optional<uint64_t> optScans;
    std::vector<SOutput> vOutputs;   // each the same rows; none with only --publish or --format none
    SRotation rot;
    std::string strSummary;  // --summary FILE.json; empty: none
    bool bOverwrite = false; // --overwrite: existing -o files are replaced
    EMode eMode = EMode::Timer;
    bool bReconnect = false;
    std::optional<SPublishOptions> optPublish;   // --publish: rows to a broker too
    std::optional<SHttpOptions> optHttp;         // --http: metrics, boards and a dashboard
};

}  // namespace cli
