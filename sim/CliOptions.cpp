#include "CliOptions.h"

#include <algorithm>
#include <arpa/inet.h>
#include <iterator>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace sim {

namespace {

bool ToInt(const std::string& str, int64_t llMin, int64_t llMax, int64_t& ll)
{
    if (str.empty()) return false;
    errno = 0;
    char* pEnd = nullptr;
    const long long v = std::strtoll(str.c_str(), &pEnd, 0);
    if (errno != 0 || *pEnd != 0 || v < llMin || v > llMax) return false;
    ll = v;
    return true;
}

bool ToDouble(const std::string& str, double& f)
{
    if (str.empty()) return false;
    char* pEnd = nullptr;
    f = std::strtod(str.c_str(), &pEnd);
    return *pEnd == 0 && std::isfinite(f);
}

// "a,b,c" -> parts
std::vector<std::string> Split(const std::string& str, char c)
{
    std::vector<std::string> v;
    std::size_t nStart = 0;
    for (;;) {
        const std::size_t n = str.find(c, nStart);
        v.push_back(str.substr(nStart, n == std::string::npos ? std::string::npos : n - nStart));
        if (n == std::string::npos) return v;
        nStart = n + 1;
    }
}

// "FIRST[+COUNT]"; a missing count means to the end of the scan.
bool ToRange(const std::string& str, SPointRange& r)
{
    const std::size_t nPlus = str.find('+');
    int64_t llFirst = 0, llCount = 0;
    if (!ToInt(str.substr(0, nPlus), 0, INT64_MAX, llFirst)) return false;
    r.ullFirst = static_cast<uint64_t>(llFirst);
    r.ullCount = ALL_POINTS;
    if (nPlus != std::string::npos) {
        if (!ToInt(str.substr(nPlus + 1), 1, INT64_MAX, llCount)) return false;
        r.ullCount = static_cast<uint64_t>(llCount);
    }
    return true;
}

}  // namespace

bool ParseBoardAddress(const std::string& str, SBoardAddress& addr, std::string& strError)
{
    const std::size_t nColon = str.find(':');
    addr.strAddress = str.substr(0, nColon);
    addr.usPort = 23;
    in_addr a{};
    if (inet_pton(AF_INET, addr.strAddress.c_str(), &a) != 1) {
        strError = "--board: '" + addr.strAddress + "' is not a dotted IPv4 address (e.g. 127.0.0.2)";
        return false;
    }
    if (nColon != std::string::npos) {
        int64_t ll = 0;
        if (!ToInt(str.substr(nColon + 1), 0, 65535, ll)) {
            strError = "--board: '" + str.substr(nColon + 1) + "' is not a port number (0 to 65535)";
            return false;
        }
        addr.usPort = static_cast<uint16_t>(ll);
    }
    return true;
}

