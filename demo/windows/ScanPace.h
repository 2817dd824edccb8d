// Display pace: the scan data path takes every delivery at once (logs and
// statistics miss nothing), but the texts it shows reach the boxes at most
// once per display tick, so eight boards delivering a hundred times a second
// each cost the window a few repaints a second, not hundreds.
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QLineEdit;

namespace demo {

constexpr int DISPLAY_TICK_MS = 40; // 25 repaints a second at most

class CScanPace : public QObject {
public:
    explicit CScanPace(QObject *pParent);

    // The box shows the text at the next display tick. A text given for a
    // slot (the shown slot at the time) is dropped when another slot is
    // shown by then; -1 for boxes that belong to no particular slot.
    void SetText(QLineEdit *pBox, const QString &text, int slot = -1);
    // The main window's "Scan Error" indication, at the next tick: for a
    // slot's errors while it is still shown, or (-1) whichever slot is shown.
    void ShowError(int slot = -1);
    // Everything pending, now: before the window is rebuilt from the records.
    void Flush();

private:
    struct Pending {
        QPointer<QLineEdit> pBox;
        QString text;
        int slot = -1;
    };
    void Arm();
    QTimer m_timer;
    QHash<QLineEdit *, Pending> m_pending;
    bool m_bError = false;
    int m_nErrorSlot = -1;
};

// The program's pacer, created with the main window on first use.
CScanPace &ScanPace();

} // namespace demo
