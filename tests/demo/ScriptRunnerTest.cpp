// The script runner against a small window of its own: buttons, edit boxes,
// combo boxes, a list, check and option buttons, a menu bar and a dialog
// opened with exec, on Qt's offscreen platform.
#include "app/Dialogs.h"
#include "script/ScriptRunner.h"
#include "script/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <fstream>
#include <memory>
#include <sstream>

namespace demo {
namespace {

// Gives the widget the object name that scripts use for it. Adding it to the layout of a widget
// also makes that widget its parent, which deletes it later. The concrete type is returned so that
// a caller can go on with setBuddy, hide or setEnabled.
template <class T> T *Named(QLayout *pLayout, const char *szName, T *pWidget)
{
    pWidget->setObjectName(szName);
    pLayout->addWidget(pWidget);
    return pWidget;
}

// Opened with exec from the main test window; its label shares a name with one there.
class CTestDialog : public QDialog {
public:
    explicit CTestDialog(QWidget *pParent) : QDialog(pParent)
    {
        // The object name serves as the window name in a script, as in expect dlgTest "Test
        // Dialog".
        setObjectName("dlgTest");
        setWindowTitle("Test Dialog");
        auto *pLayout = new QVBoxLayout(this);
        m_pEdit = Named(pLayout, "EditDlgText", new QLineEdit);
        auto *pOk = Named(pLayout, "BtnDlgOk", new QPushButton("OK"));
        auto *pCancel = Named(pLayout, "BtnDlgCancel", new QPushButton("Cancel"));
        // Has the same caption as BtnAsk in the main window, so a click by the caption "Ask" shows
        // which window the lookup searched.
        auto *pAsk = Named(pLayout, "BtnDlgAsk", new QPushButton("Ask"));
        connect(pOk, &QPushButton::clicked, this, &QDialog::accept);
        connect(pCancel, &QPushButton::clicked, this, &QDialog::reject);
        // The answer is dropped on purpose: what counts is that a box opens while the dialog's own
        // exec loop is running.
        connect(pAsk, &QPushButton::clicked, this,
                [this] { Dialogs().MessageBox(this, "Sure?", MsgButtons::YesNo); });
    }
    // Owned by the dialog. The opener reads its text after exec has returned, while the dialog
    // object still exists.
    QLineEdit *m_pEdit;
};

class CTestWindow : public QMainWindow {
public:
    // The handlers leave a trace in a label, a counter or a list. A test can thus tell that a step
    // set off the signal a user would cause, and did not merely change the widget's state.
    CTestWindow()
    {
        setObjectName("frmTest");
        setWindowTitle("Script Test");
        auto *pCentral = new QWidget;
        auto *pLayout = new QVBoxLayout(pCentral);
        setCentralWidget(pCentral);

        LblStatus = Named(pLayout, "LblStatus", new QLabel("ready"));
        LblLater = Named(pLayout, "LblLater", new QLabel("waiting"));
        auto *pHello = Named(pLayout, "BtnHello", new QPushButton("&Hello"));
        connect(pHello, &QPushButton::clicked, this, [this] { LblStatus->setText("hello " + QString::number(++nHello)); });
        EditName = Named(pLayout, "EditName", new QLineEdit);
        // The buddy link is what lets a script write type "Name:" and reach EditName.
        Named(pLayout, "LblName", new QLabel("&Name:"))->setBuddy(EditName);
        // Qt emits textEdited for a user's editing but not for setText, so this list stays empty
        // if a step sets the text directly instead of sending keys.
        connect(EditName, &QLineEdit::textEdited, this, [this](const QString &text) { edits << text; });
        connect(EditName, &QLineEdit::returnPressed, this, [this] { LblStatus->setText("entered " + EditName->text()); });
        auto *pReadOnly = Named(pLayout, "EditReadOnly", new QLineEdit("fixed"));
        pReadOnly->setReadOnly(true);
        auto *pShort = Named(pLayout, "EditShort", new QLineEdit);
        // Makes the box cut typed text: "12345" ends up as "123".
        pShort->setMaxLength(3);

        CmbRate = Named(pLayout, "CmbRate", new QComboBox);
        CmbRate->addItems({"10", "50", "100"});
        // Qt emits activated for a user's choice, not for setCurrentIndex, so a select step that
        // just changed the index would leave this list empty.
        connect(CmbRate, &QComboBox::activated, this, [this](int index) { activated << CmbRate->itemText(index); });
        CmbAddr = Named(pLayout, "CmbAddr", new QComboBox);
        // Has to come before lineEdit() is used below: a combo box that is not editable has no
        // line edit and returns null.
        CmbAddr->setEditable(true);
        CmbAddr->addItems({"0= 10.0.0.1", "1= 10.0.0.2"});
        connect(CmbAddr->lineEdit(), &QLineEdit::textEdited, this, [this](const QString &text) { addrEdits << text; });

        LstLog = Named(pLayout, "LstLog", new QListWidget);
        LstLog->addItems({"first line", "second line"});
        connect(LstLog, &QListWidget::itemActivated, this,
                [this](QListWidgetItem *pItem) { LblStatus->setText("picked " + pItem->text()); });
        ChkLog = Named(pLayout, "ChkLog", new QCheckBox("Log File"));
        OptSingle = Named(pLayout, "OptSingle", new QRadioButton("Single Chan"));
        OptMulti = Named(pLayout, "OptMulti", new QRadioButton("Multi Chan"));
        // Option buttons with the same parent exclude each other, so ticking OptMulti unticks this
        // one without a step for it.
        OptSingle->setChecked(true);

        auto *pAsk = Named(pLayout, "BtnAsk", new QPushButton("Ask"));
        connect(pAsk, &QPushButton::clicked, this, [this] {
            // The box is asked for through Dialogs(), which lets the runner answer it from its
            // queue. The label tells Yes, No and any other answer apart.
            MsgAnswer answer = Dialogs().MessageBox(this, "Really?\nAll boards stop.", MsgButtons::YesNo);
            LblStatus->setText(answer == MsgAnswer::Yes ? "yes" : answer == MsgAnswer::No ? "no" : "other");
        });
        auto *pColor = Named(pLayout, "BtnColor", new QPushButton("Colour"));
        connect(pColor, &QPushButton::clicked, this, [this] {
            // 65536 * 255 is pure blue with blue in the high byte; the runner's output shows it as
            // #0000FF.
            std::optional<int32_t> color = Dialogs().ChooseColor(this, 65536 * 255);
            LblStatus->setText(color ? QString::number(*color) : "cancelled");
        });
        auto *pOpen = Named(pLayout, "BtnOpen", new QPushButton("Open"));
        connect(pOpen, &QPushButton::clicked, this, [this] {
            // exec starts a nested event loop, so this handler is still on the stack while later
            // script steps work in the dialog. The label changes only after the dialog has closed.
            CTestDialog dialog(this);
            int nResult = dialog.exec();
            LblStatus->setText(nResult == QDialog::Accepted ? "accepted " + dialog.m_pEdit->text() : "rejected");
        });
        auto *pLater = Named(pLayout, "BtnLater", new QPushButton("Later"));
        // The text changes 100 ms after the click has returned, which gives the wait and sleep
        // steps something to wait for. With the window as context object, the timer does nothing
        // once the window is gone.
        connect(pLater, &QPushButton::clicked, this,
                [this] { QTimer::singleShot(100, this, [this] { LblLater->setText("done at last"); }); });
        // A handler that keeps the events going while it works, without a modal window.
        auto *pBusy = Named(pLayout, "BtnBusy", new QPushButton("Busy"));
        // The handler stays on the stack for about 100 ms while events are still delivered, and no
        // modal window shows it. A step started in that time would read "working" instead of
        // "worked".
        connect(pBusy, &QPushButton::clicked, this, [this] {
            LblStatus->setText("working");
            QEventLoop loop;
            QTimer::singleShot(100, &loop, &QEventLoop::quit);
            loop.exec();
            LblStatus->setText("worked");
        });
        Named(pLayout, "BtnDisabled", new QPushButton("Disabled"))->setEnabled(false);
        Named(pLayout, "LblHidden", new QLabel("secret"))->hide();
        Named(pLayout, "PlnNotes", new QPlainTextEdit("one\ntwo"));
        Named(pLayout, "FrmPlain", new QFrame);

        QMenu *pFile = menuBar()->addMenu("&File");
        // The & marks the mnemonic, and the part after the tab is the shortcut text. Neither
        // belongs to the name a script writes, which is just "Greet".
        connect(pFile->addAction("&Greet\tCtrl+G"), &QAction::triggered, this, [this] { LblStatus->setText("greeted"); });
        pFile->addSeparator();
        pFile->addAction("E&xit")->setEnabled(false);
        QMenu *pHelp = menuBar()->addMenu("&Help");
        pHelp->addAction("&Contents");
        // Disables the whole menu while its entry stays enabled by itself, so the failure has to
        // name the menu and not the entry.
        pHelp->menuAction()->setEnabled(false);
    }

