/*
 * Carries out the script steps that act on Qt widgets and reports failure as a sentence, success
 * as an empty string. The actions on a control first test that it is of a suitable kind where that
 * matters, then ask Unreachable whether it can be used now, and only then move the focus and act.
 * Typing and keys go through SendKey as real key events, while clicks, selections and menu entries
 * use the widgets' own calls and signals. Any of these can run program code that deletes the
 * widget, so the pointers needed afterwards are guarded with QPointer.
 */
#include "script/ScriptActions.h"

#include "script/ScriptControls.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <vector>

namespace demo {

namespace {

// Calling click() or sending events does not move the focus as a mouse would, so it is done here.
// The edit box left behind then loses the focus and can finish its editing. The bit test also
// accepts StrongFocus and WheelFocus, which include ClickFocus; a widget that takes focus by Tab
// alone is left without it.
void ClickFocus(QWidget *p)
{
    if (p->focusPolicy() & Qt::ClickFocus)
        p->setFocus(Qt::MouseFocusReason);
}

// A key press and its release, delivered as Qt delivers a keyboard's: to the
// widget and on to its parents while nobody takes it.
void SendKey(QWidget *p, int nKey, const QString &text)
{
    // The press may close and delete the widget, for instance when Return accepts a dialog. The
    // guard then reads null and no release is sent.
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
    // A line break in the script's text is typed as the Return key, which carries a carriage
    // return as its text.
    if (c == '\n') {
        SendKey(p, Qt::Key_Return, QStringLiteral("\r"));
        return;
    }
    // Characters outside printable ASCII keep the unknown key code and reach the widget through
    // the event's text alone. Letters share one code for both cases: 'b' and 'B' both give Key_B,
    // and the text tells them apart.
    int nKey = Qt::Key_unknown;
    if (c >= 'a' && c <= 'z')
        nKey = Qt::Key_A + static_cast<int>(c - 'a');
    else if (c >= 0x20 && c < 0x7F)
        nKey = static_cast<int>(c); // Qt's key codes of the printable ASCII characters are the characters
    SendKey(p, nKey, QString::fromUcs4(&c, 1));
}

// Used in the messages about a missing entry, so the script's writer sees what could have been
// named.
std::string EntriesText(const QStringList &entries)
{
    std::vector<std::string> quoted;
    for (const QString &entry : entries)
        quoted.push_back(ScriptQuoted(entry));
    return quoted.empty() ? "it has none" : "its entries: " + Joined(quoted);
}

} // namespace

std::string DoClick(QWidget *p, const std::string &szName)
{
    auto *pButton = qobject_cast<QAbstractButton *>(p);
    // The kind is tested before reachability, so a wrong step on a hidden control is reported as
    // the wrong kind.
    if (!pButton)
        return szName + " is a " + p->metaObject()->className() + "; click works on buttons";
    if (std::string szWhy = Unreachable(p, szName); !szWhy.empty())
        return szWhy;
    ClickFocus(pButton);
    // The handlers run inside this call and may delete the button, so p is not used after it.
    pButton->click();
    return {};
}

std::string DoType(QWidget *p, const std::string &szName, const std::string &szText)
{
    // The edit classes have no common base that offers selectAll or isReadOnly, so each branch
    // stores its own call and flag. The steps after the branches are then the same for all of
    // them.
    std::function<void()> selectAll;
    bool bReadOnly = false;
    if (auto *pEdit = qobject_cast<QLineEdit *>(p)) {
        bReadOnly = pEdit->isReadOnly();
        selectAll = [pEdit] { pEdit->selectAll(); };
    } else if (auto *pCombo = qobject_cast<QComboBox *>(p)) {
        // A combo box has a line edit only while it is editable.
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
    // From here on the events can delete the widget, so it is followed through the guard.
    QPointer<QWidget> pTarget(p);
    // With no character to replace the selection, Delete is what empties the box.
    if (szText.empty()) {
        SendKey(p, Qt::Key_Delete, QString());
        return {};
    }
    // Going by code points sends a character outside the basic plane as one key, not as two
    // surrogate halves.
    for (char32_t c : QStr(szText).toUcs4()) {
        // Losing the widget is an error only while characters remain. With "5" and a line break, a
        // Return that closes the dialog ends the loop and counts as success; a further character
        // would be reported.
        if (!pTarget)
            return szName + " went away while it was typed into";
        SendCharacter(pTarget, c);
    }
    return {};
}

std::string DoKey(QWidget *p, const std::string &szName, const ScriptStep &step)
{
    if (std::string szWhy = Unreachable(p, szName); !szWhy.empty())
        return szWhy;
    // Unlike ClickFocus, this accepts any focus policy but NoFocus, so a widget reached by Tab
    // alone gets the focus too.
    if (p->focusPolicy() != Qt::NoFocus)
        p->setFocus(Qt::OtherFocusReason);
    switch (step.Key) {
    case ScriptKey::Enter: SendKey(p, Qt::Key_Return, QStringLiteral("\r")); break;
    case ScriptKey::Tab: SendKey(p, Qt::Key_Tab, QStringLiteral("\t")); break;
    case ScriptKey::Escape: SendKey(p, Qt::Key_Escape, QStringLiteral("\x1b")); break;
    case ScriptKey::Character: {
        // Only the first code point is sent; an empty text sends nothing and still counts as done.
        QList<uint> chars = QStr(step.szText).toUcs4();
        if (!chars.isEmpty())
            SendCharacter(p, chars.front());
        break;
    }
    }
    return {};
}

// A user's choice of an entry: it becomes the current one, then the
// activation signals fire as after a click in the list.
std::string DoSelect(QWidget *p, const std::string &szName, const std::string &szEntry)
{
    QString entry = QStr(szEntry);
    if (auto *pCombo = qobject_cast<QComboBox *>(p)) {
        if (std::string szWhy = Unreachable(p, szName); !szWhy.empty())
            return szWhy;
        // The match is exact, case included, and the first of several equal entries is taken.
        int nIndex = pCombo->findText(entry, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (nIndex < 0) {
            QStringList entries;
            for (int i = 0; i < pCombo->count(); ++i)
                entries << pCombo->itemText(i);
            return szName + " has no entry " + ScriptQuoted(entry) + " (" + EntriesText(entries) + ")";
        }
        ClickFocus(pCombo);
        // Handlers of the index change or of the first signal may delete the combo box, so the
        // guard is tested before each signal.
        QPointer<QComboBox> pGuard(pCombo);
        // Choosing the entry that is already current changes no index, but the activation signals
        // below still fire.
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
        // As with the combo box, the handlers run between these steps can delete the list itself.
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
    // Plain push buttons fail here because they are not checkable.
    if (!pButton || !pButton->isCheckable())
        return szName + " is not a check or option button";
    if (std::string szWhy = Unreachable(p, szName); !szWhy.empty())
        return szWhy;
    // A button already in the wanted state is not clicked, since a click would toggle it away; its
    // handlers do not run.
    if (pButton->isChecked() == bOn)
        return {};
    // Clicking a checked auto-exclusive radio button leaves it checked, so the step is refused
    // with a hint instead.
    if (!bOn && qobject_cast<QRadioButton *>(p) && pButton->autoExclusive())
        return szName + " is an option button: it is switched off by choosing another one";
    ClickFocus(pButton);
    QPointer<QAbstractButton> pGuard(pButton);
    pButton->click();
    // The click may have no lasting effect, for example when a handler sets the state back or an
    // exclusive group keeps its checked button. The state is therefore read again; a button
    // deleted by its handler counts as done.
    if (pGuard && pButton->isChecked() != bOn)
        return szName + " stayed " + (bOn ? "unchecked" : "checked");
    return {};
}

std::string DoChoose(QWidget *pMainWindow, const std::string &szMenu, const std::string &szEntry)
{
    QString menuCaption = QStr(szMenu), entryCaption = QStr(szEntry);
    // The main window's menu bar first, then those of the other windows.
    std::vector<QWidget *> windows;
    if (pMainWindow)
        windows.push_back(pMainWindow->window());
    for (QWidget *pWindow : QApplication::topLevelWidgets()) {
        // Visible windows only, and the main window is not added twice.
        if (pWindow->isVisible() && std::find(windows.begin(), windows.end(), pWindow) == windows.end())
            windows.push_back(pWindow);
    }
    QAction *pMenuAction = nullptr;
    QMenuBar *pBar = nullptr;
    std::vector<std::string> menus;
    for (QWidget *pWindow : windows) {
        for (QMenuBar *pCandidate : pWindow->findChildren<QMenuBar *>()) {
            // A menu bar found inside a child window is skipped here and met when that window has
            // its turn.
            if (pCandidate->window() != pWindow)
                continue;
            for (QAction *pAction : pCandidate->actions()) {
                if (!pAction->menu())
                    continue;
                menus.push_back(ScriptQuoted(Caption(pAction->text())));
                // The first menu with the caption wins, so the main window takes precedence. The
                // search goes on regardless, to complete the list of menus for the message.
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
    // pBar is set together with pMenuAction, so it is not null here.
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
        // Captions are collected on the way, so the final message can list the entries passed
        // over.
        entries << Caption(pAction->text());
        if (Caption(pAction->text()) != entryCaption)
            continue;
        std::string szEntryName = szMenuName + " entry " + ScriptQuoted(entryCaption);
        // The first entry with the caption decides: if it is hidden, disabled or a submenu, the
        // step fails without trying a later one of the same name.
        if (pAction->menu())
            return szEntryName + " opens a further menu";
        if (!pAction->isVisible())
            return szEntryName + " is hidden";
        if (!pAction->isEnabled())
            return szEntryName + " is disabled";
        // The entry's handler runs before trigger() returns and may close windows, so no menu, bar
        // or action is used afterwards.
        pAction->trigger();
        return {};
    }
    return szMenuName + " has no entry " + ScriptQuoted(entryCaption) + " (" + EntriesText(entries) + ")";
}

} // namespace demo
