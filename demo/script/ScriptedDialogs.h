// The dialog seam answered from a script: message boxes and the colour
// dialog take the answers queued by `answer` and `color` steps, in order, and
// never open a window. A dialog with no fitting answer is dismissed with its
// safe choice (OK, No, cancelled) and reported, so the step fails.
#pragma once

#include "app/Dialogs.h"

#include <deque>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace demo {

class CScriptedDialogs final : public IDialogs {
public:
    // Every dialog is written to out; onUnanswered gets the reason when one
    // had no fitting answer.
    CScriptedDialogs(std::ostream &out, std::function<void(const std::string &)> onUnanswered);

    void QueueAnswer(MsgAnswer answer);
    // No colour answers the next colour dialog with cancel.
    void QueueColor(std::optional<int32_t> lColor);
    // The queued answers no dialog has asked for yet, as a script writes them.
    std::vector<std::string> Unused() const;

    MsgAnswer MessageBox(QWidget *pParent, const std::string &szText, MsgButtons buttons,
                         MsgIcon icon = MsgIcon::None) override;
    std::optional<int32_t> ChooseColor(QWidget *pParent, int32_t lInitial) override;

private:
    void Print(const std::string &szHead, const std::string &szText);

    std::ostream &m_out;
    std::function<void(const std::string &)> m_onUnanswered;
    std::deque<MsgAnswer> m_answers;
    std::deque<std::optional<int32_t>> m_colors;
};

// #RRGGBB of a colour red + 256 * green + 65536 * blue, or "cancel".
std::string ColorText(std::optional<int32_t> lColor);
// yes, no, ok or cancel.
std::string AnswerText(MsgAnswer answer);

} // namespace demo