    void closeEvent(QCloseEvent *pEvent) override
    {
        // A close event is accepted unless a handler ignores it, so any answer but Yes keeps the
        // window open and makes a quit step fail.
        if (bAskOnClose && Dialogs().MessageBox(this, "Exit?", MsgButtons::YesNo) != MsgAnswer::Yes)
            pEvent->ignore();
    }

    // These plain pointers refer to widgets owned by the window and are valid as long as it lives.
    QLabel *LblStatus, *LblLater;
    QLineEdit *EditName;
    QComboBox *CmbRate, *CmbAddr;
    QListWidget *LstLog;
    QCheckBox *ChkLog;
    QRadioButton *OptSingle, *OptMulti;
    int nHello = 0;
    QStringList edits, addrEdits, activated;
    // Off by default, so that a quit in the other tests closes the window without a box.
    bool bAskOnClose = false;
};

// Gives each test a fresh window that is on screen. A test may call Run several times: output and
// exit status start anew each time, but the window keeps its texts, counters and lists from the
// run before.
class ScriptRunnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pWindow = std::make_unique<CTestWindow>();
        m_pWindow->show();
        m_pWindow->activateWindow();
        // A failed ASSERT in SetUp keeps the test body from running, so no test works on a window
        // that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pWindow.get()));
    }

