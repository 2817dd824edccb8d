#include "script/ScriptedDialogs.h"

#include <cstdio>
#include <ostream>

namespace demo {

namespace {

// What closing the box does: the safe choice, as the people's dialogs answer a close.
MsgAnswer DismissAnswer(MsgButtons buttons) { return buttons == MsgButtons::YesNo ? MsgAnswer::No : MsgAnswer::Ok; }

bool Fits(MsgAnswer answer, MsgButtons buttons)
{
    switch (answer) {
    case MsgAnswer::Ok: return buttons == MsgButtons::Ok;
    case MsgAnswer::Yes:
    case MsgAnswer::No: return buttons == MsgButtons::YesNo;
    case MsgAnswer::Cancel: return true; // closes any box
    }
    return false;
}

const char *ButtonsText(MsgButtons buttons) { return buttons == MsgButtons::YesNo ? "Yes and No" : "OK"; }

std::string Quoted(const std::string &szText) { return "\"" + szText + "\""; }

} // namespace

std::string AnswerText(MsgAnswer answer)
{
    switch (answer) {
    case MsgAnswer::Ok: return "ok";
    case MsgAnswer::Yes: return "yes";
    case MsgAnswer::No: return "no";
    case MsgAnswer::Cancel: return "cancel";
    }
    return "";
}

std::string ColorText(std::optional<int32_t> lColor)
{
    if (!lColor)
        return "cancel";
    char sz[8];
    std::snprintf(sz, sizeof sz, "#%02X%02X%02X", static_cast<unsigned>(*lColor & 0xFF),
                  static_cast<unsigned>((*lColor >> 8) & 0xFF), static_cast<unsigned>((*lColor >> 16) & 0xFF));
    return sz;
}

CScriptedDialogs::CScriptedDialogs(std::ostream &out, std::function<void(const std::string &)> onUnanswered)
    : m_out(out), m_onUnanswered(std::move(onUnanswered))
{
}

void CScriptedDialogs::QueueAnswer(MsgAnswer answer) { m_answers.push_back(answer); }

void CScriptedDialogs::QueueColor(std::optional<int32_t> lColor) { m_colors.push_back(lColor); }

std::vector<std::string> CScriptedDialogs::Unused() const
{
    std::vector<std::string> unused;
    for (MsgAnswer answer : m_answers)
        unused.push_back("answer " + AnswerText(answer));
    for (const auto &lColor : m_colors)
        unused.push_back("color " + ColorText(lColor));
    return unused;
}

void CScriptedDialogs::Print(const std::string &szHead, const std::string &szText)
{
    // Further lines of a long text are indented, so each box stays one block.
    std::string szBody;
    for (char c : szText)
        szBody += c == '\n' ? std::string("\n  ") : std::string(1, c);
    m_out << szHead << ": " << szBody << std::endl;
}

MsgAnswer CScriptedDialogs::MessageBox(QWidget *, const std::string &szText, MsgButtons buttons, MsgIcon)
{
    MsgAnswer dismiss = DismissAnswer(buttons);
    if (m_answers.empty()) {
        Print("message box (no answer queued, dismissed with " + AnswerText(dismiss) + ")", szText);
        m_onUnanswered("a message box opened with no answer queued: " + Quoted(szText));
        return dismiss;
    }
    MsgAnswer answer = m_answers.front();
    m_answers.pop_front();
    if (!Fits(answer, buttons)) {
        Print("message box (answer " + AnswerText(answer) + " does not fit its " + ButtonsText(buttons) +
                  "; dismissed with " + AnswerText(dismiss) + ")",
              szText);
        m_onUnanswered("the queued answer " + AnswerText(answer) + " does not fit a message box with " +
                       ButtonsText(buttons) + ": " + Quoted(szText));
        return dismiss;
    }
    if (answer == MsgAnswer::Cancel) {
        Print("message box (answered cancel: closed, " + AnswerText(dismiss) + ")", szText);
        return dismiss;
    }
    Print("message box (answered " + AnswerText(answer) + ")", szText);
    return answer;
}

std::optional<int32_t> CScriptedDialogs::ChooseColor(QWidget *, int32_t lInitial)
{
    if (m_colors.empty()) {
        m_out << "colour dialog (no colour queued, cancelled): offered " << ColorText(lInitial) << std::endl;
        m_onUnanswered("a colour dialog opened with no colour queued");
        return std::nullopt;
    }
    std::optional<int32_t> lColor = m_colors.front();
    m_colors.pop_front();
    m_out << "colour dialog (answered " << ColorText(lColor) << "): offered " << ColorText(lInitial) << std::endl;
    return lColor;
}

} // namespace demo
