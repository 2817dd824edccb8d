/*
 * Runs the steps of a script one after another on the Qt event loop and writes the steps, their
 * outcomes and a summary to a stream. RunNext is fired by a single-shot timer and starts one step;
 * an action may open a modal window, whose nested event loop then runs further steps before the
 * action returns. m_acting is the stack of such open actions, and m_states records what has failed
 * and what is printed. Start installs scripted dialogs to answer the program's questions, and they
 * stay until the previous ones are put back. LoadScript refuses a bad file before a runner exists.
 */
#include "script/ScriptRunner.h"

#include "app/DriverEvents.h"
#include "script/ScriptActions.h"
#include "script/ScriptControls.h"
#include "script/ScriptedDialogs.h"

#include <QApplication>
#include <QImageWriter>
#include <QListWidget>
#include <QPixmap>
#include <QWidget>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

namespace demo {

namespace {

// Retry pace while the driver waits inside a call, or while a step's action
// has not returned and no modal window of its own is open.
constexpr int DEFER_MS = 20;

} // namespace

// The steps parameter has been moved from when m_states is made, so its size comes from m_steps;
// both are indexed by the same step number. An empty driverBusy falls back to InDriverWait.
CScriptRunner::CScriptRunner(std::vector<ScriptStep> steps, QWidget *pMainWindow, std::ostream &out,
                             std::function<void(int)> exitProgram, std::function<bool()> driverBusy, QObject *pParent)
    : QObject(pParent), m_steps(std::move(steps)), m_states(m_steps.size()), m_pMainWindow(pMainWindow), m_out(out),
      m_exitProgram(std::move(exitProgram)), m_driverBusy(driverBusy ? std::move(driverBusy) : std::function<bool()>(InDriverWait)),
      m_pDialogs(std::make_unique<CScriptedDialogs>(out, [this](const std::string &szReason) { OnUnanswered(szReason); }))
{
    // A single-shot timer fires once per start, so a nested event loop gets no further step unless
    // one was scheduled on purpose.
    m_stepTimer.setSingleShot(true);
    m_waitTimer.setSingleShot(true);
    m_sleepTimer.setSingleShot(true);
    // A coarse timer may end a sleep up to 5 % early.
    m_sleepTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_stepTimer, &QTimer::timeout, this, &CScriptRunner::RunNext);
    connect(&m_waitTimer, &QTimer::timeout, this, &CScriptRunner::PollWait);
    connect(&m_sleepTimer, &QTimer::timeout, this, &CScriptRunner::EndSleep);
}

CScriptRunner::~CScriptRunner()
{
    // The installed dialogs are shared by the whole program and would be left pointing at an
    // object that dies with this runner. If others are installed by now, or Start was never
    // called, there is nothing to put back.
    if (&Dialogs() == m_pDialogs.get())
        SetDialogs(m_pPreviousDialogs);
}

void CScriptRunner::Start()
{
    // The previous dialogs have to be read before SetDialogs replaces them. The first step runs
    // from the event loop, after this call has returned.
    m_pPreviousDialogs = &Dialogs();
    SetDialogs(m_pDialogs.get());
    ScheduleNext(0);
}

// endl flushes, so the line is out before a step that may block or end the program.
void CScriptRunner::Say(const std::string &szLine) { m_out << szLine << std::endl; }

// Starting a timer that already runs restarts it, so there is at most one pending step however
// often this is called.
void CScriptRunner::ScheduleNext(int nDelayMs) { m_stepTimer.start(nDelayMs); }

void CScriptRunner::RunNext()
{
    if (m_bFinished)
        return;
    // Nothing is used up by waiting: m_nNext moves only when a step is started, so the retry meets
    // the same step.
    if (m_driverBusy()) {
        ScheduleNext(DEFER_MS);
        return;
    }
    if (!m_acting.empty()) {
        // Inside a step's action: go on only inside a modal window it opened;
        // otherwise its handler has not returned yet and goes first.
        QWidget *pModal = QApplication::activeModalWidget();
        // pModalBefore separates a window the action opened from one that was there already. For a
        // click in dialog A that opens B, it is A: while A is still the active one the runner
        // waits, and once B is active it goes on.
        if (!pModal || pModal == m_acting.back().pModalBefore) {
            ScheduleNext(DEFER_MS);
            return;
        }
        // The action is held inside its modal window, so its outcome is written now, ahead of the
        // lines of the steps that run within it.
        PrintOutcome(m_acting.back().nStep);
    }
    if (m_nNext >= m_steps.size()) {
        End(false);
        return;
    }
    // m_nNext is raised before the step begins, because RunNext can be entered again while the
    // step's action is still running and must then take the following step.
    RunStep(m_nNext++);
}

