// A number option's transform for CLI11: the rule of NumberArgs.h applied to the
// text before CLI11 converts it, and the text then rewritten as the plain
// decimal CLI11 converts exactly (CLI11 alone lets "nan" through every range,
// reads "010" as octal and states a double's bound with 309 digits).
#pragma once

#include "NumberArgs.h"

#include <CLI/CLI.hpp>

namespace cli {

// A refused number. CLI11 puts the option's name before the text of a check
// that fails in the usual way; the message here names the option itself.
class CNumberError : public CLI::ParseError {
public:
    explicit CNumberError(const std::string& strWhat)
        : CLI::ParseError("NumberError", strWhat, CLI::ExitCodes::ValidationError)
    {
    }
};

inline CLI::Validator NumberCheck(const SNumberRule& rule)
{
    return CLI::Validator(
        [rule](std::string& str) {
            double f = 0.0;
            std::string strError;
            if (!ReadNumber(str, rule, f, strError)) throw CNumberError(strError);
            str = NumberText(f, rule);
            return std::string();
        },
        "");
}

}  // namespace cli
