#include "SelfTestText.h"

#include "BoardClock.h"
#include "Signal.h"
#include "driver/link/Frame.h"

#include <cstdio>

namespace sim {

std::string DottedIp(uint32_t ulIp)
{
    char sz[20];
    std::snprintf(sz, sizeof sz, "%u.%u.%u.%u", ulIp >> 24, (ulIp >> 16) & 0xFF, (ulIp >> 8) & 0xFF, ulIp & 0xFF);
    return sz;
}

std::array<uint8_t, 6> MacForAddress(uint32_t ulIp, uint16_t usPort)
{
    return {0x02, static_cast<uint8_t>((ulIp >> 24) ^ (ulIp >> 16)), static_cast<uint8_t>(ulIp >> 8),
            static_cast<uint8_t>(ulIp), static_cast<uint8_t>(usPort >> 8), static_cast<uint8_t>(usPort)};
}

std::string BuildSelfTestText(const SSelfTestInfo& info)
{
    char szMac[32];
    std::snprintf(szMac, sizeof szMac, "%02X:%02X:%02X:%02X:%02X:%02X", info.mac[0], info.mac[1], info.mac[2],
                  info.mac[3], info.mac[4], info.mac[5]);
    std::string s;
    s += "Vorla 24-bit data acquisition board\n";
    s += info.bSecondReport ? "Self test report 2\n" : "Self test report\n";
    s += "FIRMWARE VERSION " + info.strFirmwareDate + "\n";
    s += "RTC Reading: " + FormatRtc(info.llBoardNaive) + "\n";
    s += std::string("MAC code ") + szMac + "\n";
    s += "IP addr. " + DottedIp(info.net.ulIp) + "\n";
    s += "Net mask. " + DottedIp(info.net.ulMask) + "\n";
    s += "Gateway IP. " + DottedIp(info.net.ulGateway) + "\n";
    s += "DHCP timeout. " + std::to_string(info.net.bDhcpTimeout) + "\n";
    s += std::string("A/D Full scale: ") + RangeFullScaleText(info.bRange) + "\n";
    s += "A/D converter test: PASSED\n";
    s += "Sample buffer test: PASSED\n";
    if (info.bCorruptedLog)
        s += "Corrupted Log Memory\n";
    else
        s += "Log memory test: PASSED\n";
    if (info.bSecondReport) {
        s += "Log memory used: " + std::to_string(info.nLogBytesUsed) + " of " + std::to_string(LOG_MEMORY_BYTES) +
             " bytes\n";
        s += "Scans since power up: " + std::to_string(info.ulScansStarted) + "\n";
    }
    s += "Self test complete\n";
    return s;
}

std::vector<uint8_t> BuildSelfTestReply(const std::string& strText, int32_t lAnnounced)
{
    std::size_t nLen = strText.size();
    if (lAnnounced >= 0) nLen = static_cast<std::size_t>(lAnnounced);
    if (nLen > 0xFFFF) nLen = 0xFFFF;
    std::vector<uint8_t> v;
    v.reserve(nLen + 4);
    v.push_back(static_cast<uint8_t>(nLen >> 8));
    v.push_back(static_cast<uint8_t>(nLen));
    v.push_back(frame::Sum8(v.data(), 2));
    for (std::size_t i = 0; i < nLen; ++i) v.push_back(i < strText.size() ? static_cast<uint8_t>(strText[i]) : ' ');
    v.push_back(frame::Sum8(v.data() + 3, nLen));
    return v;
}

}  // namespace sim