void CScriptRunner::RunStep(size_t nStep)
{
    const ScriptStep &step = m_steps[nStep];
    Say(step.szSource);
    std::string szFailure;
    // The kinds that return here see to their own outcome and to the next step. Those that break
    // are done when their call returns and share the lines after the switch.
    switch (step.Kind) {
    case StepKind::Click:
    case StepKind::Type:
    case StepKind::Key:
    case StepKind::Select:
    case StepKind::Tick:
    case StepKind::Choose: Act(nStep); return;
    case StepKind::Wait: StartWait(nStep); return;
    case StepKind::Sleep: StartSleep(nStep); return;
    case StepKind::Quit: Quit(nStep); return;
    case StepKind::Answer: m_pDialogs->QueueAnswer(step.Answer); break;
    case StepKind::Color: m_pDialogs->QueueColor(step.lColor); break;
    case StepKind::Expect: szFailure = DoExpect(step); break;
    case StepKind::Print: szFailure = DoPrint(step); break;
    case StepKind::Screenshot: szFailure = DoScreenshot(step); break;
    }
    if (!szFailure.empty())
        Fail(nStep, szFailure);
    PrintOutcome(nStep);
    ScheduleNext(0);
}

void CScriptRunner::Act(size_t nStep)
{
    // Scheduled before acting: when the action opens a modal window, that
    // window's event loop starts the next step, which then acts inside it.
    ScheduleNext(0);
    m_acting.push_back({nStep, QApplication::activeModalWidget()});
    // The entry must be on m_acting exactly while the action runs: RunNext and OnUnanswered take
    // the last one as the innermost step whose code is still active.
    std::string szFailure = DoAction(m_steps[nStep]);
    m_acting.pop_back();
    // If steps ran inside the action, its outcome may be printed already. Fail then writes a line
    // of its own and PrintOutcome does nothing.
    if (!szFailure.empty())
        Fail(nStep, szFailure);
    PrintOutcome(nStep);
}

std::string CScriptRunner::DoAction(const ScriptStep &step)
{
    // Here szName is a menu and not a control, so it must not go through FindControl.
    if (step.Kind == StepKind::Choose)
        return DoChoose(m_pMainWindow, step.szName, step.szText);
    Found found = FindControl(step.szName, step.bCaption);
    if (!found.pWidget)
        return found.szError;
    switch (step.Kind) {
    case StepKind::Click: return DoClick(found.pWidget, found.szLabel);
    case StepKind::Type: return DoType(found.pWidget, found.szLabel, step.szText);
    case StepKind::Key: return DoKey(found.pWidget, found.szLabel, step);
    case StepKind::Select: return DoSelect(found.pWidget, found.szLabel, step.szText);
    case StepKind::Tick: return DoTick(found.pWidget, found.szLabel, step.bOn);
    default: return {};
    }
}

std::string CScriptRunner::DoExpect(const ScriptStep &step)
{
    Found found = FindControl(step.szName, step.bCaption);
    if (!found.pWidget)
        return found.szError;
    std::optional<QString> text = ControlText(found.pWidget);
    if (!text)
        return NoText(found.pWidget, found.szLabel);
    // The whole text has to be equal, letter case and line breaks included. Both sides are quoted
    // in the message, so that a difference in blanks or breaks can be seen.
    if (*text != QStr(step.szText))
        return found.szLabel + " is " + ScriptQuoted(*text) + ", not " + ScriptQuoted(QStr(step.szText));
    return {};
}

