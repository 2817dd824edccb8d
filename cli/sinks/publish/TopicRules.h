// What a broker takes as the name of a topic it is sent to: UTF-8 without
// NUL, control or non-characters, no wildcard, no empty level, at most
// 65 535 bytes, not the broker's own '$' topics. Checked before any board
// starts, so that a topic the broker would refuse never turns into a run
// that publishes nothing. Pure functions.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace cli {

constexpr std::size_t MAX_TOPIC_BYTES = 65535;
// The longest level the tool puts after a board's name: "status".
constexpr std::size_t LONGEST_TOPIC_TAIL = 7;   // "/status"

// "plant/hall2/192.168.1.10" for the board "192.168.1.10" under
// "plant/hall2"; '+', '#' and '/' of a board's name become '_'.
std::string BoardTopicBase(const std::string& strPrefix, const std::string& strBoard);

// Empty when the text may stand in a topic name; else the rule it breaks,
// with the place ("holds the control character 0x01 at byte 5").
std::string TopicTextError(const std::string& str);

// The prefix (levels joined by '/') and the whole topics of every board
// under it (vBases as BoardTopicBase gives them): false with the message
// that names the rule.
bool CheckTopics(const std::string& strPrefix, const std::vector<std::string>& vBases, std::string& strError);

// The text as a message may show it: bytes that are no printable ASCII as
// \xNN, and cut to nMax bytes with "..." (a 70 000-byte prefix is not echoed).
std::string ShownText(const std::string& str, std::size_t nMax = 80);

}  // namespace cli
