/*
 * Holds a read-only text pane and a button that clears the shown board's error log through the
 * driver. The click runs in a fixed order: confirmation, driver call, message, and last the
 * emptying of the pane.
 */
#include "windows/FrmShowErrorLogs.h"
#include "windows/EscapeCloses.h"

#include "app/DemoApp.h"
#include "app/Dialogs.h"
#include "app/DriverBinding.h"
#include "app/DriverEvents.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace demo {

CFrmShowErrorLogs::CFrmShowErrorLogs(QWidget *pParent)
    : QWidget(pParent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName("frmShowErrorLogs");
    setWindowTitle("Error Logs");
    new CEscapeCloses(this);
    auto *pLayout = new QVBoxLayout(this);
    RichTextBox1 = new QPlainTextEdit(this);
    RichTextBox1->setObjectName("RichTextBox1");
    RichTextBox1->setReadOnly(true);
    // A long log line scrolls sideways and so stays on one row.
    RichTextBox1->setLineWrapMode(QPlainTextEdit::NoWrap);
    RichTextBox1->setMinimumSize(520, 360);
    pLayout->addWidget(RichTextBox1);
    CmdClearErrorLogs = new QPushButton("Clear Error Logs", this);
    CmdClearErrorLogs->setObjectName("CmdClearErrorLogs");
    pLayout->addWidget(CmdClearErrorLogs, 0, Qt::AlignHCenter);
    connect(CmdClearErrorLogs, &QPushButton::clicked, this, [this] {
        HandlerGuard guard;
        if (guard.Entered())
            ClearErrorLogsClick();
    });
    adjustSize();
    setFixedSize(sizeHint());
}

void CFrmShowErrorLogs::ClearErrorLogsClick()
{
    if (Dialogs().MessageBox(this, "Are you sure you want to clear error logs ?", MsgButtons::YesNo) !=
        MsgAnswer::Yes)
        return;
    // Zero means success. The pane is emptied only after that, so on a refusal it keeps its text.
    // The board is looked up after the question is answered, so the one shown at that moment is
    // cleared.
    if (Drv().Pub_ResetErrorLogs(&App().ShownObj()) != 0)
        return;
    Dialogs().MessageBox(this, "All error logs cleared", MsgButtons::Ok);
    RichTextBox1->clear();
}

} // namespace demo