std::string CScriptRunner::DoPrint(const ScriptStep &step)
{
    Found found = FindControl(step.szName, step.bCaption);
    if (!found.pWidget)
        return found.szError;
    std::optional<QString> text = ControlText(found.pWidget);
    if (!text)
        return NoText(found.pWidget, found.szLabel);
    // A disabled or hidden control is no failure for print; the flags only go along with its text.
    std::string szFlags;
    if (!found.pWidget->isEnabled())
        szFlags += " [disabled]";
    if (IsHidden(found.pWidget))
        szFlags += " [hidden]";
    // One line per entry of a list, or per line of a longer text.
    QStringList lines = text->split('\n');
    if (qobject_cast<QListWidget *>(found.pWidget) && text->isEmpty())
        lines.clear();
    if (lines.isEmpty())
        Say(found.szLabel + ":" + szFlags);
    for (const QString &line : lines)
        Say(found.szLabel + ":" + (line.isEmpty() ? "" : " " + Str(line)) + szFlags);
    return {};
}

std::string CScriptRunner::DoScreenshot(const ScriptStep &step)
{
    Found found = FindControl(step.szName, step.bCaption);
    if (!found.pWidget)
        return found.szError;
    // The picture shows the whole window, also when the step names a control inside it. grab has
    // the window paint itself, so it may be covered by others on the screen.
    QWidget *pWindow = found.pWidget->window();
    QImage image = pWindow->grab().toImage();
    QImageWriter writer(QStr(step.szText), "png");
    if (!writer.write(image))
        return "cannot write " + step.szText + ": " + Str(writer.errorString());
    return {};
}

void CScriptRunner::Quit(size_t nStep)
{
    if (!m_pMainWindow) {
        Fail(nStep, "the main window is gone");
        PrintOutcome(nStep);
        ScheduleNext(0);
        return;
    }
    // As closing the main window: its own close handling asks and decides.
    m_acting.push_back({nStep, QApplication::activeModalWidget()});
    // The close handling may ask through the dialogs. While the step is on m_acting, a question
    // without a queued answer is charged to it.
    bool bClosed = m_pMainWindow->close();
    m_acting.pop_back();
    if (!bClosed)
        Fail(nStep, "the main window did not close (its exit was refused)");
    PrintOutcome(nStep);
    // After a refused exit the window is still there, so the script goes on with its next step and
    // does not end.
    if (bClosed)
        End(true);
    else
        ScheduleNext(0);
}

void CScriptRunner::Fail(size_t nStep, const std::string &szReason)
{
    StepState &state = m_states[nStep];
    // A step is counted once, however many reasons it collects. End relies on that when it works
    // out the failures outside the steps.
    if (!state.bFailed) {
        state.bFailed = true;
        ++m_nFailures;
    }
    if (state.bPrinted) {
        // Its ok went out when the next step started inside its modal window.
        const ScriptStep &step = m_steps[nStep];
        Say("FAIL (line " + std::to_string(step.nLine) + ", " + step.szSource + "): " + szReason);
        return;
    }
    // Not printed yet, so the reasons are gathered, and PrintOutcome writes them as one line.
    state.szFailure += (state.szFailure.empty() ? "" : "; ") + szReason;
}

void CScriptRunner::PrintOutcome(size_t nStep)
{
    StepState &state = m_states[nStep];
    // RunNext may have printed the outcome while the action was held in a modal window; the call
    // after its return then stays silent.
    if (state.bPrinted)
        return;
    state.bPrinted = true;
    Say(state.bFailed ? "FAIL: " + state.szFailure : "ok");
}

void CScriptRunner::OnUnanswered(const std::string &szReason)
{
    // A step whose action is still running is blamed before one that waits, and among nested
    // actions the innermost, as its code is the one being run.
    if (!m_acting.empty()) {
        Fail(m_acting.back().nStep, szReason);
    } else if (m_nWaiting) {
        Fail(*m_nWaiting, szReason);
    } else if (!m_bFinished) {
        // Belongs to no step, so only the total rises, and the summary shows it as a failure
        // outside the steps.
        Say("FAIL (between steps): " + szReason);
        ++m_nFailures;
    } else {
        // The program is on its way out; the status is given already.
        Say("FAIL (after the script): " + szReason);
    }
}

