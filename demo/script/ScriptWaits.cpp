// The runner's waits: a wait step looks at its control every 50 ms until the
// text shows or its time is out; a sleep step is one timer.
#include "script/ScriptRunner.h"

#include "script/ScriptControls.h"

namespace demo {

namespace {

constexpr int WAIT_POLL_MS = 50;

} // namespace

void CScriptRunner::StartWait(size_t nStep)
{
    m_nWaiting = nStep;
    m_waitDeadline = QDeadlineTimer(m_steps[nStep].lMilliseconds);
    PollWait();
}

void CScriptRunner::StartSleep(size_t nStep)
{
    m_nWaiting = nStep;
    m_sleepTimer.start(m_steps[nStep].lMilliseconds);
}

void CScriptRunner::EndSleep()
{
    size_t nStep = *m_nWaiting;
    m_nWaiting.reset();
    PrintOutcome(nStep);
    ScheduleNext(0);
}

void CScriptRunner::PollWait()
{
    if (!m_nWaiting)
        return;
    size_t nStep = *m_nWaiting;
    const ScriptStep &step = m_steps[nStep];
    Found found = FindControl(step.szName, step.bCaption);
    std::optional<QString> text;
    if (found.pWidget) {
        text = ControlText(found.pWidget);
        if (!text) {
            // It will never show a text: no point waiting.
            m_nWaiting.reset();
            Fail(nStep, NoText(found.pWidget, found.szLabel));
            PrintOutcome(nStep);
            ScheduleNext(0);
            return;
        }
    }
    bool bSeen = text && text->contains(QStr(step.szText));
    if (!bSeen && !m_waitDeadline.hasExpired()) {
        m_waitTimer.start(WAIT_POLL_MS);
        return;
    }
    m_nWaiting.reset();
    if (!bSeen) {
        std::string szAfter = "after " + Str(QString::number(step.lMilliseconds / 1000.0)) + " s ";
        Fail(nStep, szAfter + (found.pWidget ? found.szLabel + " is " + ScriptQuoted(*text) + ", without " +
                                                   ScriptQuoted(QStr(step.szText))
                                             : found.szError));
    }
    PrintOutcome(nStep);
    ScheduleNext(0);
}

} // namespace demo
