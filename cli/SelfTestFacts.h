// What the board's self-test report says about it, line by line: firmware
// date, clock, network settings, input range, log memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace cli {

struct SSelfTestFacts {
    std::string strFirmware;   // "01-29-2008"; empty when the report names none
    std::string strRtc;        // the board's clock as it reads it
    std::string strMac, strIp, strMask, strGateway;
    std::optional<int> optDhcpTimeout;
    std::optional<double> optFullScale;   // volts
    bool bLogCorrupted = false;
};

SSelfTestFacts ParseSelfTest(const std::string& strText);

// The input-range code the records convert counts with: the code of the full
// scale the report names, the +-5 V range's when it names none.
uint8_t RangeCodeOf(const SSelfTestFacts& report);
// "+-5 V" for the range code's full scale.
std::string FullScaleText(uint8_t bRangeCode);

}  // namespace cli
