// The board's self-test report and the reply that carries it.
#pragma once

#include "SimConfig.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct SSelfTestInfo {
    std::string strFirmwareDate;
    int64_t llBoardNaive = 0;          // the board's clock (BoardClock.h)
    std::array<uint8_t, 6> mac{};
    SNetSettings net;                  // ulIp already resolved
    uint8_t bRange = 0;
    bool bCorruptedLog = false;
    bool bSecondReport = false;        // 0xA5 adds the board's own counters
    std::size_t nLogBytesUsed = 0;
    uint32_t ulScansStarted = 0;
};

std::string DottedIp(uint32_t ulIp);
// A board's MAC address made from where it listens, so that boards differ as
// real ones do: 02 (locally administered, unicast), the top two bytes of the
// IPv4 address folded into one, its two low bytes, then the port.
std::array<uint8_t, 6> MacForAddress(uint32_t ulIp, uint16_t usPort);
std::string BuildSelfTestText(const SSelfTestInfo& info);

// Header (L big-endian, checksum), then L text bytes and their checksum.
// lAnnounced -1 announces the text's length; another L cuts the text or pads
// it with blanks to L bytes (up to 65535).
std::vector<uint8_t> BuildSelfTestReply(const std::string& strText, int32_t lAnnounced);

}  // namespace sim
