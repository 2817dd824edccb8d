// Measurement, output, clock, network and self-test exports.
#include "interface/ExportFrame.h"
#include "link/SelfTestText.h"
#include "platform/Clock.h"

#include <ctime>

extern "C" {

RAVIX_API int Pub_SetRate(SSCAN_OBJ* pScanObj, double* rate)
{
    return RunIdleOnly(pScanObj, "Pub_SetRate", "Pub_SetRate->", [&](CRavixSocket& board) {
        return rate ? board.m_Link.SetRate(rate) : INVALID_ARGUMENT;
    });
}

RAVIX_API int Pub_SetChan(SSCAN_OBJ* pScanObj, uint8_t chan)
{
    return RunConnectedNotBusy(pScanObj, "Pub_SetChan", "Pub_SetChan->", "Pub_SetChan called in COMMAND_IN_PROGRESS",
                               [&](CRavixSocket& board) { return board.SetChan(chan); });
}

RAVIX_API int Pub_SetDigOut(SSCAN_OBJ* pScanObj, uint8_t value)
{
    return RunConnectedNotBusy(pScanObj, "Pub_SetDigOut", "Pub_SetDigOut->",
                               "Pub_SetDigOut called in COMMAND_IN_PROGRESS",
                               [&](CRavixSocket& board) { return board.m_Link.SetDigOut(value); });
}

RAVIX_API int Pub_SetMaskedDigOut(SSCAN_OBJ* pScanObj, uint8_t mask, uint8_t value)
{
    return RunConnectedNotBusy(pScanObj, "Pub_SetMaskedDigOut", "Pub_SetMaskedDigOut->", nullptr,
                               [&](CRavixSocket& board) { return board.m_Link.SetMaskedDigOut(mask, value); });
}

RAVIX_API int Pub_GetPolledConv(SSCAN_OBJ* pScanObj, double* fCovReading, uint8_t* bLastDigIn)
{
    return RunIdleOnly(pScanObj, "Pub_GetPolledConv", "Pub_GetPolledConv->", [&](CRavixSocket& board) {
        return fCovReading && bLastDigIn ? board.m_Link.GetPolledConv(fCovReading, bLastDigIn) : INVALID_ARGUMENT;
    });
}

RAVIX_API int Pub_OfsCal(SSCAN_OBJ* pScanObj, double* fOfsReading)
{
    return RunIdleOnly(pScanObj, "Pub_OfsCal", "Pub_OfsCal->", [&](CRavixSocket& board) {
        return fOfsReading ? board.m_Link.OfsCal(fOfsReading) : INVALID_ARGUMENT;
    });
}

RAVIX_API int Pub_FsCal(SSCAN_OBJ* pScanObj, double* fFsReading)
{
    return RunIdleOnly(pScanObj, "Pub_FsCal", "Pub_FsCal->", [&](CRavixSocket& board) {
        return fFsReading ? board.m_Link.FsCal(fFsReading) : INVALID_ARGUMENT;
    });
}

RAVIX_API int Pub_SetRTC(SSCAN_OBJ* pScanObj)
{
    return RunIdleOnly(pScanObj, "Pub_SetRTC", "Pub_SetRTC->", [](CRavixSocket& board) { return board.m_Link.SetRTC(); });
}

RAVIX_API int Pub_GetSelfTestRst(SSCAN_OBJ* pScanObj, char* bRetString)
{
    return RunIdleOnly(pScanObj, "Pub_GetSelfTestRst", "Pub_GetSelfTestRst->", [&](CRavixSocket& board) {
        return bRetString ? board.m_Link.GetSelfTestRst(bRetString) : INVALID_ARGUMENT;
    });
}

RAVIX_API int Pub_GetSelfTestRst2(SSCAN_OBJ* pScanObj, char* bRetString)
{
    return RunIdleOnly(pScanObj, "Pub_GetSelfTestRst2", "Pub_GetSelfTestRst2->", [&](CRavixSocket& board) {
        return bRetString ? board.m_Link.GetSelfTestRst2(bRetString) : INVALID_ARGUMENT;
    });
}

RAVIX_API int Pub_TestPins(SSCAN_OBJ* pScanObj)
{
    return RunIdleOnly(pScanObj, "Pub_TestPins", "Pub_TestPins->", [](CRavixSocket& board) { return board.m_Link.TestPins(); });
}

RAVIX_API int Pub_SetNewIPAddr(SSCAN_OBJ* pScanObj, uint32_t ip, uint32_t mask, uint32_t gateway, uint8_t dhcpTimeout)
{
    return RunIdleOnly(pScanObj, "Pub_SetNewIPAddr", "Pub_SetNewIPAddr->", [&](CRavixSocket& board) {
        return board.m_Link.SetNewIPAddre(ip, mask, gateway, dhcpTimeout);
    });
}

RAVIX_API int Pub_GetTimeDiff(SSCAN_OBJ* pScanObj, int32_t* seconds)
{
    CRavixSocket* pBoard = LookUpBoard(pScanObj);
    if (!pBoard) return INIT_FAILURE;
    // Older firmware does not report its clock in the self-test.
    if (!pBoard->m_Link.IsFirmwareVersionGreaterThanEqualTo(8, 1, 2006)) return ECHO_ERROR;
    if (!seconds) return INVALID_ARGUMENT;
    char szText[RECV_BUFF_SIZE];
    if (const int nResult = Pub_GetSelfTestRst(pScanObj, szText)) return nResult;
    const std::time_t tNow = std::time(nullptr);
    std::tm tmBoard{};
    // A report without its clock line reads like one of firmware that has none.
    if (!ParseRtcReading(szText, &tmBoard)) return ECHO_ERROR;
    const std::time_t tBoard = plat::MakeLocalTime(tmBoard.tm_year + 1900, tmBoard.tm_mon + 1, tmBoard.tm_mday,
                                                   tmBoard.tm_hour, tmBoard.tm_min, tmBoard.tm_sec);
    *seconds = static_cast<int32_t>(tNow - tBoard);
    return OK;
}

RAVIX_API bool Pub_IsFirmwareVersionGreaterThanEqualTo(SSCAN_OBJ* pScanObj, int month, int day, int year)
{
    CRavixSocket* pBoard = LookUpBoard(pScanObj);
    return pBoard && pBoard->m_Link.IsFirmwareVersionGreaterThanEqualTo(month, day, year);
}

}  // extern "C"