    // Runs the script until its last step is done. The exit callback ends any
    // modal loop still open, as the program's orderly exit does.
    void Run(const std::string &szScript, std::function<bool()> driverBusy = [] { return false; })
    {
        Script script = ParseScript(szScript);
        // An ASSERT leaves only this method, not the test that called it. The message is built
        // only on failure, so front() is not called on an empty list.
        ASSERT_TRUE(script.Errors.empty()) << script.Errors.front();
        // Clears what an earlier Run in the same test has left, so that the checks see this run
        // alone.
        m_out.str("");
        m_nExit.reset();
        // The callback keeps the status and then closes modal windows until none is active. This
        // relies on each of them accepting the close; one that refused would keep the loop going.
        m_pRunner = std::make_unique<CScriptRunner>(script.Steps, m_pWindow.get(), m_out, [this](int nStatus) {
            m_nExit = nStatus;
            while (QWidget *pModal = QApplication::activeModalWidget())
                pModal->close();
        }, std::move(driverBusy));
        m_pRunner->Start();
        // qWaitFor processes events while it waits, which the timers, windows and nested loops of
        // a script need. The 20 seconds cover the whole script, so its waits and sleeps together
        // must stay below that.
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_pRunner->Finished(); }, 20000)) << m_out.str();
    }

    std::string Output() const { return m_out.str(); }
    bool Has(const std::string &szText) const { return m_out.str().find(szText) != std::string::npos; }

    // Members are destroyed in reverse order, so the runner goes before the exit status, the
    // stream and the window it works with. Keep the runner last.
    std::unique_ptr<CTestWindow> m_pWindow;
    std::ostringstream m_out;
    // Empty until the exit callback is called, which tells a run that left the program open from
    // one that ended with status 0.
    std::optional<int> m_nExit;
    std::unique_ptr<CScriptRunner> m_pRunner;
};

TEST_F(ScriptRunnerTest, ShortScriptEndToEnd)
{
    Run("# a short session\n"
        "type EditName \"Vorla \\\"7\\\"\"\n"
        "click BtnHello\n"
        "select CmbRate \"50\"\n"
        "tick ChkLog on\n"
        "tick OptMulti on\n"
        "choose \"File\" \"Greet\"   # the & and the shortcut are not written\n"
        "expect LblStatus \"greeted\"\n"
        "expect EditName \"Vorla \\\"7\\\"\"\n"
        "expect ChkLog \"checked\"\n"
        "expect OptSingle \"unchecked\"\n"
        "expect BtnHello \"&Hello\"\n"
        "expect frmTest \"Script Test\"\n"
        "print LstLog\n"
        "quit\n");
    // The output is compared as a whole to pin down its form: the step without its comment,
    // whatever the step reports, then ok or FAIL, and one summary line at the end.
    EXPECT_EQ(Output(), "type EditName \"Vorla \\\"7\\\"\"\nok\n"
                        "click BtnHello\nok\n"
                        "select CmbRate \"50\"\nok\n"
                        "tick ChkLog on\nok\n"
                        "tick OptMulti on\nok\n"
                        "choose \"File\" \"Greet\"\nok\n"
                        "expect LblStatus \"greeted\"\nok\n"
                        "expect EditName \"Vorla \\\"7\\\"\"\nok\n"
                        "expect ChkLog \"checked\"\nok\n"
                        "expect OptSingle \"unchecked\"\nok\n"
                        "expect BtnHello \"&Hello\"\nok\n"
                        "expect frmTest \"Script Test\"\nok\n"
                        "print LstLog\nLstLog: first line\nLstLog: second line\nok\n"
                        "quit\nok\n"
                        "script: 14 of 14 steps run, none failed\n");
    EXPECT_EQ(m_nExit, 0);
    // With bAskOnClose off, the quit step closes the main window without a question.
    EXPECT_FALSE(m_pWindow->isVisible());
    // Typed key by key: the change handler saw every stage of the text.
    ASSERT_EQ(m_pWindow->edits.size(), 9);
    // Vorla "7" has 5 + 1 + 3 = 9 characters, which gives the nine edits counted above, beginning
    // with the first letter alone.
    EXPECT_EQ(m_pWindow->edits.front(), "V");
    EXPECT_EQ(m_pWindow->edits.back(), "Vorla \"7\"");
    EXPECT_EQ(m_pWindow->nHello, 1);
    EXPECT_EQ(m_pWindow->activated, QStringList{"50"});
    EXPECT_EQ(m_pWindow->CmbRate->currentText(), "50");
}

TEST_F(ScriptRunnerTest, AllPassedWithoutQuitLeavesTheProgramOpenWithItsOwnDialogs)
{
    // The runner answers dialogs with an object of its own during the run. Comparing the addresses
    // shows that the earlier one is back in place when the script is over.
    IDialogs *pBefore = &Dialogs();
    Run("click BtnHello\nexpect LblStatus \"hello 1\"\n");
    // Without a quit step and without a failure the exit callback is not called at all.
    EXPECT_FALSE(m_nExit);
    EXPECT_TRUE(m_pWindow->isVisible());
    EXPECT_EQ(&Dialogs(), pBefore);
    EXPECT_TRUE(Has("script: 2 of 2 steps run, none failed\n"));
}

TEST_F(ScriptRunnerTest, FailingExpectFailsTheRunButTheNextStepsGoOn)
{
    Run("expect LblStatus \"nope\"\nclick BtnHello\nexpect LblStatus \"hello 1\"\n");
    // The failure names the actual and the expected text, and the summary gives the line of the
    // failed step. Both later steps still run.
    EXPECT_EQ(Output(), "expect LblStatus \"nope\"\nFAIL: LblStatus is \"ready\", not \"nope\"\n"
                        "click BtnHello\nok\n"
                        "expect LblStatus \"hello 1\"\nok\n"
                        "script: 3 of 3 steps run, 1 failed (line 1)\n");
    // There is no quit in this script: the failure alone makes the runner call the exit callback,
    // with status 1.
    EXPECT_EQ(m_nExit, 1);
}

// One step that must fail, and the complete reason expected after "FAIL: ".
struct FailCase {
    const char *szStep;
    const char *szReason;
};

// Adds the parameter to the ordinary fixture, so each case gets its own window and cannot be
// disturbed by the one before.
class ScriptRunnerFailTest : public ScriptRunnerTest, public ::testing::WithParamInterface<FailCase> {};

