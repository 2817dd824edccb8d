// Operator scripts (ravix-demo --script FILE): one step per line, read
// without any window so that a bad file is refused before anything acts.
//
//   click NAME                 type NAME "text"        key NAME Enter|Tab|Escape|c
//   select NAME "entry"        tick NAME on|off        choose "Menu" "Entry"
//   answer yes|no|ok|cancel    color #RRGGBB|cancel    wait NAME "text" SECONDS
//   expect NAME "text"         print NAME              sleep SECONDS
//   screenshot NAME FILE.png   quit
//
// A control NAME is a bare word (an object name, or WINDOW.NAME) or a caption
// in quotes ("Start Scan", unique in its window); texts are in
// double quotes with \" for a quote, \\ for a backslash and \n for a line
// break. A # where a word would begin starts a comment, except the colour of
// a color step. Step words and their keywords are read in any letter case.
#pragma once

#include "app/Dialogs.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace demo {

enum class StepKind { Click, Type, Key, Select, Tick, Choose, Answer, Color, Wait, Expect, Print, Sleep, Screenshot, Quit };

enum class ScriptKey { Character, Enter, Tab, Escape };

struct ScriptStep {
    StepKind Kind = StepKind::Quit;
    int nLine = 0;             // 1-based line of the file
    std::string szSource;      // the step as written, without its comment
    std::string szName;        // the control; the menu of choose
    bool bCaption = false;     // szName is a caption written in quotes
    std::string szText;        // text or entry; the entry of choose; the file of screenshot; the character of key
    ScriptKey Key = ScriptKey::Character;
    bool bOn = false;          // tick
    MsgAnswer Answer = MsgAnswer::Ok;
    std::optional<int32_t> lColor; // color: red + 256 * green + 65536 * blue; none answers cancel
    int32_t lMilliseconds = 0; // wait, sleep
};

// One line: a step, nothing (blank or comment), or why it does not parse.
struct ScriptLine {
    std::optional<ScriptStep> Step;
    std::string szError;
};
ScriptLine ParseScriptLine(std::string_view line, int nLine);

// A whole file; Errors holds "line N: why" for every line that does not parse.
struct Script {
    std::vector<ScriptStep> Steps;
    std::vector<std::string> Errors;
};
Script ParseScript(std::string_view text);

// The longest wait or sleep a step may ask for.
constexpr int32_t MAX_STEP_SECONDS = 86400;

} // namespace demo