bool ParseSignal(const std::string& str, SSubSignal& s, std::string& strError)
{
    // CH[.SUB]=key=value,key=value
    const std::size_t nEq = str.find('=');
    strError = "--signal '" + str + "': ";
    if (nEq == std::string::npos) {
        strError += "expected CH[.SUB]=key=value,... (e.g. 0=dc=1.5,noise=3)";
        return false;
    }
    const std::string strTarget = str.substr(0, nEq);
    const std::size_t nDot = strTarget.find('.');
    int64_t llCh = 0, llSub = -1;
    if (!ToInt(strTarget.substr(0, nDot), 0, 7, llCh)) {
        strError += "the channel must be 0 to 7";
        return false;
    }
    if (nDot != std::string::npos && (llCh > 1 || !ToInt(strTarget.substr(nDot + 1), 0, 15, llSub))) {
        strError += "a sub-channel (0 to 15) exists only on channels 0 and 1";
        return false;
    }
    s.bInput = static_cast<uint8_t>(llCh);
    s.nSub = static_cast<int>(llSub);
    s.sig = SSignal{};
    for (const std::string& strPart : Split(str.substr(nEq + 1), ',')) {
        const std::size_t n = strPart.find('=');
        const std::string strKey = strPart.substr(0, n);
        const std::string strVal = n == std::string::npos ? "" : strPart.substr(n + 1);
        int64_t ll = 0;
        bool bOk = true;
        if (strKey == "dc") bOk = ToDouble(strVal, s.sig.fDcVolts);
        else if (strKey == "sine") bOk = ToDouble(strVal, s.sig.fSineVolts);
        else if (strKey == "hz") bOk = ToDouble(strVal, s.sig.fSineHz);
        else if (strKey == "noise") bOk = ToDouble(strVal, s.sig.fNoiseCounts) && s.sig.fNoiseCounts >= 0.0;
        else if (strKey == "counts") {
            bOk = ToInt(strVal, 0, 0xFFFFFF, ll);
            s.sig.eMode = ESignalMode::COUNTS;
            s.sig.ulRawCount = static_cast<uint32_t>(ll);
        } else if (strKey == "ramp") {
            bOk = ToInt(strVal, 0, 0xFFFFFF, ll);
            s.sig.eMode = ESignalMode::RAMP;
            s.sig.ulRampStart = static_cast<uint32_t>(ll);
        } else if (strKey == "step") {
            bOk = ToInt(strVal, INT32_MIN, INT32_MAX, ll);
            s.sig.lRampStep = static_cast<int32_t>(ll);
        } else {
            strError += "unknown key '" + strKey + "' (dc, sine, hz, noise, counts, ramp, step)";
            return false;
        }
        if (!bOk) {
            strError += "'" + strVal + "' is not a valid value for " + strKey;
            return false;
        }
    }
    strError.clear();
    return true;
}