TEST_P(ScriptRunnerFailTest, StepFailsWithItsReason)
{
    // The click that follows shows that the run continues after the failure, whatever kind of step
    // failed.
    Run(std::string(GetParam().szStep) + "\nclick BtnHello\n");
    // The line feed at the end makes the reason match in full and not just as the beginning of a
    // longer one.
    EXPECT_TRUE(Has(std::string(GetParam().szStep) + "\nFAIL: " + GetParam().szReason + "\n")) << Output();
    EXPECT_TRUE(Has("click BtnHello\nok\n")) << Output();
    EXPECT_EQ(m_nExit, 1);
}

// Some cases mark fine distinctions. Expect reads a hidden label, while key refuses it as hidden.
// A plain frame fails even against an empty text, because having no text is not the same as
// showing an empty one. A list's text is its entries joined by line feeds, so its first entry
// alone does not match.
INSTANTIATE_TEST_SUITE_P(
    Steps, ScriptRunnerFailTest,
    ::testing::Values(
        FailCase{"click NoSuch", "no control NoSuch (ravix-demo --list-controls lists every control)"},
        FailCase{"click BtnDisabled", "BtnDisabled is disabled"},
        FailCase{"click LblStatus", "LblStatus is a QLabel; click works on buttons"},
        FailCase{"expect LblHidden \"other\"", "LblHidden is \"secret\", not \"other\""},
        FailCase{"expect FrmPlain \"\"", "FrmPlain is a QFrame, which shows no text"},
        FailCase{"expect LstLog \"first line\"", "LstLog is \"first line\\nsecond line\", not \"first line\""},
        FailCase{"type EditReadOnly \"x\"", "EditReadOnly is read-only"},
        FailCase{"type CmbRate \"75\"", "CmbRate is a combo box without an edit field (use select)"},
        FailCase{"type LblStatus \"x\"", "LblStatus is a QLabel; type works on edit boxes and editable combo boxes"},
        FailCase{"select CmbRate \"75\"", "CmbRate has no entry \"75\" (its entries: \"10\", \"50\", \"100\")"},
        FailCase{"select LstLog \"third line\"",
                 "LstLog has no entry \"third line\" (its entries: \"first line\", \"second line\")"},
        FailCase{"tick BtnHello on", "BtnHello is not a check or option button"},
        FailCase{"tick OptSingle off", "OptSingle is an option button: it is switched off by choosing another one"},
        FailCase{"key LblHidden x", "LblHidden is hidden"},
        FailCase{"choose \"Edit\" \"Undo\"", "there is no menu \"Edit\" (menus: \"File\", \"Help\")"},
        FailCase{"choose \"File\" \"Open\"", "the menu \"File\" has no entry \"Open\" (its entries: \"Greet\", \"Exit\")"},
        FailCase{"choose \"File\" \"Exit\"", "the menu \"File\" entry \"Exit\" is disabled"},
        FailCase{"choose \"Help\" \"Contents\"", "the menu \"Help\" is disabled"},
        FailCase{"print NoSuch", "no control NoSuch (ravix-demo --list-controls lists every control)"}));

TEST_F(ScriptRunnerTest, TypeReplacesTheTextKeyByKey)
{
    // setText emits no textEdited, so the old text does not appear in the list of edits checked
    // below.
    m_pWindow->EditName->setText("old text");
    Run("type EditName \"ab\"\n"
        "type EditShort \"12345\"\n"
        "type CmbAddr \"3= 10.1.2\"\n"
        "type PlnNotes \"x\\ny\"\n"
        "expect EditName \"ab\"\n"
        "expect EditShort \"123\"\n"
        "expect CmbAddr \"3= 10.1.2\"\n"
        "expect PlnNotes \"x\\ny\"\n"
        "type EditName \"\"\n"
        "expect EditName \"\"\n");
    EXPECT_TRUE(Has("script: 10 of 10 steps run, none failed")) << Output();
    // The first key replaced the old text; emptying the box is an edit too.
    EXPECT_EQ(m_pWindow->edits, (QStringList{"a", "ab", ""}));
    ASSERT_FALSE(m_pWindow->addrEdits.isEmpty());
    EXPECT_EQ(m_pWindow->addrEdits.front(), "3");
    EXPECT_EQ(m_pWindow->addrEdits.back(), "3= 10.1.2");
}

TEST_F(ScriptRunnerTest, KeysArriveAsKeyEvents)
{
    // Keyboard focus needs an active window; without one, focusWidget() could return null and the
    // checks at the end would prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_pWindow.get()));
    Run("type EditName \"abc\"\n"
        "key EditName Enter\n"
        "expect LblStatus \"entered abc\"\n"
        "key EditName x\n"
        "key EditName \" \"\n"
        "expect EditName \"abcx \"\n"
        "key EditName Tab\n");
    EXPECT_TRUE(Has("script: 7 of 7 steps run, none failed")) << Output();
    // Two checks are needed: Tab must have taken the focus from EditName and given it to another
    // widget, not just dropped it.
    EXPECT_NE(QApplication::focusWidget(), m_pWindow->EditName);
    EXPECT_NE(QApplication::focusWidget(), nullptr);
}

TEST_F(ScriptRunnerTest, SelectIsAUsersChoice)
{
    // The label changes through itemActivated, so the step has to activate the entry as a user
    // does and not merely make it current.
    Run("select LstLog \"second line\"\n"
        "expect LblStatus \"picked second line\"\n"
        "select CmbAddr \"1= 10.0.0.2\"\n"
        "expect CmbAddr \"1= 10.0.0.2\"\n");
    EXPECT_TRUE(Has("script: 4 of 4 steps run, none failed")) << Output();
    EXPECT_EQ(m_pWindow->LstLog->currentRow(), 1);
    // A choice from the list is no typing.
    EXPECT_TRUE(m_pWindow->addrEdits.isEmpty());
}

