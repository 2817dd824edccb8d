// Rate, channel, digital outputs, polled conversion and calibrations.
#include "link/BoardLink.h"

#include "base/Trace.h"
#include "link/Frame.h"
#include "link/RateMath.h"
#include "platform/Clock.h"
#include "scan/Count2Volt.h"
#include "scan/ScanFlags.h"
#include "scan/ScanTypes.h"

#include <cstring>

namespace {

// The code is the first byte of the frame, and ChkCmdEcho() expects it back as the first byte of
// the echo. The channel and digital output commands are sent without reading an echo.
constexpr uint8_t CMD_POLLED_CONV = 0x81;
constexpr uint8_t CMD_OFS_CAL = 0x82;
constexpr uint8_t CMD_FS_CAL = 0x83;
constexpr uint8_t CMD_SET_RATE = 0x8C;
constexpr uint8_t CMD_SET_CHAN = 0x8D;
constexpr uint8_t CMD_SET_DIG_OUT = 0x8F;

}  // namespace

int CBoardLink::SetRate(double* pfRate)
{
    TraceLevel(1, "Setting the conversion rate to %f", *pfRate);
    const double fWanted = ClampRate(*pfRate);
    *pfRate = fWanted;
    m_nResult = Flush_Socket_Receive_Buffer();
    if (m_nResult != OK) return m_nResult;
    Prev_Command_Failed = true;

    double fSend = fWanted;
    double fAchieved = 0.0;
    if (m_bOldFirmware) {
        const SOldRate old = OldFirmwareRate(fWanted);
        fSend = old.fSend;
        fAchieved = old.fAchieved;
        *pfRate = fSend;
    }
    TraceLevel(1, "\n Setting Rate %4.1f", fSend);
    FormatRateText(fSend, m_SendStrBuff);
    m_nResult = SendCmd(CMD_SET_RATE, m_SendStrBuff, 6);
    if (m_nResult != OK) return m_nResult;
    m_nResult = ChkCmdEcho(CMD_SET_RATE);
    TraceLevel(1, "\n Result of ChkCmdEcho %d", m_nResult);
    if (m_nResult != OK) return m_nResult;
    m_nResult = RecvResponse(15);
    TraceLevel(1, "\n Result of RecvResponse(15) [no return here] %d", m_nResult);
    if (m_nResult != OK) return m_nResult;

    *pfRate = m_bOldFirmware ? fAchieved : ActualRate(fWanted);
    m_pScanObj->bADRange = m_RecvBuff[4];
    std::memcpy(m_pScanObj->bBoardCfg, m_RecvBuff + 5, 3);
    std::memcpy(m_pScanObj->bRateInfo, m_RecvBuff + 8, 6);
    Prev_Command_Failed = false;
    return OK;
}

int CBoardLink::SetChan(uint8_t bChan)
{
    SSCAN_OBJ& obj = *m_pScanObj;
    const bool bScanRunning = !IsScanStopped(obj);
    if (IsMultiChannelType(obj.bScanType) && bScanRunning) return NO_ECHO_COMMAND;

    m_nResult = SendCmd(CMD_SET_CHAN, &bChan, 1);
    if (m_nResult != OK) return m_nResult;
    if (!bScanRunning) WaitChanSetTm();
    obj.bChanSettled = 0;
    obj.bSelChanOrNumOfChan = bChan;
    obj.bNumOfDataChan = bChan;
    return NO_ECHO_COMMAND;
}

void CBoardLink::WaitChanSetTm()
{
    TraceLevel(1, "Waiting four conversions for the channel to settle");
    const double fRate = m_pScanObj->fRate;
    // The time of four conversions at the record's rate.
    if (fRate > 1.0) plat::SleepMs(static_cast<unsigned>(4000.0 / fRate));
}

int CBoardLink::SetDigOut(uint8_t bValue)
{
    TraceLevel(1, "Setting the digital outputs to 0x%02x", bValue);
    m_nResult = SendCmd(CMD_SET_DIG_OUT, &bValue, 1);
    if (m_nResult != OK) return m_nResult;
    m_bLastDigOut = bValue;
    return NO_ECHO_COMMAND;
}

int CBoardLink::SetMaskedDigOut(uint8_t bMask, uint8_t bValue)
{
    TraceLevel(1, "Setting the digital outputs of mask 0x%02x to 0x%02x", bMask, bValue);
    // The board's outputs are not read back: the byte is built on the last
    // value sent, which every connect resets to 0.
    uint8_t bOut = static_cast<uint8_t>((m_bLastDigOut & ~bMask) | (bValue & bMask));
    m_nResult = SendCmd(CMD_SET_DIG_OUT, &bOut, 1);
    if (m_nResult != OK) return m_nResult;
    m_bLastDigOut = bOut;
    return NO_ECHO_COMMAND;
}

int CBoardLink::GetPolledConv(double* pfCovReading, uint8_t* pbLastDigIn)
{
    TraceLevel(1, "Reading one conversion");
    if (const int nResult = RunEchoedCommand(CMD_POLLED_CONV, nullptr, 0, 5)) return nResult;
    *pfCovReading = Count2Volt(static_cast<int32_t>(frame::Be24(m_RecvBuff)), m_pScanObj->bADRange);
    *pbLastDigIn = m_RecvBuff[3];
    return OK;
}

int CBoardLink::OfsCal(double* pfOfsReading)
{
    TraceLevel(1, "Calibrating the offset");
    return Calibrate(CMD_OFS_CAL, pfOfsReading);
}

int CBoardLink::FsCal(double* pfFsReading)
{
    TraceLevel(1, "Calibrating the full scale");
    return Calibrate(CMD_FS_CAL, pfFsReading);
}

int CBoardLink::Calibrate(uint8_t bCmd, double* pfReading)
{
    m_nResult = Flush_Socket_Receive_Buffer();
    if (m_nResult != OK) return m_nResult;
    Prev_Command_Failed = true;
    WaitChanSetTm();
    m_nResult = SendCmd(bCmd, nullptr, 0);
    if (m_nResult != OK) return m_nResult;
    m_nResult = ChkCmdEcho(bCmd);
    if (m_nResult != OK) return m_nResult;
    m_nResult = RecvResponse(4);
    if (m_nResult != OK) return m_nResult;
    *pfReading = Count2Volt(static_cast<int32_t>(frame::Be24(m_RecvBuff)), m_pScanObj->bADRange);
    Prev_Command_Failed = false;
    return OK;
}
