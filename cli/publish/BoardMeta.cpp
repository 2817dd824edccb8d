#include "BoardMeta.h"

#include "SelfTestFacts.h"

#include <vector>

namespace cli {

namespace {

constexpr std::size_t SELF_TEST_TEXT = 4096;   // the driver writes at most 2048 bytes

const char* KindName(EScanKind e)
{
    switch (e) {
    case EScanKind::Single: return "single";
    case EScanKind::Multi: return "multi";
    case EScanKind::Extended: return "extended";
    }
    return "?";
}

}  // namespace

SPublishMeta DescribeBoard(CBoard& board, const SScanOptions& opt, const SScanLayout& layout,
                         const std::string& strFirmware)
{
    const SSCAN_OBJ* pObj = board.Obj();
    SPublishMeta m;
    m.strBoard = board.Label();
    m.strHost = board.Addr().strHost;
    m.usPort = board.Addr().usPort;
    m.strFirmware = strFirmware;
    m.bRangeCode = pObj->bADRange;
    m.strRange = FullScaleText(pObj->bADRange);
    m.fRateAsked = opt.fRate;
    m.fRate = pObj->fRate;
    m.fScanRate = pObj->fScanRate;
    m.nAvg = opt.nAvg;
    m.strKind = KindName(opt.req.eKind);
    m.bCal = opt.req.bCal;
    m.bMuxInverted = opt.req.bMuxInverted;
    m.vColumns = layout.vColumns;
    m.strMode = ModeName(opt.eMode);
    if (opt.optTrigger)
        m.strTrigger = std::to_string(opt.optTrigger->bInput) + (opt.optTrigger->bRising ? ":rising" : ":falling");
    m.strTool = std::string("ravix ") + RAVIX_TOOL_VERSION;
    if (opt.optPublish) {
        m.strPayload = opt.optPublish->ePayload == EPayload::Json ? "json" : "binary";
        m.ullBatchScans = opt.optPublish->ullBatchScans;
    }
    return m;
}

}  // namespace cli
