// The program's own names of the driver's result codes, for its event log.
#pragma once

#include <string>

namespace demo {

// "COMMAND_OK" for 0, "17" for 17, "" for 19..22 and unknown codes.
std::string ErrorCodeName(int code);

} // namespace demo
