// The data-collection method, chosen once at start-up from "Callback.cfg".
#pragma once

#include <string>
#include <string_view>

namespace demo {

// Methods as the program's user documentation numbers them.
enum class DeliveryMethod { Callback = 1, EventThreadCallback = 2, EventThreadTimer = 3, Timer = 4 };

// The label the main window shows for a method.
const char *MethodLabel(DeliveryMethod method);

// Whether the file's text holds the token: some item (split at commas and
// line ends, quotes dropped, blanks trimmed) contains it, in any letter case,
// and no "//" comes before it in that item.
bool CfgTextHasToken(std::string_view fileText, std::string_view token);

// The method for a file's text; no text (the file cannot be read) gives
// "EventThread-Timer".
DeliveryMethod ChooseMethod(const std::string *pFileText);

} // namespace demo
