/*
 * Keeps the newest text per box and one pending error until a single-shot timer fires. Ten texts
 * for one box within a tick therefore cost one change.
 */
#include "windows/ScanPace.h"

#include "app/DemoApp.h"
#include "windows/MainView.h"

#include <QLineEdit>

namespace demo {

CScanPace::CScanPace(QObject *pParent) : QObject(pParent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(DISPLAY_TICK_MS);
    connect(&m_timer, &QTimer::timeout, this, [this] { Flush(); });
}

void CScanPace::Arm()
{
    // A running timer is not restarted, or steady deliveries would put the tick off forever.
    if (!m_timer.isActive())
        m_timer.start();
}

void CScanPace::SetText(QLineEdit *pBox, const QString &text, int slot)
{
    if (!pBox)
        return;
    Pending &entry = m_pending[pBox];
    entry.pBox = pBox;
    entry.text = text;
    entry.slot = slot;
    Arm();
}

void CScanPace::ShowError(int slot)
{
    // The first pending slot stays; -1 replaces it and is not narrowed by a later slot.
    if (!m_bError || slot < 0)
        m_nErrorSlot = slot;
    m_bError = true;
    Arm();
}

void CScanPace::Flush()
{
    m_timer.stop();
    const int shown = App().CurrentBoard;
    for (const Pending &entry : std::as_const(m_pending)) {
        // The pointer is null if the box was destroyed while its text waited.
        if (!entry.pBox || (entry.slot >= 0 && entry.slot != shown))
            continue;
        if (entry.pBox->text() != entry.text)
            entry.pBox->setText(entry.text);
    }
    m_pending.clear();
    IMainView *pMain = MainView();
    if (m_bError && (m_nErrorSlot < 0 || m_nErrorSlot == shown) && pMain)
        pMain->EnableShowError();
    m_bError = false;
    m_nErrorSlot = -1;
}

CScanPace &ScanPace()
{
    static QPointer<CScanPace> s_pPace;
    // Built again if the main window took the earlier pacer with it.
    if (!s_pPace)
        s_pPace = new CScanPace(MainView() ? MainView()->Window() : nullptr);
    return *s_pPace;
}

} // namespace demo