TEST_F(ScriptRunnerTest, UnansweredMessageBoxIsDismissedSafelyAndFailsItsStep)
{
    // With nothing queued, a Yes/No box is dismissed with No. The handler carries on with that
    // answer, so the label reads "no" and the second step passes although the first one failed.
    Run("click BtnAsk\nexpect LblStatus \"no\"\n");
    // The report of the box indents the second line of its text by two blanks, while the FAIL line
    // repeats the text unchanged.
    EXPECT_EQ(Output(), "click BtnAsk\n"
                        "message box (no answer queued, dismissed with no): Really?\n  All boards stop.\n"
                        "FAIL: a message box opened with no answer queued: \"Really?\nAll boards stop.\"\n"
                        "expect LblStatus \"no\"\nok\n"
                        "script: 2 of 2 steps run, 1 failed (line 1)\n");
    EXPECT_EQ(m_nExit, 1);
}

TEST_F(ScriptRunnerTest, QueuedAnswersAnswerTheNextBoxes)
{
    // Gives the queued answer, the label text the handler leaves, and whether the run passes with
    // that answer.
    struct Case {
        const char *szAnswer, *szStatus;
        bool bPasses;
    };
    const Case cases[] = {
        {"yes", "yes", true},
        {"no", "no", true},
        {"cancel", "no", true}, // closing a Yes/No box
        {"ok", "no", false},    // no OK button: dismissed with No
    };
    for (const Case &c : cases) {
        // Adds the answer to any failure message, as the same checks run once for each case.
        SCOPED_TRACE(c.szAnswer);
        Run(std::string("answer ") + c.szAnswer + "\nclick BtnAsk\n");
        EXPECT_EQ(m_pWindow->LblStatus->text(), c.szStatus);
        // No script here has a quit, so a passing run leaves the status empty and a failing one
        // sets it. The two flags must therefore be opposite.
        EXPECT_EQ(m_nExit.has_value(), !c.bPasses) << Output();
        if (!c.bPasses) {
            EXPECT_TRUE(Has("FAIL: the queued answer ok does not fit a message box with Yes and No")) << Output();
        }
    }

    // Answers are used in order, one per box.
    Run("answer no\nanswer yes\nclick BtnAsk\nexpect LblStatus \"no\"\nclick BtnAsk\nexpect LblStatus \"yes\"\n");
    // With the two answers swapped, both expect steps would fail and the status would be set, so
    // an empty status proves the order.
    EXPECT_FALSE(m_nExit) << Output();
}

TEST_F(ScriptRunnerTest, AnswerNoBoxAskedForFailsTheRun)
{
    // An answer left over at the end is a failure of the run but of no single step: the summary
    // counts it separately, and the status is still 1.
    Run("answer yes\nclick BtnHello\n");
    EXPECT_TRUE(Has("FAIL: answer yes was queued, but no dialog asked for it\n"
                    "script: 2 of 2 steps run, none failed, 1 failure outside the steps\n"))
        << Output();
    EXPECT_EQ(m_nExit, 1);
}

TEST_F(ScriptRunnerTest, ColourDialogTakesTheQueuedColour)
{
    // #FF8000 has red 255 and green 128, which the program stores as 255 + 256 * 128 = 33023, the
    // number the label shows.
    Run("color #FF8000\nclick BtnColor\nexpect LblStatus \"33023\"\n"
        "color cancel\nclick BtnColor\nexpect LblStatus \"cancelled\"\n");
    EXPECT_TRUE(Has("colour dialog (answered #FF8000): offered #0000FF\n")) << Output();
    EXPECT_FALSE(m_nExit) << Output();

    // With no colour queued the dialog counts as cancelled: the handler gets no value and goes its
    // normal way, but the step that opened the dialog fails.
    Run("click BtnColor\n");
    EXPECT_TRUE(Has("colour dialog (no colour queued, cancelled): offered #0000FF\n"
                    "FAIL: a colour dialog opened with no colour queued\n"))
        << Output();
    EXPECT_EQ(m_pWindow->LblStatus->text(), "cancelled");
    EXPECT_EQ(m_nExit, 1);
}

TEST_F(ScriptRunnerTest, StepsActInsideAModalDialog)
{
    // The first click gets its ok while its handler is still inside exec; otherwise the steps
    // meant for the dialog could not start. The last step, in turn, must wait until that handler
    // has returned and set the label.
    Run("click BtnOpen\n"
        "expect dlgTest \"Test Dialog\"\n"
        "click BtnHello\n"
        "type EditDlgText \"inside\"\n"
        "click BtnDlgOk\n"
        "expect frmTest.LblStatus \"accepted inside\"\n");
    // Each ok in step order; the main window is out of reach while the dialog
    // is open; the step after the dialog sees what its opener did on return.
    EXPECT_EQ(Output(), "click BtnOpen\nok\n"
                        "expect dlgTest \"Test Dialog\"\nok\n"
                        "click BtnHello\nFAIL: BtnHello is behind the modal window dlgTest\n"
                        "type EditDlgText \"inside\"\nok\n"
                        "click BtnDlgOk\nok\n"
                        "expect frmTest.LblStatus \"accepted inside\"\nok\n"
                        "script: 6 of 6 steps run, 1 failed (line 3)\n");
    // The refused click did not reach the button's handler behind the dialog.
    EXPECT_EQ(m_pWindow->nHello, 0);

    // Escape rejects a QDialog by default, so a key sent to the edit box closes the dialog as it
    // would for a user.
    Run("click BtnOpen\nkey EditDlgText Escape\nexpect LblStatus \"rejected\"\n");
    EXPECT_TRUE(Has("script: 3 of 3 steps run, none failed")) << Output();
}

