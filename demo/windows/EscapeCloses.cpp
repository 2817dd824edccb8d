#include "windows/EscapeCloses.h"

#include <QKeyEvent>
#include <QWidget>

namespace demo {

CEscapeCloses::CEscapeCloses(QWidget *pWindow) : QObject(pWindow), m_pWindow(pWindow)
{
    setObjectName("escapeCloses");
    pWindow->installEventFilter(this);
}

// A key nobody inside the window took reaches the window itself; Escape there
// (or a shortcut override for it) closes it.
bool CEscapeCloses::eventFilter(QObject *pWatched, QEvent *pEvent)
{
    if (pWatched == m_pWindow && pEvent->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(pEvent)->key() == Qt::Key_Escape &&
        static_cast<QKeyEvent *>(pEvent)->modifiers() == Qt::NoModifier) {
        m_pWindow->close();
        return true;
    }
    return QObject::eventFilter(pWatched, pEvent);
}

} // namespace demo
