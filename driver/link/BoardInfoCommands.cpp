// Clock, network settings, self-test reports, pin test and the firmware date.
#include "link/BoardLink.h"

#include "base/Trace.h"
#include "link/SelfTestText.h"
#include "platform/Clock.h"

#include <cstring>
#include <ctime>

namespace {

constexpr uint8_t CMD_SET_NET = 0x91;
constexpr uint8_t CMD_SELF_TEST = 0x92;
constexpr uint8_t CMD_SET_RTC = 0x93;
constexpr uint8_t CMD_SELF_TEST2 = 0xA5;
constexpr uint8_t CMD_TEST_PINS = 0xA6;

void PutBe32(uint32_t ulValue, uint8_t* p)
{
    p[0] = static_cast<uint8_t>(ulValue >> 24);
    p[1] = static_cast<uint8_t>(ulValue >> 16);
    p[2] = static_cast<uint8_t>(ulValue >> 8);
    p[3] = static_cast<uint8_t>(ulValue);
}

}  // namespace

int CBoardLink::SetRTC()
{
    TraceLevel(1, "Setting the board's clock to this machine's");
    const std::tm tmNow = plat::LocalTime(std::time(nullptr));
    uint8_t clock[6] = {static_cast<uint8_t>(tmNow.tm_mon), static_cast<uint8_t>(tmNow.tm_mday),
                        static_cast<uint8_t>(tmNow.tm_year), static_cast<uint8_t>(tmNow.tm_hour),
                        static_cast<uint8_t>(tmNow.tm_min), static_cast<uint8_t>(tmNow.tm_sec)};
    m_nResult = SendCmd(CMD_SET_RTC, clock, sizeof clock);
    return m_nResult == OK ? NO_ECHO_COMMAND : m_nResult;
}

int CBoardLink::SetNewIPAddre(uint32_t ulIP, uint32_t ulMask, uint32_t ulGateway, uint8_t bDhcpTimeout)
{
    TraceLevel(1, "Sending new network settings: address %08x, mask %08x, gateway %08x, DHCP timeout %d", ulIP, ulMask,
               ulGateway, bDhcpTimeout);
    // The board keeps its network settings together with the input range
    // and configuration bytes, so those go back with them.
    uint8_t data[17];
    PutBe32(ulIP, data);
    PutBe32(ulMask, data + 4);
    PutBe32(ulGateway, data + 8);
    data[12] = bDhcpTimeout;
    data[13] = m_pScanObj->bADRange;
    std::memcpy(data + 14, m_pScanObj->bBoardCfg, 3);
    m_nResult = SendCmd(CMD_SET_NET, data, sizeof data);
    return m_nResult;
}

int CBoardLink::GetSelfTestRst(char* pszRetString)
{
    TraceLevel(1, "Reading the self-test report");
    return ReadSelfTest(CMD_SELF_TEST, pszRetString);
}

int CBoardLink::GetSelfTestRst2(char* pszRetString)
{
    TraceLevel(1, "Reading the second self-test report");
    return ReadSelfTest(CMD_SELF_TEST2, pszRetString);
}

int CBoardLink::ReadSelfTest(uint8_t bCmd, char* pszRetString)
{
    if (const int nResult = RunEchoedCommand(bCmd, nullptr, 0, 3)) return nResult;
    Prev_Command_Failed = true;  // the text is still to come
    const uint16_t uLen = SelfTestLength(m_RecvBuff);
    if (uLen > SELF_TEST_MAX_TEXT) {
        // The text and its checksum would not fit the reply buffer nor the
        // caller's 2048 bytes: read none of it. The flag stays set, so the
        // next command's flush discards what the board still sends.
        TraceLevel(1, "GetSelfTestRst() -> announced text of %u bytes is longer than %u", uLen,
                   static_cast<unsigned>(SELF_TEST_MAX_TEXT));
        m_nResult = CHKSUM_ERROR;
        return m_nResult;
    }
    m_nResult = RecvResponse(uLen + 1);
    if (m_nResult != OK) return m_nResult;
    m_RecvBuff[uLen] = '\0';
    // The text ends at its first NUL, at the latest where the checksum was.
    std::memcpy(pszRetString, m_RecvBuff, std::strlen(reinterpret_cast<const char*>(m_RecvBuff)) + 1);
    Prev_Command_Failed = false;
    if (m_pErrorLog) m_pErrorLog->CheckForAnyLogTokens(m_szIP);
    return OK;
}

int CBoardLink::TestPins()
{
    TraceLevel(1, "Testing the board's pins");
    m_nResult = Flush_Socket_Receive_Buffer();
    if (m_nResult != OK) return m_nResult;
    Prev_Command_Failed = true;
    m_nResult = SendCmd(CMD_TEST_PINS, nullptr, 0);
    if (m_nResult != OK) return m_nResult;
    m_nResult = ChkCmdEcho(CMD_TEST_PINS);
    // 25 is the board's report of a pin fault: a complete answer all the same.
    if (m_nResult == OK || m_nResult == IO_ERROR) Prev_Command_Failed = false;
    return m_nResult;
}

bool CBoardLink::ReadFirmwareVersion()
{
    char szText[RECV_BUFF_SIZE];
    if (GetSelfTestRst(szText) != OK) return false;
    return ExtractFirmwareVersion(szText, &m_strFirmwareVersion);
}

void CBoardLink::SetConnected(const char* pszAddress)
{
    std::strncpy(m_szIP, pszAddress, IP_TEXT_SIZE - 1);
    m_szIP[IP_TEXT_SIZE - 1] = '\0';
    m_bLastDigOut = 0;
}

void CBoardLink::ReadFirmwareDate()
{
    if (ReadFirmwareVersion())
        CheckOldFirmware();
    else
        m_bOldFirmware = false;
}

void CBoardLink::CheckOldFirmware() { m_bOldFirmware = IsOldFirmware(m_strFirmwareVersion); }

bool CBoardLink::IsFirmwareVersionGreaterThanEqualTo(int nMonth, int nDay, int nYear) const
{
    return FirmwareAtLeast(m_strFirmwareVersion, nMonth, nDay, nYear);
}