TEST_F(ScriptRunnerTest, NextStepWaitsForAHandlerThatKeepsEventsGoing)
{
    // The handler runs its own event loop for 100 ms, so free events alone do not mean that the
    // click is finished. The label would still read "working" if the next step started then.
    Run("click BtnBusy\nexpect LblStatus \"worked\"\n");
    EXPECT_EQ(Output(), "click BtnBusy\nok\nexpect LblStatus \"worked\"\nok\n"
                        "script: 2 of 2 steps run, none failed\n");
}

TEST_F(ScriptRunnerTest, MessageBoxInsideADialogFailsTheStepThatOpenedIt)
{
    Run("click BtnOpen\nclick BtnDlgAsk\nclick BtnDlgCancel\n");
    EXPECT_EQ(Output(), "click BtnOpen\nok\n"
                        "click BtnDlgAsk\n"
                        "message box (no answer queued, dismissed with no): Sure?\n"
                        "FAIL: a message box opened with no answer queued: \"Sure?\"\n"
                        "click BtnDlgCancel\nok\n"
                        "script: 3 of 3 steps run, 1 failed (line 2)\n");
}

TEST_F(ScriptRunnerTest, ScriptEndingInsideADialogStillEnds)
{
    // The last step ends with the dialog still open and its exec still running. The run has to
    // finish all the same, and the exit callback then closes the dialog.
    Run("click BtnOpen\nexpect EditDlgText \"typed\"\n");
    EXPECT_EQ(Output(), "click BtnOpen\nok\n"
                        "expect EditDlgText \"typed\"\nFAIL: EditDlgText is \"\", not \"typed\"\n"
                        "script: 2 of 2 steps run, 1 failed (line 2)\n");
    EXPECT_EQ(m_nExit, 1);
    // Confirms that closing the dialog in the exit callback really ended the modal state.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(ScriptRunnerTest, WaitEndsWhenTheTextShowsOrFailsOnTimeOut)
{
    // A wait is met by a part of the text, here "at last" in "done at last", whereas expect needs
    // the whole text. The timer needs 100 ms, well within the 10 seconds allowed.
    Run("click BtnLater\nwait LblLater \"at last\" 10\nexpect LblLater \"done at last\"\n");
    EXPECT_TRUE(Has("wait LblLater \"at last\" 10\nok\n")) << Output();
    EXPECT_FALSE(m_nExit) << Output();

    // The label keeps its text from the first run. A control that does not exist is reported after
    // the full time and not at once, so a wait can also cover a control that appears later.
    Run("wait LblLater \"never\" 0.2\nwait LblNone \"x\" 0.1\n");
    EXPECT_TRUE(Has("wait LblLater \"never\" 0.2\nFAIL: after 0.2 s LblLater is \"done at last\", without \"never\"\n"))
        << Output();
    EXPECT_TRUE(Has("wait LblNone \"x\" 0.1\nFAIL: after 0.1 s no control LblNone; did you mean LblName (\"Name:\")?\n")) << Output();
    EXPECT_EQ(m_nExit, 1);
}

TEST_F(ScriptRunnerTest, SleepIsATimer)
{
    // Steps keep their order across a sleep while the window goes on working.
    Run("click BtnLater\nsleep 0.3\nexpect LblLater \"done at last\"\n");
    // The window's 100 ms timer has to fire within the 0.3 s of sleep, which it can do only if the
    // event loop keeps running meanwhile.
    EXPECT_TRUE(Has("script: 3 of 3 steps run, none failed")) << Output();
}

TEST_F(ScriptRunnerTest, NameInItsWindowWhenNotUnique)
{
    // A second window with a label of the same name; it lives on the stack and is gone when the
    // test ends.
    QMainWindow other;
    other.setObjectName("frmOther");
    auto *pLabel = new QLabel("other");
    pLabel->setObjectName("LblStatus");
    other.setCentralWidget(pLabel);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));

    // The bare name fails even though the main window has such a label, because the runner does
    // not pick one window by itself. A name with its window works for either.
    Run("expect LblStatus \"ready\"\n"
        "expect frmTest.LblStatus \"ready\"\n"
        "expect frmOther.LblStatus \"other\"\n"
        "expect frmNone.LblStatus \"x\"\n"
        "expect frmOther.BtnHello \"&Hello\"\n");
    // A wrong window and a wrong control are reported differently: for frmNone the same control
    // name is suggested in the windows that have it, while for frmOther the window is confirmed
    // and only the control is missing.
    EXPECT_EQ(Output(), "expect LblStatus \"ready\"\n"
                        "FAIL: LblStatus is not unique: it is in frmOther, frmTest (write WINDOW.LblStatus)\n"
                        "expect frmTest.LblStatus \"ready\"\nok\n"
                        "expect frmOther.LblStatus \"other\"\nok\n"
                        "expect frmNone.LblStatus \"x\"\n"
                        "FAIL: no control frmNone.LblStatus and no window frmNone; did you mean "
                        "frmOther.LblStatus (\"other\") or frmTest.LblStatus (\"ready\")?\n"
                        "expect frmOther.BtnHello \"&Hello\"\nFAIL: the window frmOther has no control BtnHello "
                        "(ravix-demo --list-controls lists every control)\n"
                        "script: 5 of 5 steps run, 3 failed (lines 1, 4, 5)\n");
}

