/*
 * Checks the parsing of configuration lines that ask for error-log actions, and the naming of
 * report files. ParseLogTokenLine turns a line and a board address into an action and a match
 * flag, while GetLogParam cuts the value out after a given token.
 */
#include "errorlog/LogTokens.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LogTokens, TokenLines)
{
    const struct {
        const char* pszLine;
        const char* pszIP;
        ELogAction eAction;
        bool bMatches;
    } cases[] = {
        {"   read log:ALL", "10.0.0.1", ELogAction::Read, true},
        {"XREAD LOG: ALL", "10.0.0.1", ELogAction::None, false},
        {"LOG: all\n", "10.0.0.1", ELogAction::Enable, true},
        {"\tLog:ALL\r\n", "10.0.0.1", ELogAction::Enable, true},
        {"RESET LOG: 10.0.0.1 & 10.0.0.2", "10.0.0.2", ELogAction::Reset, true},
        {"READ LOG: 10.0.0.1&10.0.0.2", "10.0.0.2", ELogAction::Read, true},
        {"READ LOG: 10.0.0.1&10.0.0.2", "10.0.0.20", ELogAction::Read, false},
        {"READ LOG: 10.0.0.1&10.0.0.2", "10.0.0.", ELogAction::Read, false},
        {"read log: 192.168.1.10 & 192.168.1.11\r\n", "192.168.1.11", ELogAction::Read, true},
        {"READ LOG: BOARD1", "board1", ELogAction::Read, false},  // addresses compare exactly
        {"READ LOG: a&&b", "", ELogAction::Read, false},         // an empty item names no board
        {"LOG:", "10.0.0.1", ELogAction::Enable, false},
        {"LOG : ALL", "10.0.0.1", ELogAction::None, false},
        {"DEBUG = 2", "10.0.0.1", ELogAction::None, false},
        {"", "10.0.0.1", ELogAction::None, false},
    };
    for (const auto& c : cases) {
        const SLogRequest request = ParseLogTokenLine(c.pszLine, c.pszIP);
        EXPECT_EQ(request.eAction, c.eAction) << c.pszLine;
        EXPECT_EQ(request.bMatches, c.bMatches) << c.pszLine << " / " << c.pszIP;
    }
}

// Blanks are dropped inside the value but not inside the token, so RESET and LOG with two blanks
// between them are not found.
TEST(LogTokens, ValueLosesBlanksAndEndsAtLineFeed)
{
    const struct {
        const char* pszToken;
        const char* pszLine;
        bool bFound;
        const char* pszValue;
    } cases[] = {
        {"READ LOG:", "READ LOG: 1 0. 0.0 .1 \n", true, "10.0.0.1"},
        {"LOG:", "  log:a\nb", true, "a"},
        {"LOG:", "READ LOG: ALL", false, ""},
        {"RESET LOG:", "RESET  LOG: ALL", false, ""},
    };
    for (const auto& c : cases) {
        // The old content shows that a found value replaces the string instead of being added to
        // it.
        std::string strValue = "stale";
        EXPECT_EQ(GetLogParam(c.pszToken, c.pszLine, &strValue), c.bFound) << c.pszLine;
        if (c.bFound) {
            EXPECT_EQ(strValue, c.pszValue) << c.pszLine;
        }
    }
}

TEST(LogTokens, LongLineReadUpToItsLimit)
{
    const std::string strLine = "LOG:" + std::string(600, 'a');
    std::string strValue;
    ASSERT_TRUE(GetLogParam("LOG:", strLine.c_str(), &strValue));
    // The limit counts the whole line, so the 4 characters of the token are taken off.
    EXPECT_EQ(strValue.size(), static_cast<std::size_t>(LOG_LINE_MAX - 4));
}

// Dots, slashes, backslashes and control characters become underscores, so no path part survives.
// A hyphen is replaced only in first place, and an empty address still gives a name.
TEST(LogTokens, ReportFileNameStaysInItsFolder)
{
    const struct {
        const char* pszAddress;
        const char* pszName;
    } cases[] = {
        {"192.168.1.10", "192_168_1_10.txt"},
        {"../x/y", "___x_y.txt"},
        {"-rf", "_rf.txt"},
        {"board-1.lab", "board-1_lab.txt"},
        {"a\\b", "a_b.txt"},
        {"a\nb\x7f", "a_b_.txt"},
        {"", "_.txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(ReportFileName(c.pszAddress), c.pszName) << c.pszAddress;
}

}  // namespace
