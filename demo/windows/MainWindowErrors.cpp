// The self test, the scan error window, the error-log window and the
// board's expanded error logging.
#include "windows/BoardErrorLog.h"
#include "app/DemoApp.h"
#include "app/Dialogs.h"
#include "app/DriverBinding.h"
#include "app/DriverEvents.h"
#include "model/ErrorLogText.h"
#include "model/ErrorText.h"
#include "windows/MainWindow.h"
#include "model/SelfTestReport.h"
#include "windows/FrmShowErrorLogs.h"
#include "windows/SimpleWindows.h"

#include <QCheckBox>
#include <QEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include <vector>

namespace demo {

namespace {

// The self-test reply buffer: the driver writes at most 2048 bytes.
constexpr size_t SELF_TEST_BUFFER = 2049;

// The second report, with its log-memory line, came with this firmware.
bool HasSecondReport(SSCAN_OBJ *pObj) { return Drv().Pub_IsFirmwareVersionGreaterThanEqualTo(pObj, 5, 2, 2007); }

// Closing the scan error window hands the focus back to the main window's keeper.
class CFocusOnHide : public QObject {
public:
    CFocusOnHide(QObject *pParent, QWidget *pKeeper) : QObject(pParent), m_pKeeper(pKeeper)
    {
        // ScanErrorClick finds an installed filter by this name, so the two strings must stay the
        // same.
        setObjectName("focusOnHide");
    }
    // Watches the event without consuming it: the base class returns false, so the window still
    // handles its own hide.
    bool eventFilter(QObject *pWatched, QEvent *pEvent) override
    {
        if (pEvent->type() == QEvent::Hide)
            m_pKeeper->setFocus();
        return QObject::eventFilter(pWatched, pEvent);
    }

private:
    // Not owned. The keeper must live as long as the filter, which belongs to the error window.
    QWidget *m_pKeeper;
};

} // namespace

// Reads the shown board's error log through FetchErrorLogText, which gets the driver call as a
// function and app.LastResult for the outcome. SelfTestClick treats an empty text as no logs
// present.
std::string GetErrorLogText()
{
    DemoState &app = App();
    SSCAN_OBJ *pObj = &app.ShownObj();
    return FetchErrorLogText(
        [pObj](char *pBuffer, int32_t *plSize, uint8_t *pbPercent) {
            return Drv().Pub_GetErrorLogsStr(pObj, pBuffer, plSize, pbPercent);
        },
        app.LastResult);
}

// Asks the board for its second report and looks for the corrupt-memory line. False also covers
// older firmware and a failed call, so it does not prove that the memory is intact.
bool IsLogMemoryCorrupt(SSCAN_OBJ *pObj)
{
    if (!HasSecondReport(pObj))
        return false;
    std::vector<char> buffer(SELF_TEST_BUFFER, '\0');
    if (Drv().Pub_GetSelfTestRst2(pObj, buffer.data()) != 0)
        return false;
    // The reply is read up to its first zero, so the spare last byte is set to zero whatever the
    // driver wrote.
    buffer.back() = '\0';
    return ReportsCorruptLogMemory(std::string_view(buffer.data()));
}

// Runs the self test, copies its lines to the log window and then looks for stored error logs. The
// checks for logs are reached only after a test that succeeded.
void CMainWindow::SelfTestClick()
{
    DemoState &app = App();
    SSCAN_OBJ *pObj = &app.ShownObj();
    cmdKeepFocus->setFocus();
    std::vector<char> buffer(SELF_TEST_BUFFER, '\0');
    // The report is chosen by firmware, because older boards don't have the second one.
    app.LastResult = HasSecondReport(pObj) ? Drv().Pub_GetSelfTestRst2(pObj, buffer.data())
                                           : Drv().Pub_GetSelfTestRst(pObj, buffer.data());
    if (app.LastResult != 0) {
        AddLogWnd("Self test >> FAILED - " + ErrorCodeName(app.LastResult));
        return;
    }
    buffer.back() = '\0';
    AddLogWnd("Self test >> OK");
    AddLogWnd("=========Self test======");
    for (const std::string &line : TextLines(std::string_view(buffer.data())))
        AddLogWnd(SelfTestLogLine(line));
    // With corrupt log memory the stored logs are not read, and the button keeps its colour. The
    // check asks the board for a report again instead of using the buffer above.
    if (IsLogMemoryCorrupt(pObj))
        return;
    if (!GetErrorLogText().empty()) {
        AddLogWnd("Error logs present");
        CmdShowErrors->setStyleSheet("QPushButton { background: red; }");
    }
}

void CMainWindow::ScanErrorClick()
{
    DemoState &app = App();
    CFrmError *pError = app.pFrmError;
    // The filter is installed once for the life of the error window. Without this test each click
    // would add another one.
    if (!pError->findChild<CFocusOnHide *>("focusOnHide", Qt::FindDirectChildrenOnly))
        pError->installEventFilter(new CFocusOnHide(pError, cmdKeepFocus));
    const SSCAN_OBJ &o = app.ShownObj();
    // The three flags come from the shown slot's scan record as they stand at the click; nothing
    // is asked of the board.
    pError->ShowIndexErrors(o.bBufferOverflow != 0, o.bChkSumError != 0, o.bADChipCorrupted != 0);
    pError->show();
    cmdKeepFocus->setFocus();
}

void CMainWindow::ShowErrorsClick()
{
    auto *pLogs = findChild<CFrmShowErrorLogs *>("frmShowErrorLogs", Qt::FindDirectChildrenOnly);
    // The log window is created at the first click and found by its object name afterwards, so
    // later clicks reuse it. The main window is its parent and deletes it.
    if (!pLogs)
        pLogs = new CFrmShowErrorLogs(this);
    pLogs->show();
    // The corruption check comes first, and the log is read only when it gives false. The fixed
    // message tells the user how to get logging going again.
    const std::string text = IsLogMemoryCorrupt(&App().ShownObj())
                                 ? "Corrupt Log Memory, Click Clear Error Logs to resume error logging"
                                 : GetErrorLogText();
    // The board's text is 8-bit characters.
    pLogs->RichTextBox1->setPlainText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
    SetNormalFace(CmdShowErrors);
}

// Sends the new state of the box to the board. While FlgInternalChng is set the program itself is
// changing the box, so no command goes out.
void CMainWindow::ErrorLogToggled(bool bTicked)
{
    if (FlgInternalChng)
        return;
    HandlerGuard guard;
    if (!guard.Entered()) {
        // Another action waits on the driver: the click did not happen.
        const QSignalBlocker block(chkErrorLog);
        // The signals are blocked because setChecked would otherwise call this handler again for a
        // change the user did not make.
        chkErrorLog->setChecked(!bTicked);
        return;
    }
    SSCAN_OBJ *pObj = &App().ShownObj();
    if (bTicked) {
        if (Drv().Pub_EnableErrorLog(pObj) != 0)
            Dialogs().MessageBox(this, "Failed to enable error logging", MsgButtons::Ok);
    } else if (Drv().Pub_DisableErrorLog(pObj) != 0) {
        Dialogs().MessageBox(this, "Failed to disable error logging", MsgButtons::Ok);
    }
}

} // namespace demo