void CScriptRunner::End(bool bQuit)
{
    // Only the first call counts, so the summary and the exit status are given once.
    if (m_bFinished)
        return;
    m_bFinished = true;
    m_stepTimer.stop();
    m_waitTimer.stop();
    m_sleepTimer.stop();
    // An answer nobody asked for means the dialog the script expected never came.
    for (const std::string &szUnused : m_pDialogs->Unused()) {
        Say("FAIL: " + szUnused + " was queued, but no dialog asked for it");
        ++m_nFailures;
    }
    std::vector<std::string> failedLines;
    size_t nRun = 0;
    for (size_t i = 0; i < m_steps.size(); ++i) {
        // A step counts as run once its outcome is printed; those the script did not get to are
        // left out.
        nRun += m_states[i].bPrinted ? 1 : 0;
        if (m_states[i].bFailed)
            failedLines.push_back(std::to_string(m_steps[i].nLine));
    }
    // Fail adds one for each failed step, so the rest are unused answers and dialogs between
    // steps. With two failed steps and one unused answer this is 3 - 2 = 1.
    int nOutside = m_nFailures - static_cast<int>(failedLines.size());
    std::string szSummary = "script: " + std::to_string(nRun) + " of " + std::to_string(m_steps.size()) + " steps run, ";
    if (failedLines.empty())
        szSummary += "none failed";
    else
        szSummary += std::to_string(failedLines.size()) + " failed (line" + (failedLines.size() > 1 ? "s " : " ") +
                     Joined(failedLines) + ")";
    if (nOutside > 0)
        szSummary += ", " + std::to_string(nOutside) + " failure" + (nOutside > 1 ? "s" : "") + " outside the steps";
    Say(szSummary);

    int nStatus = m_nFailures > 0 ? 1 : 0;
    // A failure ends the program with status 1 even when the script has no quit step, while a
    // passed script ends it only through quit.
    if (bQuit || nStatus != 0) {
        // The scripted dialogs stay, so nothing on the way out waits for a person.
        m_exitProgram(nStatus);
        return;
    }
    // Every step passed: the program stays open for the operator, with real dialogs.
    if (&Dialogs() == m_pDialogs.get())
        SetDialogs(m_pPreviousDialogs);
}

// ---- entry ------------------------------------------------------------------------

std::optional<std::vector<ScriptStep>> LoadScript(const std::string &szPath, std::ostream &err)
{
    std::error_code ec;
    // On some systems a folder can be opened like a file and fails only on reading, so it is
    // sorted out first. With ec the call does not throw: a missing path gives false and is
    // reported by the open below.
    if (std::filesystem::is_directory(szPath, ec)) {
        err << szPath << ": cannot read the script: it is a folder" << std::endl;
        return std::nullopt;
    }
    std::ifstream in(szPath, std::ios::binary);
    if (!in) {
        err << szPath << ": cannot read the script: " << std::strerror(errno) << std::endl;
        return std::nullopt;
    }
    // The additional parentheses around the first iterator keep the line from being read as the
    // declaration of a function.
    std::string szText((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        err << szPath << ": cannot read the script: " << std::strerror(errno) << std::endl;
        return std::nullopt;
    }
    Script script = ParseScript(szText);
    // All bad lines are reported, and a single one is enough to return no steps, so a script is
    // never run in part.
    if (!script.Errors.empty()) {
        for (const std::string &szError : script.Errors)
            err << szPath << ": " << szError << std::endl;
        return std::nullopt;
    }
    return std::move(script.Steps);
}

void StartScript(std::vector<ScriptStep> steps, QWidget *pMainWindow, std::function<void(int)> exitProgram)
{
    // The application object is the parent and deletes the runner, so no caller has to keep or
    // free the pointer. The empty braces leave the choice of the driver check to the constructor.
    auto *pRunner = new CScriptRunner(std::move(steps), pMainWindow, std::cout, std::move(exitProgram), {},
                                      QCoreApplication::instance());
    pRunner->Start();
}

bool StartScript(const std::string &szPath, QWidget *pMainWindow, std::function<void(int)> exitProgram)
{
    // False means that the reason went to the error output and that no runner was made, so the
    // program's own dialogs are still in place.
    std::optional<std::vector<ScriptStep>> steps = LoadScript(szPath, std::cerr);
    if (!steps)
        return false;
    StartScript(std::move(*steps), pMainWindow, std::move(exitProgram));
    return true;
}

} // namespace demo