bool ParseFault(const std::string& strArg, SFaults& faults, std::string& strError)
{
    // NAME[=VALUE][@CMD]
    std::string str = strArg;
    int nCmd = ANY_COMMAND;
    const std::size_t nAt = str.find('@');
    int64_t ll = 0;
    strError = "--fault '" + strArg + "': ";
    if (nAt != std::string::npos) {
        if (!ToInt(str.substr(nAt + 1), 0, 255, ll)) {
            strError += "the command after @ must be a byte (e.g. @0x81)";
            return false;
        }
        nCmd = static_cast<int>(ll);
        str = str.substr(0, nAt);
    }
    const std::size_t nEq = str.find('=');
    const std::string strName = str.substr(0, nEq);
    const std::string strVal = nEq == std::string::npos ? "" : str.substr(nEq + 1);
    const bool bHasVal = nEq != std::string::npos;
    auto Bad = [&](const char* pszWhat) {
        strError += pszWhat;
        return false;
    };

    struct SAnswerName {
        const char* pszName;
        EAnswerFault eKind;
        bool bNeedsValue;
    };
    static const SAnswerName ANSWER[] = {
        {"echo-checksum", EAnswerFault::ECHO_CHECKSUM, false}, {"echo-status", EAnswerFault::ECHO_STATUS, true},
        {"echo-command", EAnswerFault::ECHO_COMMAND, false},   {"reply-checksum", EAnswerFault::REPLY_CHECKSUM, false},
        {"header-checksum", EAnswerFault::HEADER_CHECKSUM, false}, {"delay", EAnswerFault::DELAY, true},
        {"cut", EAnswerFault::CUT, true},                      {"no-answer", EAnswerFault::NO_ANSWER, false},
        {"no-reply", EAnswerFault::NO_REPLY, false},           {"stray", EAnswerFault::STRAY_BYTES, true},
        {"close", EAnswerFault::CLOSE, false},                 {"reset", EAnswerFault::RESET, false},
    };
    for (const SAnswerName& a : ANSWER) {
        if (strName != a.pszName) continue;
        SAnswerFault f;
        f.eKind = a.eKind;
        f.nCmd = nCmd;
        f.bPersistent = true;   // from the command line a fault stays
        if (a.bNeedsValue && !bHasVal) return Bad("this fault needs =VALUE");
        if (bHasVal) {
            if (!ToInt(strVal, 0, UINT32_MAX, ll)) return Bad("the value must be a whole number");
            f.ulParam = static_cast<uint32_t>(ll);
        }
        faults.vAnswer.push_back(f);
        strError.clear();
        return true;
    }
    if (nCmd != ANY_COMMAND) return Bad("only command answer faults take @CMD");
    SStreamFaults& s = faults.stream;
    SLogFaults& l = faults.log;
    bool bOk = true;
    if (strName == "close-after" || strName == "reset-after") {
        bOk = ToInt(strVal, 1, INT64_MAX, ll);
        s.ullCloseAfterPoints = static_cast<uint64_t>(ll);
        s.bResetNotClose = strName == "reset-after";
    } else if (strName == "no-stop-token") s.bNoStopToken = true;
    else if (strName == "bad-check") bOk = ToRange(strVal, s.badCheck);
    else if (strName == "overflow") bOk = ToRange(strVal, s.overflowBit);
    else if (strName == "ad-fault") bOk = ToRange(strVal, s.adFaultBit);
    else if (strName == "announce") {
        bOk = ToInt(strVal, 0, 13107, ll);
        s.lAnnouncePoints = static_cast<int32_t>(ll);
    } else if (strName == "slow") bOk = ToDouble(strVal, s.fRateFactor) && s.fRateFactor >= 0.0;
    else if (strName == "burst") {
        bOk = ToInt(strVal, 2, 100000, ll);
        s.ulBurstPackets = static_cast<uint32_t>(ll);
    } else if (strName == "split") {
        const std::vector<std::string> v = Split(strVal, ':');
        int64_t llMs = 0;
        bOk = v.size() == 2 && ToInt(v[0], 1, 65535, ll) && ToInt(v[1], 0, 600000, llMs);
        s.ulSplitAtByte = static_cast<uint32_t>(ll);
        s.ulSplitPauseMs = static_cast<uint32_t>(llMs);
    } else if (strName == "flood") s.bFlood = true;
    else if (strName == "silent") faults.bSilent = true;
    else if (strName == "log-header-checksum") l.bBadHeaderChecksum = true;
    else if (strName == "log-record-checksum") {
        bOk = ToInt(strVal, 0, 65535, ll);
        l.lBadRecordChecksum = static_cast<int32_t>(ll);
    } else if (strName == "log-cut") {
        bOk = ToInt(strVal, 0, INT64_MAX, ll);
        l.llCutAfterBytes = ll;
    } else if (strName == "log-records") {
        bOk = ToInt(strVal, 0, 65535, ll);
        l.lAnnounceRecords = static_cast<int32_t>(ll);
    } else if (strName == "log-bytes") {
        bOk = ToInt(strVal, 0, UINT32_MAX, ll);
        l.llAnnounceBytes = ll;
    } else {
        return Bad("unknown fault (see --help)");
    }
    if (!bOk) return Bad("the value is missing or out of range");
    strError.clear();
    return true;
}

