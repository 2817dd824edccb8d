/*
 * Feeds the script parser single lines through ParseScriptLine and whole texts through
 * ParseScript, and compares the results with tables of cases. A line ends in one of three ways: a
 * step, no step with an error text, or neither for a blank or comment line. ParseScript gathers
 * the steps and the errors of a text in two lists, both tied to line numbers counted from 1. The
 * tests share no state, so a new case can be added to a table without touching the others.
 */
#include "script/ScriptParser.h"

#include <gtest/gtest.h>

namespace demo {
namespace {

TEST(ScriptParser, StepsAndTheirArguments)
{
    // The source column is the line as the runner echoes it: outer blanks and the comment are cut
    // off, while letter case and inner spacing stay. "  CLICK   frmMain.Connect   # the board"
    // becomes "CLICK   frmMain.Connect".
    struct Case {
        const char *line;
        StepKind kind;
        const char *name, *text;
        const char *source;
    };
    // The backslashes are doubled for C++. The script itself says type E "a \"b\" # c", which
    // gives the text a "b" # c: the escaped quotes lose their backslash, and a # inside quotes
    // opens no comment.
    const Case cases[] = {
        {"click Connect", StepKind::Click, "Connect", "", "click Connect"},
        {"  CLICK   frmMain.Connect   # the board", StepKind::Click, "frmMain.Connect", "", "CLICK   frmMain.Connect"},
        {"click Label1(3)", StepKind::Click, "Label1(3)", "", "click Label1(3)"},
        {"type CmbIPAddrEdit \"3= 10.1.2\"", StepKind::Type, "CmbIPAddrEdit", "3= 10.1.2", "type CmbIPAddrEdit \"3= 10.1.2\""},
        {"type EditDigout \"\"", StepKind::Type, "EditDigout", "", "type EditDigout \"\""},
        {"type E \"a \\\"b\\\" # c\"", StepKind::Type, "E", "a \"b\" # c", "type E \"a \\\"b\\\" # c\""},
        {"type E \"back\\\\slash\\nnext\"", StepKind::Type, "E", "back\\slash\nnext", "type E \"back\\\\slash\\nnext\""},
        {"type E \"é\"", StepKind::Type, "E", "é", "type E \"é\""},
        {"select ComboRate \"100\"", StepKind::Select, "ComboRate", "100", "select ComboRate \"100\""},
        {"expect Connect \"&Disconnect\"#no blank needed before a comment", StepKind::Expect, "Connect", "&Disconnect",
         "expect Connect \"&Disconnect\""},
        {"print EvtLogWnd", StepKind::Print, "EvtLogWnd", "", "print EvtLogWnd"},
        {"screenshot frmMain shot.PNG", StepKind::Screenshot, "frmMain", "shot.PNG", "screenshot frmMain shot.PNG"},
        {"screenshot frmMain \"/tmp/my shots/a.png\"", StepKind::Screenshot, "frmMain", "/tmp/my shots/a.png",
         "screenshot frmMain \"/tmp/my shots/a.png\""},
        {"choose \"Thread Priority\" \"Above Normal\"", StepKind::Choose, "Thread Priority", "Above Normal",
         "choose \"Thread Priority\" \"Above Normal\""},
        {"quit", StepKind::Quit, "", "", "quit"},
    };
    for (const Case &c : cases) {
        // 7 is an arbitrary line number; the parser has to pass it through to nLine.
        ScriptLine parsed = ParseScriptLine(c.line, 7);
        // The checks below dereference Step, so a line that gave none has to end the test here.
        ASSERT_TRUE(parsed.Step) << c.line << ": " << parsed.szError;
        EXPECT_EQ(parsed.Step->Kind, c.kind) << c.line;
        EXPECT_EQ(parsed.Step->szName, c.name) << c.line;
        EXPECT_EQ(parsed.Step->szText, c.text) << c.line;
        EXPECT_EQ(parsed.Step->szSource, c.source) << c.line;
        EXPECT_EQ(parsed.Step->nLine, 7) << c.line;
    }

    // A control in quotes is named by its caption; a bare word by its object name.
    ScriptLine byCaption = ParseScriptLine("type \"Rate:\" \"100\"", 1);
    ASSERT_TRUE(byCaption.Step) << byCaption.szError;
    EXPECT_TRUE(byCaption.Step->bCaption);
    EXPECT_EQ(byCaption.Step->szName, "Rate:");
    EXPECT_EQ(byCaption.Step->szText, "100");
    EXPECT_FALSE(ParseScriptLine("click Connect", 1).Step->bCaption);

    // A # inside a word is no comment.
    ScriptLine inWord = ParseScriptLine("print Scan#1 # comment", 1);
    // A comment starts at a # that begins a word, so the first # stays in the name and the second
    // one ends the step.
    ASSERT_TRUE(inWord.Step) << inWord.szError;
    EXPECT_EQ(inWord.Step->szName, "Scan#1");
}

TEST(ScriptParser, KeysSwitchesAnswersColoursAndSeconds)
{
    struct KeyCase { const char *line; ScriptKey key; const char *text; };
    // Key names match in either letter case. Quotes allow the characters a bare word cannot hold,
    // such as a blank or a leading #. The ü takes two bytes in UTF-8 and still has to count as one
    // character.
    const KeyCase keys[] = {
        {"key E Enter", ScriptKey::Enter, ""}, {"key E tab", ScriptKey::Tab, ""},
        {"key E ESCAPE", ScriptKey::Escape, ""}, {"key E x", ScriptKey::Character, "x"},
        {"key E \"#\"", ScriptKey::Character, "#"}, {"key E \" \"", ScriptKey::Character, " "},
        {"key E ü", ScriptKey::Character, "ü"}, {"key E \"\\\"\"", ScriptKey::Character, "\""},
        // One letter is that character, not the first of a key name.
        {"key E E", ScriptKey::Character, "E"},
    };
    for (const KeyCase &c : keys) {
        ScriptLine parsed = ParseScriptLine(c.line, 1);
        ASSERT_TRUE(parsed.Step) << c.line << ": " << parsed.szError;
        EXPECT_EQ(parsed.Step->Key, c.key) << c.line;
        EXPECT_EQ(parsed.Step->szText, c.text) << c.line;
    }

    EXPECT_TRUE(ParseScriptLine("tick ChkExtScan on", 1).Step->bOn);
    EXPECT_FALSE(ParseScriptLine("tick ChkExtScan OFF", 1).Step->bOn);

    struct AnswerCase { const char *line; MsgAnswer answer; };
    const AnswerCase answers[] = {{"answer yes", MsgAnswer::Yes}, {"answer No", MsgAnswer::No},
                                  {"answer ok", MsgAnswer::Ok}, {"answer cancel", MsgAnswer::Cancel}};
    for (const AnswerCase &c : answers)
        EXPECT_EQ(ParseScriptLine(c.line, 1).Step->Answer, c.answer) << c.line;

    // Red in the low byte, blue in the high one, as the program stores colours.
    EXPECT_EQ(ParseScriptLine("color #FF8000", 1).Step->lColor, 0xFF + 256 * 0x80);
    // Blue is the high byte, so #0000ff is 65536 * 255 = 16711680, whereas #FF8000 above is 255 +
    // 256 * 128 = 33023. The first # belongs to the colour and the second opens the comment.
    EXPECT_EQ(ParseScriptLine("color #0000ff # blue", 1).Step->lColor, 65536 * 0xFF);
    EXPECT_EQ(ParseScriptLine("color #0000ff # blue", 1).Step->szSource, "color #0000ff");
    ScriptLine cancel = ParseScriptLine("color cancel", 1);
    ASSERT_TRUE(cancel.Step);
    // Cancel is a valid step that carries no colour, not a parse error.
    EXPECT_FALSE(cancel.Step->lColor);

    struct SecondsCase { const char *line; int32_t ms; };
    // Seconds become whole milliseconds, rounded: 1.0005 s is 1000.5 ms and gives 1001. The
    // longest time accepted, 86400 s, gives 86400000 ms, which still fits an int32_t.
    const SecondsCase seconds[] = {{"sleep 0", 0}, {"sleep 2", 2000}, {"sleep 0.25", 250}, {"sleep .5", 500},
                                   {"wait L \"x\" 1.0005", 1001}, {"sleep 86400", 86400000}};
    for (const SecondsCase &c : seconds) {
        ScriptLine parsed = ParseScriptLine(c.line, 1);
        ASSERT_TRUE(parsed.Step) << c.line << ": " << parsed.szError;
        EXPECT_EQ(parsed.Step->lMilliseconds, c.ms) << c.line;
    }
}

TEST(ScriptParser, LinesThatDoNotParseSayWhy)
{
    // The second text is a part of the expected message and may stand anywhere in it, so a case
    // need not repeat the whole wording.
    struct Case { const char *line, *why; };
    // Several cases guard against a lenient reading: C's strtod would accept 1e3 and nan as
    // numbers, and .png alone has the right ending but no file name before it. A quoted "on" or
    // "2" is refused too, since those arguments must be bare words.
    const Case cases[] = {
        {"clik Connect", "unknown step clik (steps: click, type, key"},
        {"\"click\" Connect", "a step begins with its word"},
        {"click", "missing the control name (write: click NAME)"},
        {"click \"\"", "an empty caption names no control (write: click NAME)"},
        {"click A B", "unexpected B after the step (write: click NAME)"},
        {"click .A", ".A is not a control name"},
        {"click frmMain.", "frmMain. is not a control name"},
        {"type E hello", "the text must be in double quotes: \"hello\" (write: type NAME \"text\")"},
        {"type E", "missing the text"},
        {"type E \"open", "the text \"open has no closing quote"},
        {"type E \"end\\", "has no closing quote"},
        {"type E \"a\"b", "a blank must follow the closing quote of \"a\""},
        {"type E \"a\\tb\"", "unknown escape \\t in a text"},
        {"type E a\"b\"", "a quote inside the word a\"b\""},
        {"type E \"a\" \"b\"", "unexpected \"b\" after the step"},
        {"select C", "missing the entry"},
        {"select C 100", "the entry must be in double quotes"},
        {"choose File \"Exit\"", "the menu must be in double quotes"},
        {"choose \"File\"", "missing the entry (write: choose \"Menu\" \"Entry\")"},
        {"key E Return", "unknown key Return (Enter, Tab, Escape or one character)"},
        {"key E \"ab\"", "unknown key ab"},
        {"key E", "missing the key"},
        {"tick C yes", "tick takes on or off, not yes"},
        {"tick C \"on\"", "tick takes on or off, not on"},
        {"answer maybe", "answer takes yes, no, ok or cancel, not maybe"},
        {"answer", "missing the answer"},
        {"color #FF80", "a colour is #RRGGBB (six hexadecimal digits) or cancel, not #FF80"},
        {"color #GG0000", "not #GG0000"},
        {"color FF0000", "not FF0000"},
        {"color", "missing the colour"},
        {"wait L \"x\"", "missing the seconds (write: wait NAME \"text\" SECONDS)"},
        {"wait L \"x\" -1", "-1 is not a number of seconds (0 to 86400)"},
        {"sleep 1e3", "1e3 is not a number of seconds"},
        {"sleep 5s", "5s is not a number of seconds"},
        {"sleep 86401", "86401 is not a number of seconds"},
        {"sleep nan", "nan is not a number of seconds"},
        {"sleep \"2\"", "2 is not a number of seconds"},
        {"screenshot frmMain shot.jpg", "the screenshot file must end in .png: shot.jpg"},
        {"screenshot frmMain .png", "the screenshot file must end in .png"},
        {"quit now", "unexpected now after the step (write: quit)"},
    };
    for (const Case &c : cases) {
        ScriptLine parsed = ParseScriptLine(c.line, 1);
        // A line with an error must give no step, so a caller cannot run half of it.
        EXPECT_FALSE(parsed.Step) << c.line;
        EXPECT_NE(parsed.szError.find(c.why), std::string::npos) << c.line << "\n  said: " << parsed.szError;
    }
}

TEST(ScriptParser, BlankAndCommentLinesAreNoSteps)
{
    // A lone carriage return is what an empty line of a CR LF file leaves when the text is split
    // at line feeds.
    for (const char *line : {"", "   ", "\t", "# a note", "   # click Connect", "\r"}) {
        ScriptLine parsed = ParseScriptLine(line, 1);
        EXPECT_FALSE(parsed.Step) << line;
        // The empty error text is what tells a skipped line from a line that failed to parse, as
        // neither has a step.
        EXPECT_EQ(parsed.szError, "") << line;
    }
}

TEST(ScriptParser, FileKeepsLineNumbersAndReportsEveryBadLine)
{
    // A byte-order mark, CR LF line ends, comments and a last line without a line feed.
    Script script = ParseScript("\xEF\xBB\xBF# connect slot 0\r\nclick Connect\r\n\r\nwait EvtLogWnd \">> OK\" 10\r\nprint EvtLogWnd");
    // If the byte-order mark were kept, the first line would no longer begin with # and would be
    // reported as an unknown step.
    EXPECT_TRUE(script.Errors.empty());
    ASSERT_EQ(script.Steps.size(), 3u);
    EXPECT_EQ(script.Steps[0].nLine, 2);
    EXPECT_EQ(script.Steps[0].szSource, "click Connect");
    EXPECT_EQ(script.Steps[1].nLine, 4);
    EXPECT_EQ(script.Steps[1].szText, ">> OK");
    EXPECT_EQ(script.Steps[2].nLine, 5);
    EXPECT_EQ(script.Steps[2].szSource, "print EvtLogWnd");

    Script bad = ParseScript("click Connect\nclik Connect\nprint X\ntype E x\n");
    ASSERT_EQ(bad.Errors.size(), 2u);
    // rfind with position 0 checks the start of the message, which has to be the line number.
    EXPECT_EQ(bad.Errors[0].rfind("line 2: unknown step clik", 0), 0u) << bad.Errors[0];
    EXPECT_EQ(bad.Errors[1].rfind("line 4: the text must be in double quotes", 0), 0u) << bad.Errors[1];

    EXPECT_TRUE(ParseScript("").Steps.empty());
    EXPECT_TRUE(ParseScript("").Errors.empty());
}

} // namespace
} // namespace demo
