// The options of the commands on one board or a few: info, read, set,
// selftest, pins, errorlog, netcfg.
#include "commands/Commands.h"

#include "BoardCommands.h"
#include "NumberCheck.h"

#include "ravix/ravix.h"

#include <memory>
#include <set>

namespace cli {

// Turns the addresses as typed into parsed ones, in command line order, and throws SUsageError at
// the first text that doesn't parse or repeats a board. An empty list gives an empty result, so
// callers that take element 0 must pass one text: they then get exactly one board or an exception.
std::vector<SBoardAddr> Boards(const std::vector<std::string>& vText, uint16_t usPort)
{
    std::vector<SBoardAddr> v;
    std::set<std::string> seen;
    for (const std::string& s : vText) {
        SBoardAddr a;
        std::string strError;
        if (!ParseBoardAddr(s, usPort, a, strError)) throw SUsageError{strError};
        // The comparison is on the label of the parsed address, not on the typed text, so two
        // spellings that parse to the same label count as one board. insert() gives false in
        // second when the label is already in the set.
        if (!seen.insert(a.Label()).second) throw SUsageError{"the board " + a.Label() + " is named twice"};
        v.push_back(a);
    }
    // The count is checked after the loop, so a bad or repeated address is reported before an
    // excess of boards. The message spells the limit out and has to change together with
    // MAX_BOARDS.
    if (v.size() > MAX_BOARDS) throw SUsageError{"at most 64 boards at once"};
    return v;
}

FRunCommand AddInfo(CLI::App* pInfo)
{
    struct SArgs {
        std::vector<std::string> vBoards;
        bool bJson = false;
    };
    // CLI11 keeps references to these fields and writes them while parsing, after this function
    // has returned. The returned lambda holds the shared pointer that keeps them alive, so the
    // caller must keep that function until parsing is over and the command has run. The other
    // commands here work the same way.
    const auto p = std::make_shared<SArgs>();
    pInfo->add_option("ADDR", p->vBoards, "boards")->required();
    pInfo->add_flag("--json", p->bJson, "one JSON array for machines");
    pInfo->footer("\nExample:\n  ravix info 192.168.1.10 192.168.1.11 --json\n");
    return [p](uint16_t usPort) { return RunInfo(Boards(p->vBoards, usPort), p->bJson); };
}

FRunCommand AddRead(CLI::App* pRead)
{
    struct SArgs {
        std::string strBoard;
        // -1 marks a channel that was not given; it can't be mistaken for a choice, since the
        // option takes 0 to 7.
        int nChan = -1, nCount = 1;
        double fInterval = 1.0;
    };
    const auto p = std::make_shared<SArgs>();
    pRead->add_option("ADDR", p->strBoard, "board")->required();
    // transform, unlike check, lets a validator rewrite the text before CLI11 converts it to the
    // field's type.
    pRead->add_option("--chan", p->nChan, "channel to read (0 to 7; default: the board's current one)")
        ->transform(NumberCheck(CHANNEL_RULE));
    pRead->add_option("--count", p->nCount, "readings (default 1)")->transform(NumberCheck(READ_COUNT_RULE));
    pRead->add_option("--interval", p->fInterval, "seconds between readings (0 to 86400; default 1)")
        ->transform(NumberCheck(READ_INTERVAL_RULE));
    pRead->footer("\nExample:\n  ravix read 192.168.1.10 --chan 2 --count 10 --interval 0.5\n");
    return [p](uint16_t usPort) {
        SReadOptions r;
        // Without --chan the optional stays empty, which stands for the board's current channel;
        // --chan 0 passes the test and is handed on as 0.
        if (p->nChan >= 0) r.optChan = p->nChan;
        r.nCount = p->nCount;
        r.fIntervalSec = p->fInterval;
        return RunRead(Boards({p->strBoard}, usPort)[0], r);
    };
}

FRunCommand AddSet(CLI::App* pSet)
{
    struct SArgs {
        std::string strBoard;
        double fRate = 0.0;
        int nChan = 0, nDigOut = 0;
        bool bRtc = false;
        // The options belong to the CLI::App and are only pointed to here, so the App must still
        // exist when the returned lambda asks for their counts.
        CLI::Option *pRate = nullptr, *pChan = nullptr, *pDigOut = nullptr, *pRtc = nullptr;
    };
    const auto p = std::make_shared<SArgs>();
    pSet->add_option("ADDR", p->strBoard, "board")->required();
    p->pRate = pSet->add_option("--rate", p->fRate, "conversions per second (10 to 1000)")
                   ->transform(NumberCheck(RATE_RULE))
                   ->type_name("HZ");
    p->pChan = pSet->add_option("--chan", p->nChan, "channel 0 to 7")->transform(NumberCheck(CHANNEL_RULE));
    p->pDigOut = pSet->add_option("--digout", p->nDigOut, "the 8 digital outputs (e.g. 0x0F)")
                     ->transform(NumberCheck(DIGOUT_RULE))
                     ->type_name("BYTE");
    p->pRtc = pSet->add_flag("--rtc", p->bRtc, "set the board's clock to this machine's");
    pSet->footer("\nExample:\n  ravix set 192.168.1.10 --rate 100 --digout 0x0F --rtc\n");
    return [p](uint16_t usPort) {
        SSetOptions s;
        // What was given is judged by the option's count, not by its value, because 0 is a valid
        // channel and a valid output byte: --digout 0 stores 0 in optDigOut, while leaving it out
        // stores nothing.
        if (p->pRate->count()) s.optRate = p->fRate;
        if (p->pChan->count()) s.optChan = p->nChan;
        if (p->pDigOut->count()) s.optDigOut = p->nDigOut;
        s.bRtc = p->pRtc->count() > 0;
        // The optionals are tested for presence, so --chan 0 alone is enough to pass. Only a
        // command with an address and no setting is refused.
        if (!s.optRate && !s.optChan && !s.optDigOut && !s.bRtc)
            throw SUsageError{"set: give at least one of --rate, --chan, --digout, --rtc"};
        return RunSet(Boards({p->strBoard}, usPort)[0], s);
    };
}

FRunCommand AddSelfTest(CLI::App* pSelfTest)
{
    // The address is the only input, so a shared string does the work of the argument struct; the
    // lambda reads it after parsing has filled it.
    const auto pstrBoard = std::make_shared<std::string>();
    pSelfTest->add_option("ADDR", *pstrBoard, "board")->required();
    pSelfTest->footer("\nExample:\n  ravix selftest 192.168.1.10\n");
    return [pstrBoard](uint16_t usPort) { return RunSelfTest(Boards({*pstrBoard}, usPort)[0]); };
}

FRunCommand AddPins(CLI::App* pPins)
{
    // Shared for the same reason as in AddSelfTest: the option writes through a reference once
    // this function has returned.
    const auto pstrBoard = std::make_shared<std::string>();
    pPins->add_option("ADDR", *pstrBoard, "board")->required();
    pPins->footer("\nExample:\n  ravix pins 192.168.1.10\n");
    return [pstrBoard](uint16_t usPort) { return RunPins(Boards({*pstrBoard}, usPort)[0]); };
}

FRunCommand AddErrorLog(CLI::App* pLog)
{
    struct SArgs {
        std::string strBoard;
        bool bReset = false, bEnable = false, bDisable = false;
    };
    const auto p = std::make_shared<SArgs>();
    pLog->add_option("ADDR", p->strBoard, "board")->required();
    CLI::Option* pReset = pLog->add_flag("--reset", p->bReset, "clear the log");
    CLI::Option* pEnable = pLog->add_flag("--enable", p->bEnable, "the board logs its faults");
    CLI::Option* pDisable = pLog->add_flag("--disable", p->bDisable, "the board stops logging its faults");
    // excludes() returns the option it is called on and works in both directions, so these two
    // lines cover all three pairs of flags.
    pReset->excludes(pEnable)->excludes(pDisable);
    pEnable->excludes(pDisable);
    pLog->footer("\nExamples:\n  ravix errorlog 192.168.1.10\n  ravix errorlog 192.168.1.10 --reset\n");
    return [p](uint16_t usPort) {
        // At most one flag can be true here because of the exclusions above, so the order of the
        // tests decides nothing. With no flag the log is shown.
        const ELogAction e = p->bReset     ? ELogAction::Reset
                             : p->bEnable  ? ELogAction::Enable
                             : p->bDisable ? ELogAction::Disable
                                           : ELogAction::Show;
        return RunErrorLog(Boards({p->strBoard}, usPort)[0], e);
    };
}

FRunCommand AddNetCfg(CLI::App* pNet)
{
    struct SArgs {
        std::string strBoard;
        // --rate and --yes are bound straight to fields of net. The three addresses and the DHCP
        // timeout go through separate fields and are copied only when given, so that an empty
        // optional means "keep the board's current setting".
        SNetOptions net;
        std::string strIp, strMask, strGateway;
        int nDhcp = 0;
        CLI::Option *pIp = nullptr, *pMask = nullptr, *pGw = nullptr, *pDhcp = nullptr;
    };
    const auto p = std::make_shared<SArgs>();
    pNet->add_option("ADDR", p->strBoard, "board")->required();
    p->pIp = pNet->add_option("--ip", p->strIp, "new IP address")->type_name("A");
    p->pMask = pNet->add_option("--mask", p->strMask, "new subnet mask")->type_name("M");
    p->pGw = pNet->add_option("--gateway", p->strGateway, "new gateway")->type_name("G");
    p->pDhcp = pNet->add_option("--dhcp", p->nDhcp, "DHCP timeout in seconds (0 to 255)")
                   ->transform(NumberCheck(DHCP_RULE))
                   ->type_name("SECONDS");
    pNet->add_option("--rate", p->net.fRate,
                     "rate command sent first to read the board's configuration bytes (default 100)")
        ->transform(NumberCheck(RATE_RULE))
        ->type_name("HZ");
    pNet->add_flag("--yes", p->net.bYes, "download the settings (without it nothing is sent)");
    pNet->footer(
        "\nSettings left out keep the board's current ones. Without --yes the tool only shows what it would\n"
        "send. With --yes it sends a rate command first: the network command carries the board's\n"
        "configuration bytes and input range back, and only the rate reply holds them.\n"
        "\nExample:\n  ravix netcfg 192.168.1.10 --ip 192.168.1.20 --mask 255.255.255.0 --gateway 192.168.1.1 "
        "--dhcp 0 --yes\n");
    return [p](uint16_t usPort) {
        SNetOptions& net = p->net;
        // Only receives the parsed number; what is handed on is the dotted text.
        uint32_t ul = 0;
        // The first pair names its type so that the type of the list can be deduced, and the other
        // two convert to it. An option that was not given is skipped, as its empty text would not
        // be an address the user typed. All this comes before Boards(), so a bad setting is
        // reported ahead of a bad board address.
        for (const auto& [pOpt, pStr] :
             {std::pair{p->pIp, &p->strIp}, {p->pMask, &p->strMask}, {p->pGw, &p->strGateway}})
            if (pOpt->count() && !ParseDottedIpv4(*pStr, ul))
                throw SUsageError{pOpt->get_name() + ": '" + *pStr + "' is not a dotted IPv4 address"};
        if (p->pIp->count()) net.optIp = p->strIp;
        if (p->pMask->count()) net.optMask = p->strMask;
        if (p->pGw->count()) net.optGateway = p->strGateway;
        if (p->pDhcp->count()) net.optDhcp = p->nDhcp;
        // --rate and --yes alone don't count as a change and end here. --dhcp 0 does count, since
        // the optional then holds 0.
        if (!net.optIp && !net.optMask && !net.optGateway && !net.optDhcp)
            throw SUsageError{"netcfg: give at least one of --ip, --mask, --gateway, --dhcp"};
        return RunNetCfg(Boards({p->strBoard}, usPort)[0], net);
    };
}

}  // namespace cli
