// "Error Logs": the shown board's error log as text, and the button that
// clears the board's log.
#pragma once

#include <QWidget>

class QPlainTextEdit;
class QPushButton;

namespace demo {

class CFrmShowErrorLogs : public QWidget {
    Q_OBJECT
public:
    explicit CFrmShowErrorLogs(QWidget *pParent = nullptr);
    QPlainTextEdit *RichTextBox1 = nullptr;
    QPushButton *CmdClearErrorLogs = nullptr;
    // Asks, clears the shown board's log, says so and empties the text; a
    // board that refuses changes nothing and is not reported.
    void ClearErrorLogsClick();
};

} // namespace demo
