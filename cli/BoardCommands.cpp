#include "BoardCommands.h"

#include "Board.h"
#include "Formats.h"
#include "ScanMath.h"
#include "SelfTestFacts.h"
#include "StopSignals.h"
#include "commands/InfoReport.h"

#include <chrono>
#include <cstdio>
#include <poll.h>

namespace cli {

namespace {

constexpr int SELF_TEST_BUFFER = 4096;   // the driver writes at most 2048 bytes

void Fail(const std::string& strBoard, const std::string& strWhat)
{
    std::fprintf(stderr, "ravix: %s: %s\n", strBoard.c_str(), strWhat.c_str());
}

// A board registered for commands only and connected.
bool Open(CBoard& board)
{
    std::string strError;
    if (!board.Register(EMode::Timer, nullptr, strError) || !board.Connect(strError)) {
        Fail(board.Label(), strError);
        return false;
    }
    return true;
}

// The newest self-test report the firmware offers.
int ReadSelfTest(CBoard& board, std::string& strText, const char*& pszExport)
{
    std::vector<char> v(SELF_TEST_BUFFER, 0);
    const bool bSecond = Pub_IsFirmwareVersionGreaterThanEqualTo(board.Obj(), 5, 2, 2007);
    pszExport = bSecond ? "Pub_GetSelfTestRst2" : "Pub_GetSelfTestRst";
    const int nResult = bSecond ? Pub_GetSelfTestRst2(board.Obj(), v.data()) : Pub_GetSelfTestRst(board.Obj(), v.data());
    v.back() = '\0';
    strText = v.data();
    return nResult;
}

}  // namespace

std::string FirmwareDate(CBoard& board)
{
    std::string strText;
    const char* pszExport = "";
    if (ReadSelfTest(board, strText, pszExport) != OK) return "";
    return ParseSelfTest(strText).strFirmware;
}

namespace {

bool SelfTest(CBoard& board, std::string& strText)
{
    const char* pszExport = "";
    const int nResult = ReadSelfTest(board, strText, pszExport);
    if (nResult != OK) Fail(board.Label(), board.SelfTestFailed(pszExport, nResult));
    return nResult == OK;
}

bool GatherInfo(CBoard& board, SInfo& info, std::string& strError)
{
    std::string strText;
    const char* pszExport = "";
    if (const int n = ReadSelfTest(board, strText, pszExport); n != OK) {
        strError = board.SelfTestFailed(pszExport, n);
        return false;
    }
    info.facts = ParseSelfTest(strText);
    if (!Pub_IsFirmwareVersionGreaterThanEqualTo(board.Obj(), 8, 1, 2006)) {
        info.strClockNote = "not reported by firmware before 08-01-2006";
    } else if (const int n = Pub_GetTimeDiff(board.Obj(), &info.lClockDiff); n != OK) {
        strError = CommandFailed("Pub_GetTimeDiff", n);
        return false;
    } else {
        info.bClock = true;
    }
    std::vector<ERROR_RECORD> vLog(1000);
    if (const int n = Pub_GetErrorLogs(board.Obj(), vLog.data(), &info.ulLogRecords); n != OK) {
        strError = CommandFailed("Pub_GetErrorLogs", n);
        return false;
    }
    info.ulLogRecords = std::min<uint32_t>(info.ulLogRecords, 1000);
    info.nLogPercent = LogMemoryPercent(vLog.data(), info.ulLogRecords);
    info.bLog = true;
    return true;
}

// Sleeps, or returns false at once when a stop signal came.
bool PauseUnlessStopped(double fSeconds)
{
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::duration<double>(fSeconds);
    while (StopSignalCount() == 0) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(tEnd - std::chrono::steady_clock::now());
        if (ms.count() <= 0) return true;
        pollfd p{StopSignalFd(), POLLIN, 0};
        poll(&p, 1, static_cast<int>(std::min<int64_t>(ms.count(), 1000)));
    }
    return false;
}

}  // namespace

int RunInfo(const std::vector<SBoardAddr>& vBoards, bool bJson)
{
    int nStatus = 0;
    std::vector<std::string> vJson;
    for (const SBoardAddr& addr : vBoards) {
        if (StopSignalCount() > 0) return 130;
        CBoard board(addr);
        SInfo info;
        std::string strError;
        bool bOk = board.Register(EMode::Timer, nullptr, strError) && board.Connect(strError) &&
                   GatherInfo(board, info, strError);
        board.Close();
        if (!bOk) {
            Fail(board.Label(), strError);
            nStatus = 1;
            if (bJson) vJson.push_back("{\"board\": " + JsonString(board.Label()) + ", \"error\": " + JsonString(strError) + "}");
            continue;
        }
        if (bJson)
            vJson.push_back(InfoJson(board.Label(), info));
        else
            std::fputs(InfoText(board.Label(), info).c_str(), stdout);
    }
    if (bJson) {
        std::printf("[");
        for (std::size_t i = 0; i < vJson.size(); ++i) std::printf("%s\n  %s", i ? "," : "", vJson[i].c_str());
        std::printf("\n]\n");
    }
    return nStatus;
}

