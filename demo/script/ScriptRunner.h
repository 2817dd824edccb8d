// Runs an operator script against the live windows. Steps start from
// single-shot timers on the window thread, one after the other; a step that
// opens a modal window has the next step scheduled first, so the window's own
// event loop runs it and the script acts inside the window.
#pragma once

#include "script/ScriptParser.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace demo {

class CScriptedDialogs;

class CScriptRunner : public QObject {
    Q_OBJECT
public:
    // exitProgram ends the program in order with a status: 0 when every step
    // passed, 1 otherwise. driverBusy tells when the driver waits inside a
    // call (no step starts then); it defaults to InDriverWait.
    CScriptRunner(std::vector<ScriptStep> steps, QWidget *pMainWindow, std::ostream &out,
                  std::function<void(int)> exitProgram, std::function<bool()> driverBusy = {},
                  QObject *pParent = nullptr);
    ~CScriptRunner() override;

    // Installs the scripted dialogs as the seam and schedules the first step.
    void Start();
    // The last step is done (the program may stay open for the operator).
    bool Finished() const { return m_bFinished; }
    // Steps that failed, and failures outside any step.
    int Failures() const { return m_nFailures; }

private:
    struct StepState {
        bool bPrinted = false; // its ok or FAIL is out
        bool bFailed = false;
        std::string szFailure;
    };
    // A step whose action runs; a modal window it opens is newer than pModalBefore.
    struct Acting {
        size_t nStep;
        QPointer<QWidget> pModalBefore;
    };

    void ScheduleNext(int nDelayMs);
    void RunNext();
    void RunStep(size_t nStep);
    void Act(size_t nStep);
    std::string DoAction(const ScriptStep &step);
    std::string DoExpect(const ScriptStep &step);
    std::string DoPrint(const ScriptStep &step);
    std::string DoScreenshot(const ScriptStep &step);
    // The waits (ScriptWaits.cpp).
    void StartWait(size_t nStep);
    void StartSleep(size_t nStep);
    void EndSleep();
    void PollWait();
    void Quit(size_t nStep);
    void Fail(size_t nStep, const std::string &szReason);
    void PrintOutcome(size_t nStep);
    void OnUnanswered(const std::string &szReason);
    void End(bool bQuit);
    void Say(const std::string &szLine);

    std::vector<ScriptStep> m_steps;
    std::vector<StepState> m_states;
    QPointer<QWidget> m_pMainWindow;
    std::ostream &m_out;
    std::function<void(int)> m_exitProgram;
    std::function<bool()> m_driverBusy;
    std::unique_ptr<CScriptedDialogs> m_pDialogs;
    IDialogs *m_pPreviousDialogs = nullptr;

    size_t m_nNext = 0;
    std::vector<Acting> m_acting;     // innermost last
    std::optional<size_t> m_nWaiting; // a wait or sleep step that has not ended
    QDeadlineTimer m_waitDeadline;
    QTimer m_stepTimer, m_waitTimer, m_sleepTimer;
    int m_nFailures = 0;
    bool m_bFinished = false;
};

// Reads and parses a script file. None when it cannot be read or a line does
// not parse; then every reason ("FILE: line N: why") has been written to err.
std::optional<std::vector<ScriptStep>> LoadScript(const std::string &szPath, std::ostream &err);

// ravix-demo --script FILE: loads FILE and, once the event loop runs, runs it
// against the windows with its output on standard output. False when the
// file cannot be read or a line does not parse (the reasons are on standard
// error): the program then exits with status 2 before acting. The runner
// lives until the application object goes.
bool StartScript(const std::string &szPath, QWidget *pMainWindow, std::function<void(int)> exitProgram);

// The same with steps already loaded.
void StartScript(std::vector<ScriptStep> steps, QWidget *pMainWindow, std::function<void(int)> exitProgram);

} // namespace demo