bool ParseCli(int argc, const char* const* argv, SCliOptions& opt, std::string& strError)
{
    for (int i = 1; i < argc; ++i) {
        const std::string strArg = argv[i];
        std::string strVal;
        static const char* const FLAGS[] = {"--verbose", "-v",       "--help",   "-h",          "--corrupted-log",
                                            "--pin-fail", "--silent", "--flood", "--unreachable", "--demo-signals"};
        static const char* const VALUED[] = {"--board",  "--firmware", "--clock-offset",     "--range",
                                             "--seed",   "--signal",   "--self-test-length", "--digin",
                                             "--digin-at", "--digin-repeat", "--fault"};
        auto In = [&](const auto& list) {
            return std::any_of(std::begin(list), std::end(list), [&](const char* p) { return strArg == p; });
        };
        if (strArg.rfind("-", 0) != 0) {
            strError = "unexpected argument '" + strArg + "' (see --help)";
            return false;
        }
        if (!In(FLAGS) && !In(VALUED)) {
            strError = "unknown option '" + strArg + "' (see --help)";
            return false;
        }
        const bool bTakesValue = In(VALUED);
        if (bTakesValue) {
            if (i + 1 >= argc) {
                strError = strArg + " needs a value (see --help)";
                return false;
            }
            strVal = argv[++i];
        }
        int64_t ll = 0;
        if (strArg == "--verbose" || strArg == "-v") opt.bVerbose = true;
        else if (strArg == "--help" || strArg == "-h") opt.bHelp = true;
        else if (strArg == "--corrupted-log") opt.bCorruptedLog = true;
        else if (strArg == "--pin-fail") opt.bPinFail = true;
        else if (strArg == "--silent") opt.faults.bSilent = true;
        else if (strArg == "--flood") opt.faults.stream.bFlood = true;
        else if (strArg == "--unreachable") opt.bUnreachable = true;
        else if (strArg == "--demo-signals") opt.bDemoSignals = true;
        else if (strArg == "--board") {
            SBoardAddress a;
            if (!ParseBoardAddress(strVal, a, strError)) return false;
            opt.vBoards.push_back(a);
        } else if (strArg == "--firmware") {
            int m = 0, d = 0, y = 0;
            if (std::sscanf(strVal.c_str(), "%d-%d-%d", &m, &d, &y) != 3 || m < 1 || m > 12 || d < 1 || d > 31) {
                strError = "--firmware: '" + strVal + "' is not a date mm-dd-yyyy (e.g. 01-29-2008)";
                return false;
            }
            opt.optFirmware = strVal;
        } else if (strArg == "--clock-offset") {
            if (!ToInt(strVal, -(int64_t(1) << 40), int64_t(1) << 40, ll)) {
                strError = "--clock-offset: '" + strVal + "' is not a number of seconds";
                return false;
            }
            opt.optClockOffset = ll;
        } else if (strArg == "--range") {
            if (!ToInt(strVal, 0, 7, ll)) {
                strError = "--range: the input-range code must be 0 to 7";
                return false;
            }
            opt.optRange = static_cast<uint8_t>(ll);
        } else if (strArg == "--seed") {
            if (!ToInt(strVal, 0, INT64_MAX, ll)) {
                strError = "--seed: '" + strVal + "' is not a whole number";
                return false;
            }
            opt.optSeed = static_cast<uint64_t>(ll);
        } else if (strArg == "--self-test-length") {
            if (!ToInt(strVal, 0, 65535, ll)) {
                strError = "--self-test-length: must be 0 to 65535";
                return false;
            }
            opt.optSelfTestLength = static_cast<int32_t>(ll);
        } else if (strArg == "--signal") {
            SSubSignal s;
            if (!ParseSignal(strVal, s, strError)) return false;
            opt.vSignals.push_back(s);
        } else if (strArg == "--digin") {
            if (!ToInt(strVal, 0, 255, ll)) {
                strError = "--digin: the inputs must be a byte (0 to 255, 0x.. allowed)";
                return false;
            }
            opt.optDigIn = static_cast<uint8_t>(ll);
        } else if (strArg == "--digin-at") {
            const std::size_t nEq = strVal.find('=');
            SDigInChange c;
            if (nEq == std::string::npos || !ToDouble(strVal.substr(0, nEq), c.fAtSec) || c.fAtSec < 0.0 ||
                !ToInt(strVal.substr(nEq + 1), 0, 255, ll)) {
                strError = "--digin-at: expected SECONDS=BYTE (e.g. 1.5=0x08)";
                return false;
            }
            c.bValue = static_cast<uint8_t>(ll);
            opt.vDigInChanges.push_back(c);
        } else if (strArg == "--digin-repeat") {
            double f = 0.0;
            if (!ToDouble(strVal, f) || !(f > 0.0)) {
                strError = "--digin-repeat: expected a number of seconds above 0 (e.g. 4)";
                return false;
            }
            opt.optDigInRepeat = f;
        } else if (strArg == "--fault") {
            if (!ParseFault(strVal, opt.faults, strError)) return false;
        }
    }
    return true;
}

