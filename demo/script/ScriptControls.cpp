/*
 * Finds the widget a script step means, by object name or by caption, and tells what that widget
 * shows and whether a user could reach it. FindControl passes a name to FindByName or a caption to
 * FindByCaption, and both answer with a Found that carries either the widget or an error text.
 * When nothing matches, Candidates gathers the names a script could write and Suggested turns the
 * nearest into a hint. Nothing is cached: a lookup walks the application's top-level widgets anew,
 * so it sees the windows that exist at that moment.
 */
#include "script/ScriptControls.h"

#include "script/NearestNames.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>
#include <map>
#include <set>

namespace demo {

// Both conversions go through UTF-8, so a std::string here holds UTF-8 bytes and its size is not a
// number of characters.
std::string Str(const QString &text) { return text.toStdString(); }
QString QStr(const std::string &text) { return QString::fromStdString(text); }

// A text as a script writes it, so that a failure can be pasted into a step.
std::string ScriptQuoted(const QString &text)
{
    std::string szOut = "\"";
    // Going byte by byte works for UTF-8, because the bytes of a multi-byte character are all 0x80
    // or above and so cannot equal a quote, a backslash or a line feed.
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

// A menu or entry caption as it reads: no & of its mnemonic, no shortcut after a tab.
QString Caption(const QString &text)
{
    // Keeps what stands before the first tab: "&Open\tCtrl+O" becomes "&Open", and the loop below
    // makes that "Open".
    QString caption = text.section('\t', 0, 0);
    QString plain;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // Skipping the & and then appending the character after it also covers the doubled form:
        // "A && B" gives "A & B", as the second & is taken like an ordinary character. An & at the
        // very end marks nothing and is dropped.
        if (caption[i] == '&' && i + 1 < caption.size())
            ++i;
        else if (caption[i] == '&')
            continue;
        plain += caption[i];
    }
    return plain;
}

// ---- finding controls -------------------------------------------------------

namespace {

// " ; did you mean ..." with the nearest names, or where to find the names.
std::string Suggested(const std::string &szWanted, const QWidget *pOnlyWindow);

// Widgets of that object name: the windows themselves and the controls inside
// each window (a dialog parented to the main window counts as its own window).
std::vector<QWidget *> ControlsNamed(const QString &name, const QWidget *pOnlyWindow)
{
    std::vector<QWidget *> found;
    for (QWidget *pWindow : QApplication::topLevelWidgets()) {
        // A null pOnlyWindow lets every top-level window through.
        if (pOnlyWindow && pWindow != pOnlyWindow)
            continue;
        if (pWindow->objectName() == name)
            found.push_back(pWindow);
        for (QWidget *pChild : pWindow->findChildren<QWidget *>(name)) {
            // findChildren also descends into dialogs parented to this window. They get their own
            // turn in the outer loop, so without this test their controls would be listed twice
            // and seem ambiguous.
            if (pChild->window() == pWindow)
                found.push_back(pChild);
        }
    }
    return found;
}

// Turns a list of matches into the one widget or an error. Callers report an empty list
// themselves, so there is at least one match here.
Found OneOf(const std::vector<QWidget *> &found, const std::string &szName)
{
    if (found.size() == 1)
        return {found[0], {}, {}};
    // The set holds distinct window labels. Several matches under one label are reported as a
    // count, since writing WINDOW.NAME would not tell them apart; matches under different labels
    // are listed with that advice.
    std::set<std::string> windows;
    for (QWidget *p : found)
        windows.insert(WindowLabel(p->window()));
    if (windows.size() == 1)
        return {nullptr, szName + " names " + std::to_string(found.size()) + " controls in " + *windows.begin(), {}};
    return {nullptr, szName + " is not unique: it is in " + Joined({windows.begin(), windows.end()}) +
                         " (write WINDOW." + szName + ")", {}};
}

// NAME, or WINDOW.NAME.
Found FindByName(const std::string &szName)
{
    QString name = QStr(szName);
    // The whole text is tried as an object name before it is split, so a control whose own name
    // contains a dot is still found.
    std::vector<QWidget *> found = ControlsNamed(name, nullptr);
    if (!found.empty())
        return OneOf(found, szName);
    qsizetype nDot = name.indexOf('.');
    // nDot is -1 without a dot and 0 with a leading one; in both cases there is no window part to
    // look for.
    if (nDot <= 0)
        return {nullptr, "no control " + szName + Suggested(szName, nullptr), {}};
    // The cut is at the first dot: "Main.a.b" looks in the window "Main" for a control named
    // "a.b".
    QString windowName = name.left(nDot), controlName = name.mid(nDot + 1);
    std::vector<QWidget *> windows;
    for (QWidget *pWindow : QApplication::topLevelWidgets()) {
        if (pWindow->objectName() == windowName)
            windows.push_back(pWindow);
    }
    if (windows.empty())
        return {nullptr, "no control " + szName + " and no window " + Str(windowName) + Suggested(szName, nullptr), {}};
    if (windows.size() > 1)
        return {nullptr, std::to_string(windows.size()) + " windows are named " + Str(windowName), {}};
    // Limited to the one window, so a name that several windows share can be unique here.
    found = ControlsNamed(controlName, windows[0]);
    if (found.empty())
        return {nullptr, "the window " + Str(windowName) + " has no control " + Str(controlName) +
                             Suggested(Str(controlName), windows[0]), {}};
    return OneOf(found, Str(controlName));
}

} // namespace

std::vector<QWidget *> NamedControls(QWidget *pWindow)
{
    std::vector<QWidget *> controls;
    for (QWidget *pChild : pWindow->findChildren<QWidget *>()) {
        const QString name = pChild->objectName();
        // The window() test leaves out controls of dialogs parented to this window. The qt_ prefix
        // is the one Qt gives to its internal widgets, such as the viewport of a scroll area.
        if (pChild->window() == pWindow && !name.isEmpty() && !name.startsWith(QLatin1String("qt_")))
            controls.push_back(pChild);
    }
    return controls;
}

// CaptionTarget compares against this text and Candidates lists it, so a lookup and its hints read
// captions the same way.
QString ControlCaption(QWidget *p)
{
    if (auto *pButton = qobject_cast<QAbstractButton *>(p))
        return Caption(pButton->text());
    if (auto *pGroup = qobject_cast<QGroupBox *>(p))
        return Caption(pGroup->title());
    // The text of a rich text label is markup, not what the user reads, so such a label has no
    // caption.
    if (auto *pLabel = qobject_cast<QLabel *>(p); pLabel && pLabel->textFormat() != Qt::RichText)
        return Caption(pLabel->text());
    return {};
}

namespace {

// Every control a script could have meant, named as it would write it: a
// name found in more than one window as WINDOW.NAME.
std::vector<NameCandidate> Candidates(const QWidget *pOnlyWindow)
{
    // Controls are collected first and named in a second pass: whether a name needs its window in
    // front is known only after every window has been walked.
    std::vector<std::pair<QWidget *, QWidget *>> controls; // window, control
    std::map<QString, std::set<QWidget *>> windowsOfName;
    // By window name, so that equally near names come in one order.
    QWidgetList windows = QApplication::topLevelWidgets();
    std::sort(windows.begin(), windows.end(),
              [](const QWidget *a, const QWidget *b) { return a->objectName() < b->objectName(); });
    for (QWidget *pWindow : windows) {
        if (pOnlyWindow && pWindow != pOnlyWindow)
            continue;
        // The window itself is a candidate only in a search over all windows; a search limited to
        // one window is for a control inside it.
        if (!pOnlyWindow && !pWindow->objectName().isEmpty()) {
            controls.emplace_back(pWindow, pWindow);
            windowsOfName[pWindow->objectName()].insert(pWindow);
        }
        for (QWidget *p : NamedControls(pWindow)) {
            controls.emplace_back(pWindow, p);
            // Stores windows rather than a count, so two controls of one name in the same window
            // do not ask for a WINDOW. prefix that could not separate them.
            windowsOfName[p->objectName()].insert(pWindow);
        }
    }
    std::vector<NameCandidate> candidates;
    std::set<std::string> seen;
    for (auto [pWindow, p] : controls) {
        std::string szName = Str(p->objectName());
        // With "Ok" in the windows "Main" and "Setup", the candidates become "Main.Ok" and
        // "Setup.Ok". A window without a name cannot be written in front, so its control keeps the
        // bare name.
        if (p != pWindow && windowsOfName[p->objectName()].size() > 1 && !pWindow->objectName().isEmpty())
            szName = Str(pWindow->objectName()) + "." + szName;
        // insert reports whether the name is new, so a name is offered once, with the caption of
        // the first control that has it.
        if (seen.insert(szName).second)
            candidates.push_back({szName, p == pWindow ? std::string() : Str(ControlCaption(p))});
    }
    return candidates;
}

std::string Suggested(const std::string &szWanted, const QWidget *pOnlyWindow)
{
    std::vector<NameCandidate> candidates = Candidates(pOnlyWindow);
    std::string szHint = DidYouMean(candidates, NearestNames(szWanted, candidates));
    return szHint.empty() ? " (ravix-demo --list-controls lists every control)" : szHint;
}

// The control a caption names: a button or group of that caption, or the box
// a label of that caption labels.
QWidget *CaptionTarget(QWidget *p, const QString &caption)
{
    if (ControlCaption(p) != caption)
        return nullptr;
    // A label without a buddy gives null, and FindByCaption then passes over it as if the caption
    // had not matched.
    if (auto *pLabel = qobject_cast<QLabel *>(p))
        return pLabel->buddy();
    return p;
}

Found FindByCaption(const std::string &szCaption)
{
    // The wanted caption is stripped like those of the widgets, so "&Start" and "Start" find the
    // same button. The label for messages keeps what the script wrote.
    const QString caption = Caption(QStr(szCaption));
    const std::string szLabel = ScriptQuoted(QStr(szCaption));
    // Shown windows first: a hidden one's buttons are seldom meant.
    std::vector<std::pair<QWidget *, std::vector<QWidget *>>> inShown, inHidden;
    for (QWidget *pWindow : QApplication::topLevelWidgets()) {
        std::vector<QWidget *> matches;
        for (QWidget *pChild : pWindow->findChildren<QWidget *>()) {
            QWidget *pTarget = pChild->window() == pWindow ? CaptionTarget(pChild, caption) : nullptr;
            // One box can be reached twice, for instance through two labels of the same caption.
            // Listing it once keeps it from counting as ambiguous below.
            if (pTarget && std::find(matches.begin(), matches.end(), pTarget) == matches.end())
                matches.push_back(pTarget);
        }
        // It is the window's visibility that decides, not the control's: a hidden button in a
        // shown window still goes to inShown.
        if (!matches.empty())
            (pWindow->isVisible() ? inShown : inHidden).emplace_back(pWindow, std::move(matches));
    }
    // A modal window takes the clicks: its caption is the one meant.
    QWidget *pModal = QApplication::activeModalWidget();
    for (const auto &entry : inShown)
        if (entry.first == pModal)
            inShown = {entry};
    // Hidden windows are looked at only when no shown one matched, so a caption in a closed dialog
    // does not make a visible one ambiguous.
    const auto &windows = inShown.empty() ? inHidden : inShown;
    auto names = [](const std::vector<QWidget *> &controls) {
        std::vector<std::string> parts;
        for (QWidget *p : controls)
            parts.push_back(p->objectName().isEmpty() ? "an unnamed " + std::string(p->metaObject()->className())
                                                      : Str(p->objectName()));
        return Joined(parts);
    };
    if (windows.empty())
        return {nullptr, "no control has the caption " + szLabel + Suggested(szCaption, nullptr), szLabel};
    if (windows.size() > 1) {
        std::vector<std::string> parts;
        for (const auto &[pWindow, controls] : windows)
            parts.push_back(WindowLabel(pWindow) + " (" + names(controls) + ")");
        return {nullptr, szLabel + " is a caption in more than one window: " + Joined(parts) + "; name the control",
                szLabel};
    }
    // One window is left, and only windows with a match were stored, so its list has at least one
    // entry.
    const auto &[pWindow, controls] = windows.front();
    if (controls.size() > 1)
        return {nullptr,
                szLabel + " is the caption of " + std::to_string(controls.size()) + " controls in " +
                    WindowLabel(pWindow) + " (" + names(controls) + "); name the control",
                szLabel};
    return {controls.front(), {}, szLabel};
}

} // namespace

Found FindControl(const std::string &szName, bool bCaption)
{
    if (bCaption)
        return FindByCaption(szName);
    Found result = FindByName(szName);
    // FindByName leaves the label empty. It is set on failure as well, and keeps the WINDOW. part
    // if the script wrote one.
    result.szLabel = szName;
    return result;
}

// ---- what a control shows -------------------------------------------------------

std::optional<QString> ControlText(QWidget *p)
{
    // A window answers with its title whatever its class is, so this test comes before the casts.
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
    // Check boxes and radio buttons are tested before QAbstractButton, which they derive from and
    // which would give their caption instead of their state. The partial state goes first, as
    // isChecked cannot tell it from a full tick.
    if (auto *pCheck = qobject_cast<QCheckBox *>(p); pCheck && pCheck->checkState() == Qt::PartiallyChecked)
        return QStringLiteral("partially checked");
    if (qobject_cast<QCheckBox *>(p) || qobject_cast<QRadioButton *>(p))
        return static_cast<QAbstractButton *>(p)->isChecked() ? QStringLiteral("checked") : QStringLiteral("unchecked");
    // Returned as it is set, with the & of its mnemonic: expect and print see "&Start" where the
    // lookup by caption sees "Start".
    if (auto *pButton = qobject_cast<QAbstractButton *>(p))
        return pButton->text();
    if (auto *pLabel = qobject_cast<QLabel *>(p))
        return pLabel->text();
    if (auto *pGroup = qobject_cast<QGroupBox *>(p))
        return pGroup->title();
    if (auto *pSpin = qobject_cast<QAbstractSpinBox *>(p))
        return pSpin->text();
    // No value is not the same as an empty text: DoExpect and DoPrint fail on it with NoText,
    // while an empty text is compared or printed like another.
    return std::nullopt;
}

std::string NoText(QWidget *p, const std::string &szName)
{
    return szName + " is a " + p->metaObject()->className() + ", which shows no text";
}

// isVisible is false for every child of a window that is not shown. A control is therefore asked
// whether it would be visible once its window is, and only a window is judged by its own state.
bool IsHidden(QWidget *p) { return p->isWindow() ? !p->isVisible() : !p->isVisibleTo(p->window()); }

// Why a user could not reach the control now; empty when they could.
std::string Unreachable(QWidget *p, const std::string &szName)
{
    QWidget *pWindow = p->window();
    // The checks go from the outside in, so the message names the outer cause: while the window is
    // closed its controls are not visible either, and "is hidden" would mislead.
    if (!pWindow->isVisible())
        return pWindow == p ? "the window " + szName + " is not shown"
                            : "the window " + WindowLabel(pWindow) + " of " + szName + " is not shown";
    // The window is shown by now, so the control or a parent between it and the window is hidden.
    // isEnabled below likewise takes a disabled parent into account.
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
} // namespace demo