int RunRead(const SBoardAddr& addr, const SReadOptions& opt)
{
    CBoard board(addr);
    if (!Open(board)) return 1;
    // The driver converts with the record's input range: take the board's
    // own from its report, as a rate command would have set it.
    std::string strText;
    if (!SelfTest(board, strText)) return 1;
    const SSelfTestFacts facts = ParseSelfTest(strText);
    board.Obj()->bADRange = RangeCodeOf(facts);
    if (opt.optChan) {
        const int n = Pub_SetChan(board.Obj(), static_cast<uint8_t>(*opt.optChan));
        if (n != NO_ECHO_COMMAND && n != OK) {
            Fail(board.Label(), CommandFailed("Pub_SetChan", n));
            return 1;
        }
    }
    for (int i = 0; i < opt.nCount; ++i) {
        if (i > 0 && !PauseUnlessStopped(opt.fIntervalSec)) return 130;
        double fVolts = 0.0;
        uint8_t bDigIn = 0;
        const int n = Pub_GetPolledConv(board.Obj(), &fVolts, &bDigIn);
        if (n != OK) {
            Fail(board.Label(), CommandFailed("Pub_GetPolledConv", n));
            return 1;
        }
        std::printf("%s  %s V  inputs 0x%02X\n", IsoLocalTime(std::chrono::system_clock::now()).c_str(),
                    FormatVolts(fVolts).c_str(), bDigIn);
        std::fflush(stdout);
    }
    return 0;
}

int RunSet(const SBoardAddr& addr, const SSetOptions& opt)
{
    CBoard board(addr);
    if (!Open(board)) return 1;
    if (opt.optRate) {
        double fRate = *opt.optRate;
        const int n = Pub_SetRate(board.Obj(), &fRate);
        if (n != OK) {
            Fail(board.Label(), CommandFailed("Pub_SetRate", n));
            return 1;
        }
        std::printf("rate: asked %s, the board runs at %s conversions per second; input range %s\n",
                    FormatFixed(*opt.optRate, 3).c_str(), FormatFixed(fRate, 8).c_str(),
                    FullScaleText(board.Obj()->bADRange).c_str());
    }
    // These commands are not answered: the board takes them as they come.
    if (opt.optChan) {
        const int n = Pub_SetChan(board.Obj(), static_cast<uint8_t>(*opt.optChan));
        if (n != NO_ECHO_COMMAND && n != OK) {
            Fail(board.Label(), CommandFailed("Pub_SetChan", n));
            return 1;
        }
        std::printf("channel: %d sent (the board does not answer this command)\n", *opt.optChan);
    }
    if (opt.optDigOut) {
        const int n = Pub_SetDigOut(board.Obj(), static_cast<uint8_t>(*opt.optDigOut));
        if (n != NO_ECHO_COMMAND && n != OK) {
            Fail(board.Label(), CommandFailed("Pub_SetDigOut", n));
            return 1;
        }
        std::printf("digital outputs: 0x%02X sent (the board does not answer this command)\n", *opt.optDigOut);
    }
    if (opt.bRtc) {
        const int n = Pub_SetRTC(board.Obj());
        if (n != NO_ECHO_COMMAND && n != OK) {
            Fail(board.Label(), CommandFailed("Pub_SetRTC", n));
            return 1;
        }
        int32_t lDiff = 0;
        if (!Pub_IsFirmwareVersionGreaterThanEqualTo(board.Obj(), 8, 1, 2006)) {
            std::printf("clock: set to this machine's time (this firmware does not report its clock)\n");
        } else if (const int k = Pub_GetTimeDiff(board.Obj(), &lDiff); k != OK) {
            Fail(board.Label(), CommandFailed("Pub_GetTimeDiff", k));
            return 1;
        } else {
            std::printf("clock: set to this machine's time; the board is now %s\n", ClockText(lDiff).c_str());
        }
    }
    return 0;
}

int RunSelfTest(const SBoardAddr& addr)
{
    CBoard board(addr);
    if (!Open(board)) return 1;
    std::string strText;
    if (!SelfTest(board, strText)) return 1;
    std::fputs(strText.c_str(), stdout);
    if (!strText.empty() && strText.back() != '\n') std::fputc('\n', stdout);
    return 0;
}

int RunPins(const SBoardAddr& addr)
{
    CBoard board(addr);
    if (!Open(board)) return 1;
    const int n = Pub_TestPins(board.Obj());
    if (n == OK) {
        std::printf("pin test: passed\n");
        return 0;
    }
    if (n == IO_ERROR) {
        std::printf("pin test: the board found a fault on its pins: %s\n", ErrorText(n).c_str());
        return 1;
    }
    Fail(board.Label(), CommandFailed("Pub_TestPins", n));
    return 1;
}