void ApplyCli(const SCliOptions& opt, CSimBoard& board)
{
    if (opt.optFirmware) board.SetFirmwareDate(*opt.optFirmware);
    if (opt.optClockOffset) board.SetClockOffset(*opt.optClockOffset);
    if (opt.optRange) board.SetInputRange(*opt.optRange);
    if (opt.optSeed) board.SetNoiseSeed(*opt.optSeed);
    if (opt.optSelfTestLength) board.SetSelfTestLength(*opt.optSelfTestLength);
    for (const SSubSignal& s : opt.vSignals) {
        if (s.nSub < 0)
            board.SetSignal(s.bInput, s.sig);
        else
            board.SetSubSignal(s.bInput, static_cast<uint8_t>(s.nSub), s.sig);
    }
    if (opt.optDigIn || !opt.vDigInChanges.empty())
        board.SetDigitalInputSchedule(opt.optDigIn.value_or(0), opt.vDigInChanges, opt.optDigInRepeat.value_or(0.0));
    board.SetCorruptedLogMemory(opt.bCorruptedLog);
    board.SetPinTestFails(opt.bPinFail);
    board.SetFaults(opt.faults);
}

std::string CliUsage()
{
    return "usage: vorla-sim [options]\n"
           "Simulates Vorla boards: each listens on its own address and port and serves one connection.\n"
           "\n"
           "  --board ADDR[:PORT]     a board on this IPv4 address (port 23 if left out); repeatable.\n"
           "                          Without it one board on 127.0.0.1:23.\n"
           "  --firmware MM-DD-YYYY   firmware date in the self-test report (default 01-29-2008)\n"
           "  --clock-offset SEC      board clock minus the PC's clock (-90: 90 s behind)\n"
           "  --range CODE            input-range code 0..7 (default 1, +-5 V)\n"
           "  --signal CH[.SUB]=SPEC  signal of channel CH (or sub-channel SUB of AD0/AD1); SPEC is\n"
           "                          dc=V,sine=V,hz=F,noise=COUNTS | counts=N,noise=COUNTS | ramp=START,step=N\n"
           "  --seed N                noise seed\n"
           "  --digin BYTE            digital inputs (constant, or the value before the first change)\n"
           "  --digin-at SEC=BYTE     inputs change to BYTE SEC seconds after each scan start; repeatable\n"
           "  --digin-repeat SEC      the --digin-at schedule starts again every SEC seconds\n"
           "  --demo-signals          something to see on every channel, different on each board: sines,\n"
           "                          a ramp on channel 2, DC levels with noise, a 2.5 V reference on 7,\n"
           "                          digital inputs walking one bit up every 0.5 s (--signal and\n"
           "                          --digin options change single channels or the inputs)\n"
           "  --corrupted-log         self-test reports \"Corrupted Log Memory\"\n"
           "  --pin-fail              pin test answers status 25\n"
           "  --self-test-length L    self-test header announces L text bytes\n"
           "  --silent                accept connections, never answer\n"
           "  --unreachable           accept no connections (connects time out)\n"
           "  --flood                 scans stream as fast as the socket takes them\n"
           "  --fault SPEC            a fault, repeatable. Answer faults (every matching command; @CMD picks\n"
           "                          one command code, e.g. @0x81): echo-checksum, echo-status=S,\n"
           "                          echo-command[=B], reply-checksum, header-checksum, delay=MS, cut=N,\n"
           "                          no-answer, no-reply, stray=N, close, reset.\n"
           "                          Stream: close-after=N, reset-after=N, no-stop-token, bad-check=K[+N],\n"
           "                          overflow=K[+N], ad-fault=K[+N], announce=POINTS, slow=FACTOR,\n"
           "                          burst=PACKETS, split=BYTE:MS, flood, silent.\n"
           "                          Error log: log-header-checksum, log-record-checksum=I, log-cut=N,\n"
           "                          log-records=N, log-bytes=S.\n"
           "  --verbose, -v           print every frame received and answer sent\n"
           "  --help, -h              this text\n";
}

}  // namespace sim
