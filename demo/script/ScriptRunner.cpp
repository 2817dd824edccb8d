#include "script/ScriptRunner.h"

#include "app/DriverEvents.h"
#include "script/ScriptedDialogs.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImageWriter>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>

namespace demo {

namespace {

// Retry pace while the driver waits inside a call, or while a step's action
// has not returned and no modal window of its own is open.
constexpr int DEFER_MS = 20;
constexpr int WAIT_POLL_MS = 50;

std::string Str(const QString &text) { return text.toStdString(); }
QString QStr(const std::string &text) { return QString::fromStdString(text); }

// A text as a script writes it, so that a failure can be pasted into a step.
std::string ScriptQuoted(const QString &text)
{
    std::string szOut = "\"";
    for (char c : Str(text)) {
        if (c == '"')
            szOut += "\\\"";
        else if (c == '\\')
            szOut += "\\\\";
        else if (c == '\n')
            szOut += "\\n";
        else
            szOut += c;
    }
    return szOut + "\"";
}

std::string Joined(const std::vector<std::string> &parts)
{
    std::string szOut;
    for (const std::string &sz : parts)
        szOut += (szOut.empty() ? "" : ", ") + sz;
    return szOut;
}

std::string WindowLabel(const QWidget *pWindow)
{
    if (!pWindow->objectName().isEmpty())
        return Str(pWindow->objectName());
    return "the unnamed window " + ScriptQuoted(pWindow->windowTitle());
}

// ---- finding controls -------------------------------------------------------

// Widgets of that object name: the windows themselves and the controls inside
// each window (a dialog parented to the main window counts as its own window).
std::vector<QWidget *> ControlsNamed(const QString &name, const QWidget *pOnlyWindow)
{
    std::vector<QWidget *> found;
    for (QWidget *pWindow : QApplication::topLevelWidgets()) {
        if (pOnlyWindow && pWindow != pOnlyWindow)
            continue;
        if (pWindow->objectName() == name)
            found.push_back(pWindow);
        for (QWidget *pChild : pWindow->findChildren<QWidget *>(name)) {
            if (pChild->window() == pWindow)
                found.push_back(pChild);
        }
    }
    return found;
}

struct Found {
    QWidget *pWidget = nullptr;
    std::string szError;
};

Found OneOf(const std::vector<QWidget *> &found, const std::string &szName)
{
    if (found.size() == 1)
        return {found[0], {}};
    std::set<std::string> windows;
    for (QWidget *p : found)
        windows.insert(WindowLabel(p->window()));
    if (windows.size() == 1)
        return {nullptr, szName + " names " + std::to_string(found.size()) + " controls in " + *windows.begin()};
    return {nullptr, szName + " is not unique: it is in " + Joined({windows.begin(), windows.end()}) +
                         " (write WINDOW." + szName + ")"};
}

// NAME, or WINDOW.NAME when the name alone is not unique.
Found FindControl(const std::string &szName)
{
    QString name = QStr(szName);
    std::vector<QWidget *> found = ControlsNamed(name, nullptr);
    if (!found.empty())
        return OneOf(found, szName);
    qsizetype nDot = name.indexOf('.');
    if (nDot <= 0)
        return {nullptr, "there is no control " + szName};
    QString windowName = name.left(nDot), controlName = name.mid(nDot + 1);
    std::vector<QWidget *> windows;
    for (QWidget *pWindow : QApplication::topLevelWidgets()) {
        if (pWindow->objectName() == windowName)
            windows.push_back(pWindow);
    }
    if (windows.empty())
        return {nullptr, "there is no control " + szName + " and no window " + Str(windowName)};
    if (windows.size() > 1)
        return {nullptr, std::to_string(windows.size()) + " windows are named " + Str(windowName)};
    found = ControlsNamed(controlName, windows[0]);
    if (found.empty())
        return {nullptr, "the window " + Str(windowName) + " has no control " + Str(controlName)};
    return OneOf(found, Str(controlName));
}

// ---- what a control shows -------------------------------------------------------

std::optional<QString> ControlText(QWidget *p)
{
    if (p->isWindow())
        return p->windowTitle();
    if (auto *pList = qobject_cast<QListWidget *>(p)) {
        QStringList lines;
        for (int i = 0; i < pList->count(); ++i)
            lines << pList->item(i)->text();
        return lines.join('\n');
    }
    if (auto *pEdit = qobject_cast<QLineEdit *>(p))
        return pEdit->text();
    if (auto *pText = qobject_cast<QTextEdit *>(p))
        return pText->toPlainText();
    if (auto *pPlain = qobject_cast<QPlainTextEdit *>(p))
        return pPlain->toPlainText();
    if (auto *pCombo = qobject_cast<QComboBox *>(p))
        return pCombo->currentText();
    if (auto *pCheck = qobject_cast<QCheckBox *>(p); pCheck && pCheck->checkState() == Qt::PartiallyChecked)
        return QStringLiteral("partially checked");
    if (qobject_cast<QCheckBox *>(p) || qobject_cast<QRadioButton *>(p))
        return static_cast<QAbstractButton *>(p)->isChecked() ? QStringLiteral("checked") : QStringLiteral("unchecked");
    if (auto *pButton = qobject_cast<QAbstractButton *>(p))
        return pButton->text();
    if (auto *pLabel = qobject_cast<QLabel *>(p))
        return pLabel->text();
    if (auto *pGroup = qobject_cast<QGroupBox *>(p))
        return pGroup->title();
    if (auto *pSpin = qobject_cast<QAbstractSpinBox *>(p))
        return pSpin->text();
    return std::nullopt;
}

std::string NoText(QWidget *p, const std::string &szName)
{
    return szName + " is a " + p->metaObject()->className() + ", which shows no text";
}

bool IsHidden(QWidget *p) { return p->isWindow() ? !p->isVisible() : !p->isVisibleTo(p->window()); }

// ---- acting as a user ----------------------------------------------------------

// Why a user could not reach the control now; empty when they could.
std::string Unreachable(QWidget *p, const std::string &szName)
{
    QWidget *pWindow = p->window();
    if (!pWindow->isVisible())
        return pWindow == p ? "the window " + szName + " is not shown"
                            : "the window " + WindowLabel(pWindow) + " of " + szName + " is not shown";
    if (!p->isVisible())
        return szName + " is hidden";
    if (!p->isEnabled())
        return szName + " is disabled";
    // A modal window takes every click and key while it is open.
    QWidget *pModal = QApplication::activeModalWidget();
    if (pModal && pModal != pWindow && !pModal->isAncestorOf(pWindow)) {
        bool bBlocks = pModal->windowModality() == Qt::ApplicationModal ||
                       (pModal->windowModality() == Qt::WindowModal && pWindow->isAncestorOf(pModal));
        if (bBlocks)
            return szName + " is behind the modal window " + WindowLabel(pModal);
    }
    return {};
}

void ClickFocus(QWidget *p)
{
    if (p->focusPolicy() & Qt::ClickFocus)
        p->setFocus(Qt::MouseFocusReason);
}

// A key press and its release, delivered as Qt delivers a keyboard's: to the
// widget and on to its parents while nobody takes it.
void SendKey(QWidget *p, int nKey, const QString &text)
{
    QPointer<QWidget> pTarget(p);
    QKeyEvent press(QEvent::KeyPress, nKey, Qt::NoModifier, text);
    QCoreApplication::sendEvent(pTarget, &press);
    if (!pTarget)
        return;
    QKeyEvent release(QEvent::KeyRelease, nKey, Qt::NoModifier, text);
    QCoreApplication::sendEvent(pTarget, &release);
}

void SendCharacter(QWidget *p, char32_t c)
{
    if (c == '\n') {
        SendKey(p, Qt::Key_Return, QStringLiteral("\r"));
        return;
    }
    int nKey = Qt::Key_unknown;
    if (c >= 'a' && c <= 'z')
        nKey = Qt::Key_A + static_cast<int>(c - 'a');
    else if (c >= 0x20 && c < 0x7F)
        nKey = static_cast<int>(c); // Qt's key codes of the printable ASCII characters are the characters
    SendKey(p, nKey, QString::fromUcs4(&c, 1));
}

std::string DoClick(QWidget *p, const std::string &szName)
{
    auto *pButton = qobject_cast<QAbstractButton *>(p);
    if (!pButton)
        return szName + " is a " + p->metaObject()->className() + "; click works on buttons";
    if (std::string szWhy = Unreachable(p, szName); !szWhy.empty())
        return szWhy;
    ClickFocus(pButton);
    pButton->click();
    return {};
}

std::string DoType(QWidget *p, const std::string &szName, const std::string &szText)
{
    std::function<void()> selectAll;
    bool bReadOnly = false;
    if (auto *pEdit = qobject_cast<QLineEdit *>(p)) {
        bReadOnly = pEdit->isReadOnly();
        selectAll = [pEdit] { pEdit->selectAll(); };
    } else if (auto *pCombo = qobject_cast<QComboBox *>(p)) {
        if (!pCombo->lineEdit())
            return szName + " is a combo box without an edit field (use select)";
        QLineEdit *pComboEdit = pCombo->lineEdit();
        bReadOnly = pComboEdit->isReadOnly();
        selectAll = [pComboEdit] { pComboEdit->selectAll(); };
    } else if (auto *pText = qobject_cast<QTextEdit *>(p)) {
        bReadOnly = pText->isReadOnly();
        selectAll = [pText] { pText->selectAll(); };
    } else if (auto *pPlain = qobject_cast<QPlainTextEdit *>(p)) {
        bReadOnly = pPlain->isReadOnly();
        selectAll = [pPlain] { pPlain->selectAll(); };
    } else if (auto *pSpin = qobject_cast<QAbstractSpinBox *>(p)) {
        bReadOnly = pSpin->isReadOnly();
        selectAll = [pSpin] { pSpin->selectAll(); };
    } else {
        return szName + " is a " + p->metaObject()->className() + "; type works on edit boxes and editable combo boxes";
    }
    if (std::string szWhy = Unreachable(p, szName); !szWhy.empty())
        return szWhy;
    if (bReadOnly)
        return szName + " is read-only";
    ClickFocus(p);
    // The typing replaces what the box holds, as after selecting it all.
    selectAll();
    QPointer<QWidget> pTarget(p);
    if (szText.empty()) {
        SendKey(p, Qt::Key_Delete, QString());
        return {};
    }
    for (char32_t c : QStr(szText).toUcs4()) {
        if (!pTarget)
            return szName + " went away while it was typed into";
        SendCharacter(pTarget, c);
    }
    return {};
}

std::string DoKey(QWidget *p, const ScriptStep &step)
{
    if (std::string szWhy = Unreachable(p, step.szName); !szWhy.empty())
        return szWhy;
    if (p->focusPolicy() != Qt::NoFocus)
        p->setFocus(Qt::OtherFocusReason);
    switch (step.Key) {
    case ScriptKey::Enter: SendKey(p, Qt::Key_Return, QStringLiteral("\r")); break;
    case ScriptKey::Tab: SendKey(p, Qt::Key_Tab, QStringLiteral("\t")); break;
    case ScriptKey::Escape: SendKey(p, Qt::Key_Escape, QStringLiteral("\x1b")); break;
    case ScriptKey::Character: {
        QList<uint> chars = QStr(step.szText).toUcs4();
        if (!chars.isEmpty())
            SendCharacter(p, chars.front());
        break;
    }
    }
    return {};
}

std::string EntriesText(const QStringList &entries)
{
    std::vector<std::string> quoted;
    for (const QString &entry : entries)
        quoted.push_back(ScriptQuoted(entry));
    return quoted.empty() ? "it has none" : "its entries: " + Joined(quoted);
}

// A user's choice of an entry: it becomes the current one, then the
// activation signals fire as after a click in the list.
std::string DoSelect(QWidget *p, const std::string &szName, const std::string &szEntry)
{
    QString entry = QStr(szEntry);
    if (auto *pCombo = qobject_cast<QComboBox *>(p)) {
        if (std::string szWhy = Unreachable(p, szName); !szWhy.empty())
            return szWhy;
        int nIndex = pCombo->findText(entry, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (nIndex < 0) {
            QStringList entries;
            for (int i = 0; i < pCombo->count(); ++i)
                entries << pCombo->itemText(i);
            return szName + " has no entry " + ScriptQuoted(entry) + " (" + EntriesText(entries) + ")";
        }
        ClickFocus(pCombo);
        QPointer<QComboBox> pGuard(pCombo);
        pCombo->setCurrentIndex(nIndex);
        if (pGuard)
            emit pCombo->activated(nIndex);
        if (pGuard)
            emit pCombo->textActivated(pCombo->itemText(nIndex));
        return {};
    }
    if (auto *pList = qobject_cast<QListWidget *>(p)) {
        if (std::string szWhy = Unreachable(p, szName); !szWhy.empty())
            return szWhy;
        QList<QListWidgetItem *> items = pList->findItems(entry, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (items.isEmpty()) {
            QStringList entries;
            for (int i = 0; i < pList->count(); ++i)
                entries << pList->item(i)->text();
            return szName + " has no entry " + ScriptQuoted(entry) + " (" + EntriesText(entries) + ")";
        }
        ClickFocus(pList);
        QPointer<QListWidget> pGuard(pList);
        QListWidgetItem *pItem = items.front();
        pList->setCurrentItem(pItem);
        if (pGuard && pList->row(pItem) >= 0)
            emit pList->itemClicked(pItem);
        if (pGuard && pList->row(pItem) >= 0)
            emit pList->itemActivated(pItem);
        return {};
    }
    return szName + " is a " + p->metaObject()->className() + "; select works on combo boxes and lists";
}

std::string DoTick(QWidget *p, const std::string &szName, bool bOn)
{
    auto *pButton = qobject_cast<QAbstractButton *>(p);
    if (!pButton || !pButton->isCheckable())
        return szName + " is not a check or option button";
    if (std::string szWhy = Unreachable(p, szName); !szWhy.empty())
        return szWhy;
    if (pButton->isChecked() == bOn)
        return {};
    if (!bOn && qobject_cast<QRadioButton *>(p) && pButton->autoExclusive())
        return szName + " is an option button: it is switched off by choosing another one";
    ClickFocus(pButton);
    QPointer<QAbstractButton> pGuard(pButton);
    pButton->click();
    if (pGuard && pButton->isChecked() != bOn)
        return szName + " stayed " + (bOn ? "unchecked" : "checked");
    return {};
}

// A menu or entry caption as it reads: no & of its mnemonic, no shortcut after a tab.
QString Caption(const QString &text)
{
    QString caption = text.section('\t', 0, 0);
    QString plain;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&' && i + 1 < caption.size())
            ++i;
        else if (caption[i] == '&')
            continue;
        plain += caption[i];
    }
    return plain;
}

std::string DoChoose(QWidget *pMainWindow, const std::string &szMenu, const std::string &szEntry)
{
    QString menuCaption = QStr(szMenu), entryCaption = QStr(szEntry);
    // The main window's menu bar first, then those of the other windows.
    std::vector<QWidget *> windows;
    if (pMainWindow)
        windows.push_back(pMainWindow->window());
    for (QWidget *pWindow : QApplication::topLevelWidgets()) {
        if (pWindow->isVisible() && std::find(windows.begin(), windows.end(), pWindow) == windows.end())
            windows.push_back(pWindow);
    }
    QAction *pMenuAction = nullptr;
    QMenuBar *pBar = nullptr;
    std::vector<std::string> menus;
    for (QWidget *pWindow : windows) {
        for (QMenuBar *pCandidate : pWindow->findChildren<QMenuBar *>()) {
            if (pCandidate->window() != pWindow)
                continue;
            for (QAction *pAction : pCandidate->actions()) {
                if (!pAction->menu())
                    continue;
                menus.push_back(ScriptQuoted(Caption(pAction->text())));
                if (!pMenuAction && Caption(pAction->text()) == menuCaption) {
                    pMenuAction = pAction;
                    pBar = pCandidate;
                }
            }
        }
    }
    if (!pMenuAction)
        return "there is no menu " + ScriptQuoted(menuCaption) + " (menus: " + (menus.empty() ? "none" : Joined(menus)) + ")";
    std::string szMenuName = "the menu " + ScriptQuoted(menuCaption);
    if (std::string szWhy = Unreachable(pBar, "the menu bar"); !szWhy.empty())
        return szWhy;
    if (!pMenuAction->isVisible())
        return szMenuName + " is hidden";
    if (!pMenuAction->isEnabled())
        return szMenuName + " is disabled";
    QStringList entries;
    for (QAction *pAction : pMenuAction->menu()->actions()) {
        if (pAction->isSeparator())
            continue;
        entries << Caption(pAction->text());
        if (Caption(pAction->text()) != entryCaption)
            continue;
        std::string szEntryName = szMenuName + " entry " + ScriptQuoted(entryCaption);
        if (pAction->menu())
            return szEntryName + " opens a further menu";
        if (!pAction->isVisible())
            return szEntryName + " is hidden";
        if (!pAction->isEnabled())
            return szEntryName + " is disabled";
        pAction->trigger();
        return {};
    }
    return szMenuName + " has no entry " + ScriptQuoted(entryCaption) + " (" + EntriesText(entries) + ")";
}

} // namespace

// ---- the runner ---------------------------------------------------------------

CScriptRunner::CScriptRunner(std::vector<ScriptStep> steps, QWidget *pMainWindow, std::ostream &out,
                             std::function<void(int)> exitProgram, std::function<bool()> driverBusy, QObject *pParent)
    : QObject(pParent), m_steps(std::move(steps)), m_states(m_steps.size()), m_pMainWindow(pMainWindow), m_out(out),
      m_exitProgram(std::move(exitProgram)), m_driverBusy(driverBusy ? std::move(driverBusy) : std::function<bool()>(InDriverWait)),
      m_pDialogs(std::make_unique<CScriptedDialogs>(out, [this](const std::string &szReason) { OnUnanswered(szReason); }))
{
    m_stepTimer.setSingleShot(true);
    m_waitTimer.setSingleShot(true);
    m_sleepTimer.setSingleShot(true);
    // A coarse timer may end a sleep up to 5 % early.
    m_sleepTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_stepTimer, &QTimer::timeout, this, &CScriptRunner::RunNext);
    connect(&m_waitTimer, &QTimer::timeout, this, &CScriptRunner::PollWait);
    connect(&m_sleepTimer, &QTimer::timeout, this, [this] {
        size_t nStep = *m_nWaiting;
        m_nWaiting.reset();
        PrintOutcome(nStep);
        ScheduleNext(0);
    });
}

CScriptRunner::~CScriptRunner()
{
    if (&Dialogs() == m_pDialogs.get())
        SetDialogs(m_pPreviousDialogs);
}

void CScriptRunner::Start()
{
    m_pPreviousDialogs = &Dialogs();
    SetDialogs(m_pDialogs.get());
    ScheduleNext(0);
}

void CScriptRunner::Say(const std::string &szLine) { m_out << szLine << std::endl; }

void CScriptRunner::ScheduleNext(int nDelayMs) { m_stepTimer.start(nDelayMs); }

void CScriptRunner::RunNext()
{
    if (m_bFinished)
        return;
    if (m_driverBusy()) {
        ScheduleNext(DEFER_MS);
        return;
    }
    if (!m_acting.empty()) {
        // Inside a step's action: go on only inside a modal window it opened;
        // otherwise its handler has not returned yet and goes first.
        QWidget *pModal = QApplication::activeModalWidget();
        if (!pModal || pModal == m_acting.back().pModalBefore) {
            ScheduleNext(DEFER_MS);
            return;
        }
        PrintOutcome(m_acting.back().nStep);
    }
    if (m_nNext >= m_steps.size()) {
        End(false);
        return;
    }
    RunStep(m_nNext++);
}

void CScriptRunner::RunStep(size_t nStep)
{
    const ScriptStep &step = m_steps[nStep];
    Say(step.szSource);
    std::string szFailure;
    switch (step.Kind) {
    case StepKind::Click:
    case StepKind::Type:
    case StepKind::Key:
    case StepKind::Select:
    case StepKind::Tick:
    case StepKind::Choose: Act(nStep); return;
    case StepKind::Wait:
        m_nWaiting = nStep;
        m_waitDeadline = QDeadlineTimer(step.lMilliseconds);
        PollWait();
        return;
    case StepKind::Sleep:
        m_nWaiting = nStep;
        m_sleepTimer.start(step.lMilliseconds);
        return;
    case StepKind::Quit: Quit(nStep); return;
    case StepKind::Answer: m_pDialogs->QueueAnswer(step.Answer); break;
    case StepKind::Color: m_pDialogs->QueueColor(step.lColor); break;
    case StepKind::Expect: szFailure = DoExpect(step); break;
    case StepKind::Print: szFailure = DoPrint(step); break;
    case StepKind::Screenshot: szFailure = DoScreenshot(step); break;
    }
    if (!szFailure.empty())
        Fail(nStep, szFailure);
    PrintOutcome(nStep);
    ScheduleNext(0);
}

void CScriptRunner::Act(size_t nStep)
{
    // Scheduled before acting: when the action opens a modal window, that
    // window's event loop starts the next step, which then acts inside it.
    ScheduleNext(0);
    m_acting.push_back({nStep, QApplication::activeModalWidget()});
    std::string szFailure = DoAction(m_steps[nStep]);
    m_acting.pop_back();
    if (!szFailure.empty())
        Fail(nStep, szFailure);
    PrintOutcome(nStep);
}

std::string CScriptRunner::DoAction(const ScriptStep &step)
{
    if (step.Kind == StepKind::Choose)
        return DoChoose(m_pMainWindow, step.szName, step.szText);
    Found found = FindControl(step.szName);
    if (!found.pWidget)
        return found.szError;
    switch (step.Kind) {
    case StepKind::Click: return DoClick(found.pWidget, step.szName);
    case StepKind::Type: return DoType(found.pWidget, step.szName, step.szText);
    case StepKind::Key: return DoKey(found.pWidget, step);
    case StepKind::Select: return DoSelect(found.pWidget, step.szName, step.szText);
    case StepKind::Tick: return DoTick(found.pWidget, step.szName, step.bOn);
    default: return {};
    }
}

std::string CScriptRunner::DoExpect(const ScriptStep &step)
{
    Found found = FindControl(step.szName);
    if (!found.pWidget)
        return found.szError;
    std::optional<QString> text = ControlText(found.pWidget);
    if (!text)
        return NoText(found.pWidget, step.szName);
    if (*text != QStr(step.szText))
        return step.szName + " is " + ScriptQuoted(*text) + ", not " + ScriptQuoted(QStr(step.szText));
    return {};
}

std::string CScriptRunner::DoPrint(const ScriptStep &step)
{
    Found found = FindControl(step.szName);
    if (!found.pWidget)
        return found.szError;
    std::optional<QString> text = ControlText(found.pWidget);
    if (!text)
        return NoText(found.pWidget, step.szName);
    std::string szFlags;
    if (!found.pWidget->isEnabled())
        szFlags += " [disabled]";
    if (IsHidden(found.pWidget))
        szFlags += " [hidden]";
    // One line per entry of a list, or per line of a longer text.
    QStringList lines = text->split('\n');
    if (qobject_cast<QListWidget *>(found.pWidget) && text->isEmpty())
        lines.clear();
    if (lines.isEmpty())
        Say(step.szName + ":" + szFlags);
    for (const QString &line : lines)
        Say(step.szName + ":" + (line.isEmpty() ? "" : " " + Str(line)) + szFlags);
    return {};
}

std::string CScriptRunner::DoScreenshot(const ScriptStep &step)
{
    Found found = FindControl(step.szName);
    if (!found.pWidget)
        return found.szError;
    QWidget *pWindow = found.pWidget->window();
    QImage image = pWindow->grab().toImage();
    QImageWriter writer(QStr(step.szText), "png");
    if (!writer.write(image))
        return "cannot write " + step.szText + ": " + Str(writer.errorString());
    return {};
}

void CScriptRunner::PollWait()
{
    if (!m_nWaiting)
        return;
    size_t nStep = *m_nWaiting;
    const ScriptStep &step = m_steps[nStep];
    Found found = FindControl(step.szName);
    std::optional<QString> text;
    if (found.pWidget) {
        text = ControlText(found.pWidget);
        if (!text) {
            // It will never show a text: no point waiting.
            m_nWaiting.reset();
            Fail(nStep, NoText(found.pWidget, step.szName));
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
        Fail(nStep, szAfter + (found.pWidget ? step.szName + " is " + ScriptQuoted(*text) + ", without " +
                                                   ScriptQuoted(QStr(step.szText))
                                             : found.szError));
    }
    PrintOutcome(nStep);
    ScheduleNext(0);
}

void CScriptRunner::Quit(size_t nStep)
{
    if (!m_pMainWindow) {
        Fail(nStep, "the main window is gone");
        PrintOutcome(nStep);
        ScheduleNext(0);
        return;
    }
    // As closing the main window: its own close handling asks and decides.
    m_acting.push_back({nStep, QApplication::activeModalWidget()});
    bool bClosed = m_pMainWindow->close();
    m_acting.pop_back();
    if (!bClosed)
        Fail(nStep, "the main window did not close (its exit was refused)");
    PrintOutcome(nStep);
    if (bClosed)
        End(true);
    else
        ScheduleNext(0);
}

void CScriptRunner::Fail(size_t nStep, const std::string &szReason)
{
    StepState &state = m_states[nStep];
    if (!state.bFailed) {
        state.bFailed = true;
        ++m_nFailures;
    }
    if (state.bPrinted) {
        // Its ok went out when the next step started inside its modal window.
        const ScriptStep &step = m_steps[nStep];
        Say("FAIL (line " + std::to_string(step.nLine) + ", " + step.szSource + "): " + szReason);
        return;
    }
    state.szFailure += (state.szFailure.empty() ? "" : "; ") + szReason;
}

void CScriptRunner::PrintOutcome(size_t nStep)
{
    StepState &state = m_states[nStep];
    if (state.bPrinted)
        return;
    state.bPrinted = true;
    Say(state.bFailed ? "FAIL: " + state.szFailure : "ok");
}

void CScriptRunner::OnUnanswered(const std::string &szReason)
{
    if (!m_acting.empty()) {
        Fail(m_acting.back().nStep, szReason);
    } else if (m_nWaiting) {
        Fail(*m_nWaiting, szReason);
    } else if (!m_bFinished) {
        Say("FAIL (between steps): " + szReason);
        ++m_nFailures;
    } else {
        // The program is on its way out; the status is given already.
        Say("FAIL (after the script): " + szReason);
    }
}

void CScriptRunner::End(bool bQuit)
{
    if (m_bFinished)
        return;
    m_bFinished = true;
    m_stepTimer.stop();
    m_waitTimer.stop();
    m_sleepTimer.stop();
    // An answer nobody asked for means the dialog the script expected never came.
    for (const std::string &szUnused : m_pDialogs->Unused()) {
        Say("FAIL: " + szUnused + " was queued, but no dialog asked for it");
        ++m_nFailures;
    }
    std::vector<std::string> failedLines;
    size_t nRun = 0;
    for (size_t i = 0; i < m_steps.size(); ++i) {
        nRun += m_states[i].bPrinted ? 1 : 0;
        if (m_states[i].bFailed)
            failedLines.push_back(std::to_string(m_steps[i].nLine));
    }
    int nOutside = m_nFailures - static_cast<int>(failedLines.size());
    std::string szSummary = "script: " + std::to_string(nRun) + " of " + std::to_string(m_steps.size()) + " steps run, ";
    if (failedLines.empty())
        szSummary += "none failed";
    else
        szSummary += std::to_string(failedLines.size()) + " failed (line" + (failedLines.size() > 1 ? "s " : " ") +
                     Joined(failedLines) + ")";
    if (nOutside > 0)
        szSummary += ", " + std::to_string(nOutside) + " failure" + (nOutside > 1 ? "s" : "") + " outside the steps";
    Say(szSummary);

    int nStatus = m_nFailures > 0 ? 1 : 0;
    if (bQuit || nStatus != 0) {
        // The scripted dialogs stay, so nothing on the way out waits for a person.
        m_exitProgram(nStatus);
        return;
    }
    // Every step passed: the program stays open for the operator, with real dialogs.
    if (&Dialogs() == m_pDialogs.get())
        SetDialogs(m_pPreviousDialogs);
}

// ---- entry ------------------------------------------------------------------------

std::optional<std::vector<ScriptStep>> LoadScript(const std::string &szPath, std::ostream &err)
{
    std::error_code ec;
    if (std::filesystem::is_directory(szPath, ec)) {
        err << szPath << ": cannot read the script: it is a folder" << std::endl;
        return std::nullopt;
    }
    std::ifstream in(szPath, std::ios::binary);
    if (!in) {
        err << szPath << ": cannot read the script: " << std::strerror(errno) << std::endl;
        return std::nullopt;
    }
    std::string szText((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        err << szPath << ": cannot read the script: " << std::strerror(errno) << std::endl;
        return std::nullopt;
    }
    Script script = ParseScript(szText);
    if (!script.Errors.empty()) {
        for (const std::string &szError : script.Errors)
            err << szPath << ": " << szError << std::endl;
        return std::nullopt;
    }
    return std::move(script.Steps);
}

void StartScript(std::vector<ScriptStep> steps, QWidget *pMainWindow, std::function<void(int)> exitProgram)
{
    auto *pRunner = new CScriptRunner(std::move(steps), pMainWindow, std::cout, std::move(exitProgram), {},
                                      QCoreApplication::instance());
    pRunner->Start();
}

bool StartScript(const std::string &szPath, QWidget *pMainWindow, std::function<void(int)> exitProgram)
{
    std::optional<std::vector<ScriptStep>> steps = LoadScript(szPath, std::cerr);
    if (!steps)
        return false;
    StartScript(std::move(*steps), pMainWindow, std::move(exitProgram));
    return true;
}

} // namespace demo
