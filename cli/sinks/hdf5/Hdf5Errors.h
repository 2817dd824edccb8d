// What the HDF5 library says when a call failed.
#pragma once

#include <string>

namespace cli {

// The system's reason in the library's error stack ("No space left on
// device"), or its innermost description; the stack is cleared.
std::string ErrorStackText();

}  // namespace cli
