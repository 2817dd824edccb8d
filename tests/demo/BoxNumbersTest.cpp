// The main window's two rules for the numbers in its boxes.
#include "model/BoxNumbers.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace demo;

TEST(BoxNumbers, WholeTextIsOneNumberAndNothingElse)
{
    const struct {
        const char *szText;
        std::optional<double> value;
    } cases[] = {
        {"100", 100.0}, {" 100 ", 100.0}, {"\t7\n", 7.0}, {"+5", 5.0}, {"-.5e1", -5.0}, {".5", 0.5}, {"5.", 5.0},
        {"1E3", 1000.0}, {"1.5e-3", 0.0015}, {"00012", 12.0},
        {"\xC2\xA0" "5\xC2\xA0", 5.0},        // no-break spaces around it
        {"\xE3\x80\x80" "7\xE2\x80\x80", 7.0}, // ideographic space, en quad
        {"", std::nullopt}, {"  ", std::nullopt}, {".", std::nullopt}, {"+-5", std::nullopt},
        {"--5", std::nullopt}, {"1e", std::nullopt}, {"e5", std::nullopt}, {"1,5", std::nullopt},
        {"1 000", std::nullopt}, {"0x10", std::nullopt}, {"1d2", std::nullopt}, {"12abc", std::nullopt},
        {"inf", std::nullopt}, {"+inf", std::nullopt}, {"nan", std::nullopt}, {"1e400", std::nullopt},
        {"1e-400", std::nullopt}, {"\xC2\xA1" "5", std::nullopt}};
    for (const auto &c : cases)
        EXPECT_EQ(WholeTextNumber(c.szText), c.value) << c.szText;
}

TEST(BoxNumbers, WholeTextIntegersAndChannels)
{
    const struct {
        const char *szText;
        std::optional<int> value;
        std::optional<uint8_t> channel;
    } cases[] = {{"7", 7, 7},
                 {" +5 ", 5, 5},
                 {"255", 255, 255},
                 {"256", 256, std::nullopt},
                 {"-1", -1, std::nullopt},
                 {"-0", 0, 0},
                 {"-2147483648", -2147483648, std::nullopt},
                 {"2147483648", std::nullopt, std::nullopt},
                 {"1.0", std::nullopt, std::nullopt},
                 {"1e3", std::nullopt, std::nullopt},
                 {"+-5", std::nullopt, std::nullopt},
                 {"", std::nullopt, std::nullopt}};
    for (const auto &c : cases) {
        EXPECT_EQ(WholeTextInteger(c.szText), c.value) << c.szText;
        EXPECT_EQ(WholeTextByte(c.szText), c.channel) << c.szText;
    }
}

TEST(BoxNumbers, LeadingNumberOfWhatTheTextStartsWith)
{
    const struct {
        const char *szText;
        double fNumber;
        int nWhole;
        uint8_t bLow, bLimited;
    } cases[] = {{"100 Hz", 100.0, 100, 100, 100},     {" 2.5", 2.5, 2, 2, 2},      {"3.5", 3.5, 3, 3, 4},
                 {"-1.7", -1.7, -1, 255, 0},           {"300", 300.0, 300, 44, 255}, {"1 2", 12.0, 12, 12, 12},
                 {"1d2", 100.0, 100, 100, 100},        {"volts", 0.0, 0, 0, 0},      {"", 0.0, 0, 0, 0},
                 {"1e400", 0.0, 0, 0, 0},              {"5e9", 5e9, 1000000000, 0, 255}};
    for (const auto &c : cases) {
        EXPECT_EQ(LeadingNumber(c.szText), c.fNumber) << c.szText;
        EXPECT_EQ(LeadingWholeNumber(c.szText), c.nWhole) << c.szText;
        EXPECT_EQ(LeadingLowByte(c.szText), c.bLow) << c.szText;
        EXPECT_EQ(LeadingLimitedByte(c.szText), c.bLimited) << c.szText;
    }
}

} // namespace
