#include "scan/ScanStart.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct SRateCase {
    double fRate;
    uint32_t ulExpected;
};

TEST(ScanStart, SingleChannelPointsPerPacket)
{
    const SRateCase cases[] = {
        {10.0, 1},        // trunc(0.105) = 0, raised to 1
        {149.4, 1},       // 1.499 truncates
        {150.0, 1},       // 1.505
        {250.0, 2},
        {349.5, 3},       // exactly 3.5 after the half is added
        {1000.0, 10},
        {5000.0, 10},     // 50 limited to 10
        {0.0, 1},
        {6553550.0, 10},  // 65535: the low 16 bits still above 10
        {6553600.0, 1},   // 65536: low 16 bits 0, raised to 1
        {std::nan(""), 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SingleChannelPointsPerPacket(c.fRate), c.ulExpected) << "rate " << c.fRate;
}

struct SStartDataCase {
    uint32_t ulPoints;
    uint8_t bChan;
    uint8_t expected[3];
};

TEST(ScanStart, StartDataIsPacketBytesBigEndianThenChannel)
{
    const SStartDataCase cases[] = {
        {3, 3, {0x00, 0x0F, 0x03}},   // three positions: 15 bytes
        {1, 5, {0x00, 0x05, 0x05}},
        {34, 0, {0x00, 0xAA, 0x00}},  // 170
        {52, 7, {0x01, 0x04, 0x07}},  // 260: the high byte is used
    };
    for (const auto& c : cases) {
        uint8_t out[3] = {0xEE, 0xEE, 0xEE};
        BuildStartData(c.ulPoints, c.bChan, out);
        EXPECT_EQ(out[0], c.expected[0]) << c.ulPoints;
        EXPECT_EQ(out[1], c.expected[1]) << c.ulPoints;
        EXPECT_EQ(out[2], c.expected[2]) << c.ulPoints;
    }
}

}  // namespace
