// Escape closes a window that has no close button of its own, so that a
// person without a window manager's title bar is never stuck with it.
#pragma once

#include <QObject>

class QWidget;

namespace demo {

class CEscapeCloses : public QObject {
public:
    // Watches the keys of pWindow (and of the controls inside it) and closes it on Escape.
    explicit CEscapeCloses(QWidget *pWindow);

protected:
    bool eventFilter(QObject *pWatched, QEvent *pEvent) override;

private:
    QWidget *m_pWindow;
};

} // namespace demo
