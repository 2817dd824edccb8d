#include "scan/ScanSession.h"

#include "scan/ScanDecoder.h"
#include "scan/ScanTypes.h"

void CScanSession::BeginReading(uint32_t dwNow)
{
    m_PacketReader.Reset();
    m_PointReader.Reset(dwNow);
    m_CircBuff.Clear();
    m_bBufferFull = false;
}

uint32_t CScanSession::PointsPerScan(const SSCAN_OBJ& obj) const
{
    if (obj.bScanType == SINGLE_CHANNEL_SCAN) return 1;
    if (IsExtendedType(obj.bScanType)) return m_Ex.m_ulExPointsPerScan;
    return obj.bSelChanOrNumOfChan;
}

void CScanSession::RunTriggerWaitOnRing(SSCAN_OBJ& obj)
{
    uint8_t& bSum = IsExtendedType(obj.bScanType) ? m_Ex.m_bExRunningChkSum : obj.bRunningChkSum;
    RunTriggerWait(m_Trig, m_CircBuff, PointsPerScan(obj), bSum);
}

bool CScanSession::DeliverFromRing(uint32_t* pulPoints, SSCAN_OBJ& obj, SSCAN_VOLTS_BUFF& volts)
{
    if (*pulPoints > DECODE_BUFF_SIZE / POINT_BYTES) return false;
    if (!m_CircBuff.Remove(pulPoints, m_DecodeBuff)) return false;
    ProcessRcvdScanData(obj, volts, m_Stats, m_DecodeBuff, *pulPoints * POINT_BYTES);
    return true;
}