TEST_F(ScriptRunnerTest, AControlByItsCaptionWhenUniqueInItsWindow)
{
    QLayout *pLayout = m_pWindow->centralWidget()->layout();
    // The two captions are equal once the & is removed, so "Twice" fits both buttons and the step
    // has to fail instead of clicking one of them.
    Named(pLayout, "BtnTwice1", new QPushButton("Twice"));
    Named(pLayout, "BtnTwice2", new QPushButton("Tw&ice"));
    Run("click \"Hello\"\n"          // the & is not written
        "expect LblStatus \"hello 1\"\n"
        "type \"Name:\" \"Vorla\"\n"    // a label's caption names the box it labels
        "expect EditName \"Vorla\"\n"
        "tick \"Log File\" on\n"
        "expect \"Log File\" \"checked\"\n"
        "click \"Disabled\"\n"
        "click \"Twice\"\n"
        "click \"Helo\"\n"
        // Inside the modal dialog its own "Ask" is meant, not the main window's.
        "click BtnOpen\n"
        "answer yes\n"
        "click \"Ask\"\n"
        "click \"OK\"\n"
        "expect LblStatus \"accepted \"\n");
    EXPECT_TRUE(Has("click \"Hello\"\nok\nexpect LblStatus \"hello 1\"\nok\n")) << Output();
    EXPECT_TRUE(Has("expect EditName \"Vorla\"\nok\n")) << Output();
    EXPECT_TRUE(Has("expect \"Log File\" \"checked\"\nok\n")) << Output();
    // A control named by its caption appears in messages as it was written, in quotes, and not
    // under its object name.
    EXPECT_TRUE(Has("click \"Disabled\"\nFAIL: \"Disabled\" is disabled\n")) << Output();
    EXPECT_TRUE(Has("click \"Twice\"\nFAIL: \"Twice\" is the caption of 2 controls in frmTest (BtnTwice1, BtnTwice2); "
                    "name the control\n"))
        << Output();
    EXPECT_TRUE(Has("click \"Helo\"\nFAIL: no control has the caption \"Helo\"; did you mean BtnHello (\"Hello\")?\n"))
        << Output();
    // The text of the box shows which button was pressed: BtnDlgAsk asks "Sure?", while BtnAsk in
    // the main window asks "Really?".
    EXPECT_TRUE(Has("click \"Ask\"\nmessage box (answered yes): Sure?\nok\n")) << Output();
    // Nothing was typed in the dialog, so the label ends in the blank that stands before the empty
    // edit text.
    EXPECT_TRUE(Has("expect LblStatus \"accepted \"\nok\n")) << Output();
    EXPECT_TRUE(Has("script: 14 of 14 steps run, 3 failed (lines 7, 8, 9)\n")) << Output();
}

TEST_F(ScriptRunnerTest, AnUnknownNameFailsWithTheNearestNames)
{
    // The four names cover a missing letter, a caption written as a name, a part of a name, and a
    // name near to none. The last one gets a pointer to --list-controls instead of a suggestion.
    Run("click BtnHelo\nclick Hello\nexpect Status \"ready\"\nprint Nothing\n");
    EXPECT_TRUE(Has("click BtnHelo\nFAIL: no control BtnHelo; did you mean BtnHello (\"Hello\")?\n")) << Output();
    // A caption written as a name: the control with that caption.
    EXPECT_TRUE(Has("click Hello\nFAIL: no control Hello; did you mean BtnHello (\"Hello\")?\n")) << Output();
    EXPECT_TRUE(Has("FAIL: no control Status; did you mean LblStatus (\"ready\")?\n")) << Output();
    EXPECT_TRUE(Has("print Nothing\nFAIL: no control Nothing (ravix-demo --list-controls lists every control)\n"))
        << Output();
}

TEST_F(ScriptRunnerTest, PrintMarksDisabledAndHiddenControls)
{
    // The list is disabled and the edit box emptied to show the marker on each printed line and
    // the form of an empty text.
    m_pWindow->LstLog->setEnabled(false);
    m_pWindow->EditName->clear();
    Run("print BtnDisabled\nprint LblHidden\nprint LstLog\nprint PlnNotes\nprint EditName\nprint ChkLog\n"
        "print frmTest\n");
    // An empty text prints the name and the colon without a blank after it. A text of several
    // lines repeats the name, and the marker if there is one, on each line.
    EXPECT_EQ(Output(), "print BtnDisabled\nBtnDisabled: Disabled [disabled]\nok\n"
                        "print LblHidden\nLblHidden: secret [hidden]\nok\n"
                        "print LstLog\nLstLog: first line [disabled]\nLstLog: second line [disabled]\nok\n"
                        "print PlnNotes\nPlnNotes: one\nPlnNotes: two\nok\n"
                        "print EditName\nEditName:\nok\n"
                        "print ChkLog\nChkLog: unchecked\nok\n"
                        "print frmTest\nfrmTest: Script Test\nok\n"
                        "script: 7 of 7 steps run, none failed\n");

    // An empty list still has to print one line; otherwise nothing would show that the control was
    // found or that it is disabled.
    m_pWindow->LstLog->clear();
    m_pWindow->hide();
    Run("print LstLog\nprint frmTest\n");
    // The list gets no [hidden] although its window is hidden: the marker tells whether the
    // control is hidden within its window, and the window reports its own state.
    EXPECT_TRUE(Has("print LstLog\nLstLog: [disabled]\nok\nprint frmTest\nfrmTest: Script Test [hidden]\nok\n"))
        << Output();
}

