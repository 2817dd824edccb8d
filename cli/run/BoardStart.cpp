// Starting a board's scan as the run asks, and the settings its rows were
// taken with.
#include "BoardCourse.h"

#include "BoardCommands.h"
#include "SelfTestFacts.h"

#include "facts/RangeCodes.h"

#include "ravix/ravix.h"

#include <unistd.h>

namespace cli {

namespace {

// The edge argument of the triggered starts; a falling edge goes out as 0.
constexpr uint8_t RISING_EDGE = 255;

}  // namespace

// Sets the rate, resets the scan object and starts the scan in one of four ways, normal or
// extended, each with or without a trigger. On false, strError holds the reason and
// m_Rec.fScanRate keeps its former value.
bool CBoardCourse::StartScan(std::string& strError)
{
    SSCAN_OBJ* pObj = m_pBoard->Obj();
    // A copy, because Pub_SetRate takes it by address. The value it leaves here goes into the
    // reset, while the option stays as it was for Meta to record as the rate asked.
    double fRate = m_Run.opt.fRate;
    if (const int n = Pub_SetRate(pObj, &fRate); n != OK) {
        strError = CommandFailed("Pub_SetRate", n);
        return false;
    }
    const uint8_t bAvg = static_cast<uint8_t>(m_Run.opt.nAvg);
    Pub_ResetScanDataObj(pObj, m_Run.layout.bScanType, m_Run.layout.bChanOrCount, bAvg, fRate);
    const STrigger* pTrig = m_Run.opt.optTrigger ? &*m_Run.opt.optTrigger : nullptr;
    const uint8_t bEdge = pTrig && pTrig->bRising ? RISING_EDGE : 0;
    if (m_Run.opt.req.eKind != EScanKind::Extended) {
        const SScanLayout& l = m_Run.layout;
        const int n = pTrig ? Pub_TrigStartScan(pObj, l.bScanType, l.bChanOrCount, pTrig->bInput, bEdge)
                            : Pub_StartScan(pObj, l.bScanType, l.bChanOrCount);
        if (n != OK) {
            strError = CommandFailed(pTrig ? "Pub_TrigStartScan" : "Pub_StartScan", n);
            if (n == SOCKET_EVENT_FAIL)
                strError += " (the network event thread takes a limited number of scanning boards; "
                            "--mode Timer serves up to 64)";
            return false;
        }
    } else {
        const SExtSpec& e = m_Run.opt.req.ext;
        const uint8_t bCal = m_Run.opt.req.bCal ? 1 : 0, bMux = m_Run.opt.req.bMuxInverted ? 1 : 0;
        // With a negative start the end goes out as 0 whatever the options hold: a start of -1
        // with an end of 5 is passed as -1 and 0.
        const int32_t lAd0End = e.nAd0Start >= 0 ? e.nAd0End : 0, lAd1End = e.nAd1Start >= 0 ? e.nAd1End : 0;
        const bool bOk = pTrig ? Pub_TrigExtendedScan(pObj, e.nAd0Start, lAd0End, e.nAd1Start, lAd1End, e.bAd6, e.bAd7,
                                                      bCal, bMux, pTrig->bInput, bEdge)
                               : Pub_ExtendedScan(pObj, e.nAd0Start, lAd0End, e.nAd1Start, lAd1End, e.bAd6, e.bAd7,
                                                  bCal, bMux);
        // The extended starts return only success or failure, so the code for the message is
        // fetched separately; the normal starts return it themselves.
        if (!bOk) {
            strError = CommandFailed(pTrig ? "Pub_TrigExtendedScan" : "Pub_ExtendedScan", Pub_GetLastError(pObj));
            return false;
        }
        // The board says how many points a scan holds; rows are laid out
        // by the table the tool asked for.
        if (pObj->bSelChanOrNumOfChan != m_Run.layout.bPointsPerScan) {
            strError = "the board announced " + std::to_string(pObj->bSelChanOrNumOfChan) +
                       " points per extended scan for a table of " + std::to_string(m_Run.layout.bPointsPerScan);
            // The scan is already running, so it has to be ended before the start is reported as
            // failed. Pub_EndScan is repeated every 10 ms while pending; its final result is not
            // reported, as strError already names the cause.
            int n;
            while ((n = Pub_EndScan(pObj)) == PENDING) usleep(10000);
            return false;
        }
    }
    // Read only after the start succeeded; the row times of each delivery are computed from it.
    m_Rec.fScanRate = pObj->fScanRate;
    return true;
}

// Once the scan started: rates, range and scan rate as the records hold them.
SBoardMeta CBoardCourse::Meta(const std::string& strFirmware)
{
    const SSCAN_OBJ* pObj = m_pBoard->Obj();
    SBoardMeta m;
    m.strBoard = m_pBoard->Label();
    m.strHost = m_pBoard->Addr().strHost;
    m.usPort = m_pBoard->Addr().usPort;
    m.strFirmware = strFirmware;
    // Code, text and volts per count all derive from the same bADRange, so they cannot disagree
    // within a record.
    m.bRangeCode = pObj->bADRange;
    m.strRange = FullScaleText(pObj->bADRange);
    m.fVoltsPerCount = facts::VoltsPerCount(pObj->bADRange);
    m.fRateAsked = m_Run.opt.fRate;
    // The driver's rate stands beside the one asked for, so a reader can see where the two differ.
    m.fRateAchieved = pObj->fRate;
    m.fScanRate = m_Rec.fScanRate;
    m.nAvg = m_Run.opt.nAvg;
    m.vColumns = m_Run.layout.vColumns;
    const SScanRequest& q = m_Run.opt.req;
    m.eKind = q.eKind;
    m.bCal = q.bCal;
    switch (q.eKind) {
    case EScanKind::Single:
        m.strScanKind = "single";
        m.strChannels = std::to_string(q.bChan);
        break;
    case EScanKind::Multi:
        m.strScanKind = q.bCal ? "multi, calibrated" : "multi";
        // Names follow the order of the rows, separated by spaces: rows 0 and 2 give "ad0 ad2".
        for (std::size_t i = 0; i < m_Run.layout.vRows.size(); ++i)
            m.strChannels += (i ? " " : "") + std::string("ad") + std::to_string(m_Run.layout.vRows[i]);
        break;
    case EScanKind::Extended:
        m.strScanKind = q.bCal ? "extended, calibration" : "extended";
        for (std::size_t i = 0; i < m_Run.layout.vTable.size(); ++i)
            m.strChannels += (i ? " " : "") + ExtendedEntryName(m_Run.layout.vTable[i]);
        // Set for extended scans only; the other kinds keep the default of SBoardMeta.
        m.bMuxInverted = q.bMuxInverted;
        break;
    }
    m.strMode = ModeName(m_Run.opt.eMode);
    // Input 1 on a rising edge reads "1:rising".
    m.strTrigger = m_Run.opt.optTrigger ? std::to_string(m_Run.opt.optTrigger->bInput) +
                                          (m_Run.opt.optTrigger->bRising ? ":rising" : ":falling")
                                    : "none";
    // The computer's wall clock when the record is made, slightly after the start itself, and not
    // the board's own clock.
    m.tStart = std::chrono::system_clock::now();
    m.strRunId = m_Run.strRunId;
    return m;
}

}  // namespace cli
