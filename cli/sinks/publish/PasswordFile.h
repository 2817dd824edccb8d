// The broker password's file (--mqtt-password-file): what its mode tells
// about who else may read it. Pure.
#pragma once

#include <string>
#include <sys/types.h>

namespace cli {

// Empty when only its owner may read or change the file (mode 0600, 0400,
// 0700, ...); else a warning naming the file and its mode.
std::string PasswordModeWarning(const std::string& strPath, mode_t mode);

}  // namespace cli
