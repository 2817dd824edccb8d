// Texts the main window computes: address normalising, the 12-hour clock
// form, the network lines of the board's self-test text, log-line times.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace demo {

// The text as a 16-bit integer; 0 for anything that does not convert.
int16_t ToInt(std::string_view text);

// Blanks removed, then four dotted parts through ToInt: "10.1.2" gives
// "10.1.2.0", letters give "0.0.0.0"; parts are not limited to 0..255.
std::string NormalizeIP(std::string_view text);

// The address typed into a board-list entry: "3= 10.1.2" is read as
// "10.1.2"; "0.0.0.0" and nothing usable give "".
std::string EnteredIP(std::string_view entry);

// Board-list entry of a slot: its number, "= " and its address.
std::string BoardEntryText(int slot, std::string_view ip);

// "01/29/2008 14:05:33" -> "01/29/2008 2:05:33 PM", "00:10:00" -> "12:10:00 AM".
std::string ConvToAMPM(std::string_view text);

// Hours, minutes and seconds of two digits each, joined by colons.
std::string ClockText(int hour, int minute, int second);

// The network lines of a self-test text (up to its first zero byte, whole
// lines only); a value is absent when its line is.
struct NetSettingsText {
    std::optional<std::string> SubnetMask, GatewayIP, DHCPTimeout;
};
NetSettingsText ParseNetSettings(std::string_view selfTestText);

} // namespace demo