TEST_F(ScriptRunnerTest, ScreenshotWritesThePngOfTheWindow)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The blank in the file name makes the quotes in the script necessary.
    std::string szFile = dir.filePath("main window.png").toStdString();
    Run("screenshot EditName \"" + szFile + "\"\n"
        "screenshot EditName \"" + dir.filePath("no such folder/shot.png").toStdString() + "\"\n");
    EXPECT_TRUE(Has("screenshot EditName \"" + szFile + "\"\nok\n")) << Output();
    QImage shot(QString::fromStdString(szFile), "PNG");
    ASSERT_FALSE(shot.isNull());
    // The step names an edit box, but the picture shows the whole window. It is measured in device
    // pixels, hence the factor.
    EXPECT_EQ(shot.size(), m_pWindow->size() * m_pWindow->devicePixelRatio());
    // The check stops after the colon, so the reason that follows is not tied to one wording.
    EXPECT_TRUE(Has("FAIL: cannot write " + dir.filePath("no such folder/shot.png").toStdString() + ": ")) << Output();
}

TEST_F(ScriptRunnerTest, QuitAsClosingTheMainWindow)
{
    m_pWindow->bAskOnClose = true;
    // The first quit is refused, so the run goes on with the expect step. The second one closes
    // the window and ends the script before the last click, which gives 5 of 6 steps.
    Run("answer no\nquit\nexpect frmTest \"Script Test\"\nanswer yes\nquit\nclick BtnHello\n");
    EXPECT_EQ(Output(), "answer no\nok\n"
                        "quit\nmessage box (answered no): Exit?\n"
                        "FAIL: the main window did not close (its exit was refused)\n"
                        "expect frmTest \"Script Test\"\nok\n"
                        "answer yes\nok\n"
                        "quit\nmessage box (answered yes): Exit?\nok\n"
                        "script: 5 of 6 steps run, 1 failed (line 2)\n");
    // The second quit succeeded, but the refused first one still counts, so the status is 1 and
    // not 0.
    EXPECT_EQ(m_nExit, 1);
    EXPECT_FALSE(m_pWindow->isVisible());
    EXPECT_EQ(m_pWindow->nHello, 0);
}

TEST_F(ScriptRunnerTest, NoStepStartsWhileTheDriverWaits)
{
    int nBusyChecks = 0;
    bool bStartedWhileBusy = false;
    // The callback reports the driver as busy for its first five calls and as free from the sixth
    // on. A step writes its line to the output when it starts, so any output during a busy call
    // means that it did not wait.
    Run("click BtnHello\nexpect LblStatus \"hello 1\"\n", [&] {
        ++nBusyChecks;
        bool bBusy = nBusyChecks <= 5;
        if (bBusy && !m_out.str().empty())
            bStartedWhileBusy = true;
        return bBusy;
    });
    // Shows that the runner kept asking until the driver was free, and did not give up or go on
    // after one busy reply.
    EXPECT_GT(nBusyChecks, 5);
    EXPECT_FALSE(bStartedWhileBusy);
    EXPECT_TRUE(Has("script: 2 of 2 steps run, none failed")) << Output();
}

TEST_F(ScriptRunnerTest, ScriptFileThatDoesNotParseIsRefusedWithItsLines)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::string szPath = dir.filePath("bad.txt").toStdString();
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // it is read.
    std::ofstream(szPath) << "click Connect\nclik Connect\nwait EvtLogWnd \"OK\"\n";
    std::ostringstream err;
    // The first line is valid, yet no steps are returned: one bad line refuses the whole script,
    // so it cannot run in part.
    EXPECT_FALSE(LoadScript(szPath, err));
    // Each message starts with the path and the line, and the error stream receives one line for
    // each bad script line.
    EXPECT_EQ(err.str(), szPath + ": line 2: unknown step clik (steps: click, type, key, select, tick, choose, answer, "
                                  "color, wait, expect, print, sleep, screenshot, quit)\n" +
                             szPath + ": line 3: missing the seconds (write: wait NAME \"text\" SECONDS)\n");

    std::ostringstream missing;
    EXPECT_FALSE(LoadScript(dir.filePath("none.txt").toStdString(), missing));
    EXPECT_EQ(missing.str(), dir.filePath("none.txt").toStdString() + ": cannot read the script: No such file or directory\n");

    std::ostringstream folder;
    // On Linux, opening a folder for reading can succeed and only the reading fails, so a folder
    // needs a check and a message of its own.
    EXPECT_FALSE(LoadScript(dir.path().toStdString(), folder));
    EXPECT_NE(folder.str().find("cannot read the script: it is a folder"), std::string::npos) << folder.str();

    std::string szGood = dir.filePath("good.txt").toStdString();
    std::ofstream(szGood) << "# nothing but\nclick Connect\n";
    std::ostringstream none;
    std::optional<std::vector<ScriptStep>> steps = LoadScript(szGood, none);
    ASSERT_TRUE(steps);
    ASSERT_EQ(steps->size(), 1u);
    EXPECT_EQ(steps->front().nLine, 2);
    EXPECT_EQ(none.str(), "");
}

} // namespace
} // namespace demo

// The tests need a main of their own because a QApplication has to exist before the first widget
// is made and must outlive the tests.
int main(int argc, char **argv)
{
    // Has to be set before the QApplication is constructed, as Qt chooses its platform plugin
    // there. With offscreen the tests need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // Closing a test window must not end anything.
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    // The result of the tests becomes the exit code of the process, so a test driver sees a
    // failure.
    return RUN_ALL_TESTS();
}
