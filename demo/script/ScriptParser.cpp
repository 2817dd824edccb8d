/*
 * Turns the text of an operator script into a list of steps and an error for each line that does
 * not parse. ParseScript cuts the text into lines and hands them to ParseScriptLine, which has
 * Tokenize split a line into bare words and quoted texts, finds the row of the StepForms table for
 * the first word and lets TakeArg check and store one argument after another. The helpers report a
 * misfit by a non-empty reason or an empty optional. No state passes from line to line except the
 * line number, so a bad line does not disturb the ones after it.
 */
#include "script/ScriptParser.h"

#include <array>
#include <charconv>
#include <cmath>

namespace demo {

namespace {

// The quotes are cut off the text, so bQuoted has to remember them: for a color step the word
// cancel is an answer, while the same word in quotes is refused.
struct Token {
    std::string szText;
    bool bQuoted = false;
};

// The carriage return counts as a blank, so Windows line ends need no care elsewhere: ParseScript
// cuts at the line feed and leaves the \r at the end of the line.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Changes ASCII letters only and does not depend on the locale, so the bytes of other UTF-8
// characters pass through unchanged.
std::string Lower(std::string_view text)
{
    std::string szLower(text);
    for (char &c : szLower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return szLower;
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Characters, not bytes: a key may be one non-ASCII character.
size_t CodePoints(std::string_view text)
{
    size_t nCount = 0;
    for (char c : text) {
        // UTF-8 continuation bytes have the form 10xxxxxx, so counting the other bytes counts
        // characters. For C3 A9, which is one letter, C3 & C0 is C0 and counts, A9 & C0 is 80 and
        // does not, and the result is 1.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++nCount;
    }
    return nCount;
}

// Cuts a line into bare words and quoted texts, up to its comment. nEnd is
// where the step's own text ends (the comment's start or the line's end).
std::string Tokenize(std::string_view line, std::vector<Token> &tokens, size_t &nEnd)
{
    size_t i = 0;
    // Stays at the line's end unless a comment is met. A # inside a word or a quoted text is
    // consumed with its token and does not get to the comment check.
    nEnd = line.size();
    while (true) {
        while (i < line.size() && IsBlank(line[i]))
            ++i;
        if (i >= line.size())
            return {};
        // The colour of a color step is written #RRGGBB, so there the # is no comment.
        bool bColorArgument = tokens.size() == 1 && !tokens[0].bQuoted && Lower(tokens[0].szText) == "color";
        // Only the place right after the word color is exempt: in "color #102030 # dark" the first
        // # begins the colour, and the second, with two tokens already read, begins a comment.
        if (line[i] == '#' && !bColorArgument) {
            nEnd = i;
            return {};
        }
        Token token;
        if (line[i] == '"') {
            token.bQuoted = true;
            ++i;
            bool bClosed = false;
            while (i < line.size()) {
                char c = line[i++];
                if (c == '"') {
                    bClosed = true;
                    break;
                }
                if (c != '\\') {
                    token.szText += c;
                    continue;
                }
                // A backslash as the last character of the line escapes nothing. Leaving the loop
                // with bClosed still false gives the message about the missing quote.
                if (i >= line.size())
                    break;
                char escaped = line[i++];
                if (escaped == '"' || escaped == '\\')
                    token.szText += escaped;
                else if (escaped == 'n')
                    token.szText += '\n';
                else
                    return std::string("unknown escape \\") + escaped + " in a text (write \\\" for a quote, \\\\ for a backslash, \\n for a line break)";
            }
            if (!bClosed)
                return "the text \"" + token.szText + " has no closing quote";
            // A # may touch the closing quote, and the next round takes it as a comment. Other
            // characters are refused, so "a"b does not silently become two arguments.
            if (i < line.size() && !IsBlank(line[i]) && line[i] != '#')
                return "a blank must follow the closing quote of \"" + token.szText + "\"";
        } else {
            size_t nStart = i;
            while (i < line.size() && !IsBlank(line[i]))
                ++i;
            token.szText = std::string(line.substr(nStart, i - nStart));
            // Catches a forgotten blank, as in Name"text", which would otherwise pass as one long
            // word.
            if (token.szText.find('"') != std::string::npos)
                return "a quote inside the word " + token.szText + " (a text begins with a quote after a blank)";
        }
        tokens.push_back(std::move(token));
    }
}

enum class Arg { Name, Text, Key, OnOff, Answer, Color, Seconds, File };

// One row for each step word. Args gives the order in which the arguments must come, and its
// length is the exact number ParseScriptLine accepts.
struct StepForm {
    const char *szWord;
    StepKind Kind;
    std::vector<Arg> Args;
    const char *szUsage;
};

const std::array<StepForm, 14> &StepForms()
{
    // Built on the first call and kept until the program ends, so the pointer ParseScriptLine
    // takes to a row stays valid. Keep the size equal to the number of rows: one row too few would
    // leave an entry with a null szWord, which the string comparison cannot take.
    static const std::array<StepForm, 14> FORMS = {{
        {"click", StepKind::Click, {Arg::Name}, "click NAME"},
        {"type", StepKind::Type, {Arg::Name, Arg::Text}, "type NAME \"text\""},
        {"key", StepKind::Key, {Arg::Name, Arg::Key}, "key NAME Enter|Tab|Escape|character"},
        {"select", StepKind::Select, {Arg::Name, Arg::Text}, "select NAME \"entry\""},
        {"tick", StepKind::Tick, {Arg::Name, Arg::OnOff}, "tick NAME on|off"},
        {"choose", StepKind::Choose, {Arg::Text, Arg::Text}, "choose \"Menu\" \"Entry\""},
        {"answer", StepKind::Answer, {Arg::Answer}, "answer yes|no|ok|cancel"},
        {"color", StepKind::Color, {Arg::Color}, "color #RRGGBB|cancel"},
        {"wait", StepKind::Wait, {Arg::Name, Arg::Text, Arg::Seconds}, "wait NAME \"text\" SECONDS"},
        {"expect", StepKind::Expect, {Arg::Name, Arg::Text}, "expect NAME \"text\""},
        {"print", StepKind::Print, {Arg::Name}, "print NAME"},
        {"sleep", StepKind::Sleep, {Arg::Seconds}, "sleep SECONDS"},
        {"screenshot", StepKind::Screenshot, {Arg::Name, Arg::File}, "screenshot NAME FILE.png"},
        {"quit", StepKind::Quit, {}, "quit"},
    }};
    return FORMS;
}

const char *ArgWhat(Arg arg, StepKind kind, size_t nTextIndex)
{
    switch (arg) {
    case Arg::Name: return "the control name";
    case Arg::Text:
        // nTextIndex counts the texts already taken. It matters only for choose, the one step with
        // two of them.
        if (kind == StepKind::Choose)
            return nTextIndex == 0 ? "the menu" : "the entry";
        return kind == StepKind::Select ? "the entry" : "the text";
    case Arg::Key: return "the key";
    case Arg::OnOff: return "on or off";
    case Arg::Answer: return "the answer";
    case Arg::Color: return "the colour";
    case Arg::Seconds: return "the seconds";
    case Arg::File: return "the file name";
    }
    return "";
}

std::optional<int> HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return std::nullopt;
}

std::optional<int32_t> ParseColor(std::string_view text)
{
    // Exactly # and six digits, so a short form like #FFF is refused, and the loop below can read
    // text[1] to text[6] without further checks.
    if (text.size() != 7 || text[0] != '#')
        return std::nullopt;
    std::array<int, 6> digits{};
    for (size_t i = 0; i < 6; ++i) {
        auto digit = HexDigit(text[i + 1]);
        if (!digit)
            return std::nullopt;
        digits[i] = *digit;
    }
    int32_t lRed = digits[0] * 16 + digits[1];
    int32_t lGreen = digits[2] * 16 + digits[3];
    int32_t lBlue = digits[4] * 16 + digits[5];
    // Red ends up in the lowest byte: #102030 gives 16 + 256 * 32 + 65536 * 48 = 3153936. The
    // largest value, for #FFFFFF, is 16777215 and fits an int32_t.
    return lRed + 256 * lGreen + 65536 * lBlue;
}

std::optional<int32_t> ParseMilliseconds(std::string_view text)
{
    double fSeconds = 0;
    // The fixed format takes no exponent, so "1e3" stops at the e just as "5s" stops at the s, and
    // the comparison of pEnd with the end refuses both. from_chars ignores the locale, so the
    // decimal separator is a point everywhere.
    auto [pEnd, ec] = std::from_chars(text.data(), text.data() + text.size(), fSeconds, std::chars_format::fixed);
    // from_chars also reads "inf" and "nan". A nan compares false with everything and would slip
    // through both range checks, hence isfinite.
    if (ec != std::errc() || pEnd != text.data() + text.size() || !std::isfinite(fSeconds) || fSeconds < 0 ||
        fSeconds > MAX_STEP_SECONDS)
        return std::nullopt;
    // 1.5 becomes 1500. The upper limit gives 86400 * 1000 = 86400000, which fits an int32_t.
    return static_cast<int32_t>(std::llround(fSeconds * 1000.0));
}

bool EndsWithPng(std::string_view text)
{
    // More than four characters are asked for, so ".png" alone, without a name before it, is
    // refused.
    return text.size() > 4 && Lower(text.substr(text.size() - 4)) == ".png";
}

// Fills one argument of the step from its token; the reason when it does not fit.
std::string TakeArg(Arg arg, const Token &token, ScriptStep &step, size_t &nTextIndex)
{
    const std::string &sz = token.szText;
    std::string szLower = Lower(sz);
    switch (arg) {
    case Arg::Name: {
        // Quotes are what tell a caption from an object name. bCaption carries that to
        // FindControl, which chooses its way of searching by it.
        if (token.bQuoted) {
            if (sz.empty())
                return "an empty caption names no control";
            step.szName = sz;
            step.bCaption = true;
            return {};
        }
        // A dot at the start or the end would leave one side of WINDOW.NAME empty. Only the form
        // is checked here; whether the control exists shows when the step runs.
        size_t nDot = sz.find('.');
        if (nDot == 0 || (nDot != std::string::npos && nDot + 1 == sz.size()))
            return sz + " is not a control name (write NAME or WINDOW.NAME)";
        step.szName = sz;
        return {};
    }
    case Arg::Text:
        if (!token.bQuoted)
            return std::string(ArgWhat(arg, step.Kind, nTextIndex)) + " must be in double quotes: \"" + sz + "\"";
        // choose names no control, so szName is free to hold its menu. The index then rises, and
        // the second text lands in szText as the entry.
        if (step.Kind == StepKind::Choose && nTextIndex == 0)
            step.szName = sz;
        else
            step.szText = sz;
        ++nTextIndex;
        return {};
    case Arg::Key:
        // Key names count only as bare words; "Tab" in quotes has three characters and fails
        // below. The quoted form is there for single characters such as a blank or a #, which a
        // bare word cannot give.
        if (!token.bQuoted && (szLower == "enter" || szLower == "tab" || szLower == "escape")) {
            step.Key = szLower == "enter" ? ScriptKey::Enter : szLower == "tab" ? ScriptKey::Tab : ScriptKey::Escape;
            return {};
        }
        if (CodePoints(sz) != 1)
            return "unknown key " + sz + " (Enter, Tab, Escape or one character)";
        step.Key = ScriptKey::Character;
        step.szText = sz;
        return {};
    case Arg::OnOff:
        if (token.bQuoted || (szLower != "on" && szLower != "off"))
            return "tick takes on or off, not " + sz;
        step.bOn = szLower == "on";
        return {};
    case Arg::Answer:
        if (token.bQuoted)
            return "answer takes yes, no, ok or cancel, not \"" + sz + "\"";
        if (szLower == "yes")
            step.Answer = MsgAnswer::Yes;
        else if (szLower == "no")
            step.Answer = MsgAnswer::No;
        else if (szLower == "ok")
            step.Answer = MsgAnswer::Ok;
        else if (szLower == "cancel")
            step.Answer = MsgAnswer::Cancel;
        else
            return "answer takes yes, no, ok or cancel, not " + sz;
        return {};
    case Arg::Color:
        // Cancel is stored as an empty lColor, the same value ParseColor gives for a misfit, so it
        // has to return before the check below.
        if (!token.bQuoted && szLower == "cancel") {
            step.lColor = std::nullopt;
            return {};
        }
        step.lColor = token.bQuoted ? std::nullopt : ParseColor(sz);
        if (!step.lColor)
            return "a colour is #RRGGBB (six hexadecimal digits) or cancel, not " + sz;
        return {};
    case Arg::Seconds: {
        auto lMs = token.bQuoted ? std::nullopt : ParseMilliseconds(sz);
        if (!lMs)
            return sz + " is not a number of seconds (0 to " + std::to_string(MAX_STEP_SECONDS) + ")";
        step.lMilliseconds = *lMs;
        return {};
    }
    case Arg::File:
        // bQuoted is not looked at, so a file name with blanks can be written in quotes.
        if (!EndsWithPng(sz))
            return "the screenshot file must end in .png: " + sz;
        step.szText = sz;
        return {};
    }
    return {};
}

std::string StepWords()
{
    std::string szWords;
    for (const StepForm &form : StepForms())
        szWords += (szWords.empty() ? "" : ", ") + std::string(form.szWord);
    return szWords;
}

} // namespace

ScriptLine ParseScriptLine(std::string_view line, int nLine)
{
    ScriptLine result;
    std::vector<Token> tokens;
    size_t nEnd = 0;
    result.szError = Tokenize(line, tokens, nEnd);
    // A blank or comment line leaves here too, with neither a step nor an error, and ParseScript
    // passes over it.
    if (!result.szError.empty() || tokens.empty())
        return result;

    if (tokens[0].bQuoted) {
        result.szError = "a step begins with its word (" + StepWords() + "), not a text";
        return result;
    }
    std::string szWord = Lower(tokens[0].szText);
    const StepForm *pForm = nullptr;
    for (const StepForm &form : StepForms()) {
        if (szWord == form.szWord)
            pForm = &form;
    }
    if (!pForm) {
        result.szError = "unknown step " + tokens[0].szText + " (steps: " + StepWords() + ")";
        return result;
    }

    ScriptStep step;
    step.Kind = pForm->Kind;
    step.nLine = nLine;
    // nEnd comes from Tokenize, which knows a # in a text or a colour from one that starts a
    // comment; a plain search for # here would cut such steps short.
    step.szSource = std::string(Trim(line.substr(0, nEnd)));
    std::string szUsage = std::string(" (write: ") + pForm->szUsage + ")";
    size_t nTextIndex = 0;
    for (size_t i = 0; i < pForm->Args.size(); ++i) {
        // Token 0 is the step word, so argument i is token i + 1. For "tick Box" the second
        // argument has i = 1, and 2 >= 2 reports that "on or off" is missing.
        if (i + 1 >= tokens.size()) {
            result.szError = std::string("missing ") + ArgWhat(pForm->Args[i], step.Kind, nTextIndex) + szUsage;
            return result;
        }
        std::string szWhy = TakeArg(pForm->Args[i], tokens[i + 1], step, nTextIndex);
        if (!szWhy.empty()) {
            result.szError = szWhy + szUsage;
            return result;
        }
    }
    // The extra one is the step word: "quit now" has two tokens for no arguments, so "now" is
    // reported.
    if (tokens.size() > pForm->Args.size() + 1) {
        const Token &extra = tokens[pForm->Args.size() + 1];
        result.szError = "unexpected " + (extra.bQuoted ? "\"" + extra.szText + "\"" : extra.szText) +
                         " after the step" + szUsage;
        return result;
    }
    // Set only after all checks have passed, so a result never holds a step and an error together.
    result.Step = std::move(step);
    return result;
}

Script ParseScript(std::string_view text)
{
    Script script;
    // These three bytes are the UTF-8 byte order mark that some editors write. Left in, they would
    // become part of the first word and make it an unknown step. On a shorter text substr returns
    // what there is.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    int nLine = 0;
    while (!text.empty()) {
        size_t nBreak = text.find('\n');
        std::string_view line = text.substr(0, nBreak);
        // A last line without a line break gives npos. substr reads that as "to the end", but
        // remove_prefix needs the true length. A break at the very end of the text adds no further
        // line.
        text.remove_prefix(nBreak == std::string_view::npos ? text.size() : nBreak + 1);
        // Blank and comment lines are counted too, so the numbers in messages match those of an
        // editor.
        ++nLine;
        ScriptLine parsed = ParseScriptLine(line, nLine);
        if (!parsed.szError.empty())
            script.Errors.push_back("line " + std::to_string(nLine) + ": " + parsed.szError);
        else if (parsed.Step)
            script.Steps.push_back(std::move(*parsed.Step));
    }
    return script;
}

} // namespace demo