int RunErrorLog(const SBoardAddr& addr, ELogAction eAction)
{
    CBoard board(addr);
    if (!Open(board)) return 1;
    if (eAction != ELogAction::Show) {
        const char* pszExport = eAction == ELogAction::Reset    ? "Pub_ResetErrorLogs"
                                : eAction == ELogAction::Enable ? "Pub_EnableErrorLog"
                                                                : "Pub_DisableErrorLog";
        const int n = eAction == ELogAction::Reset    ? Pub_ResetErrorLogs(board.Obj())
                      : eAction == ELogAction::Enable ? Pub_EnableErrorLog(board.Obj())
                                                      : Pub_DisableErrorLog(board.Obj());
        if (n != OK) {
            Fail(board.Label(), CommandFailed(pszExport, n));
            return 1;
        }
        std::printf("%s\n", eAction == ELogAction::Reset    ? "error log: cleared"
                            : eAction == ELogAction::Enable ? "error log: the board logs its faults again"
                                                            : "error log: the board no longer logs its faults");
        return 0;
    }
    int32_t lSize = 0;
    uint8_t bPercent = 0;
    char cNone = 0;
    if (const int n = Pub_GetErrorLogsStr(board.Obj(), &cNone, &lSize, &bPercent); n != OK) {
        Fail(board.Label(), CommandFailed("Pub_GetErrorLogsStr", n));
        return 1;
    }
    // The log is read anew for the text; it may have grown in between.
    std::vector<char> v(static_cast<std::size_t>(std::max<int32_t>(lSize, 0)) + 4096, 0);
    int32_t lRoom = static_cast<int32_t>(v.size());
    if (const int n = Pub_GetErrorLogsStr(board.Obj(), v.data(), &lRoom, &bPercent); n != OK) {
        Fail(board.Label(), CommandFailed("Pub_GetErrorLogsStr", n));
        return 1;
    }
    v.back() = '\0';
    const std::string strText = v.data();
    if (strText.find_first_not_of("\n ") == std::string::npos)
        std::printf("(no records)\n");
    else
        std::fputs(strText.c_str() + (strText[0] == '\n' ? 1 : 0), stdout);
    if (!strText.empty() && strText.back() != '\n') std::fputc('\n', stdout);
    std::printf("memory used: %u %%\n", bPercent);
    return 0;
}

int RunNetCfg(const SBoardAddr& addr, const SNetOptions& opt)
{
    CBoard board(addr);
    if (!Open(board)) return 1;
    std::string strText;
    if (!SelfTest(board, strText)) return 1;
    const SSelfTestFacts facts = ParseSelfTest(strText);

    struct SField {
        const char* pszName;
        const char* pszOption;
        const std::optional<std::string>& optNew;
        std::string strNow;
        uint32_t ulValue = 0;
    } fields[] = {
        {"IP address", "--ip", opt.optIp, facts.strIp},
        {"net mask", "--mask", opt.optMask, facts.strMask},
        {"gateway", "--gateway", opt.optGateway, facts.strGateway},
    };
    for (SField& f : fields) {
        const std::string& strUse = f.optNew ? *f.optNew : f.strNow;
        if (!ParseDottedIpv4(strUse, f.ulValue)) {
            if (f.optNew)
                std::fprintf(stderr, "ravix: %s: '%s' is not a dotted IPv4 address\n", f.pszOption, strUse.c_str());
            else
                std::fprintf(stderr, "ravix: %s: the board reports no %s it could keep; give %s\n",
                             board.Label().c_str(), f.pszName, f.pszOption);
            return 2;
        }
    }
    if (!opt.optDhcp && !facts.optDhcpTimeout) {
        std::fprintf(stderr, "ravix: %s: the board reports no DHCP timeout it could keep; give --dhcp\n",
                     board.Label().c_str());
        return 2;
    }
    const int nDhcp = opt.optDhcp ? *opt.optDhcp : *facts.optDhcpTimeout;
    const uint8_t bRange = RangeCodeOf(facts);

    std::printf("%s network settings:\n", board.Label().c_str());
    for (const SField& f : fields)
        std::printf("  %-13s %-16s -> %s\n", f.pszName, OrUnknown(f.strNow).c_str(), DottedIpv4(f.ulValue).c_str());
    std::printf("  %-13s %-16s -> %d s\n", "DHCP timeout",
                facts.optDhcpTimeout ? (std::to_string(*facts.optDhcpTimeout) + " s").c_str() : "(not reported)", nDhcp);
    std::printf("  input range %s is sent back unchanged\n", FullScaleText(bRange).c_str());
    if (!opt.bYes) {
        std::printf("nothing sent: add --yes to download these settings\n");
        return 0;
    }
    // The network command also carries the board's configuration bytes,
    // which only a rate command reads: without it they would be sent as
    // zeros.
    double fRate = opt.fRate;
    if (const int n = Pub_SetRate(board.Obj(), &fRate); n != OK) {
        Fail(board.Label(), CommandFailed("Pub_SetRate", n));
        return 1;
    }
    const int n = Pub_SetNewIPAddr(board.Obj(), fields[0].ulValue, fields[1].ulValue, fields[2].ulValue,
                                   static_cast<uint8_t>(nDhcp));
    if (n != OK) {
        Fail(board.Label(), CommandFailed("Pub_SetNewIPAddr", n));
        return 1;
    }
    std::printf("sent: the board takes up its new settings itself; connect to it at %s from now on\n",
                DottedIpv4(fields[0].ulValue).c_str());
    return 0;
}

}  // namespace cli
