/*
 * Writes a plain-text listing of the program's named windows, their controls and their menus, for
 * people who write scripts. ListControls gathers and sorts the top-level windows, then ListWindow
 * prints one block for each: a header line, one aligned row per control, and the menus with their
 * entries. Kind and ShownText supply the row's columns and are called twice per control, once to
 * measure the column widths and once to print, so they must give the same answer both times.
 */
#include "script/ControlList.h"

#include "script/ScriptControls.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextEdit>

#include <algorithm>
#include <ostream>
#include <vector>

namespace demo {

namespace {

// Longer texts are cut: the listing is for finding a control, not reading it.
constexpr qsizetype MAX_TEXT = 40;

constexpr const char *MAIN_WINDOW_NAME = "frmMain";

// The order of the tests matters. A window is recognised before its widget class is looked at, and
// check boxes and radio buttons come before QAbstractButton, their base class, which would
// otherwise report them as plain buttons. A class without a word of its own is listed under its Qt
// class name.
std::string Kind(QWidget *p)
{
    if (p->isWindow())
        return "window";
    if (qobject_cast<QCheckBox *>(p))
        return "check box";
    if (qobject_cast<QRadioButton *>(p))
        return "option button";
    if (qobject_cast<QAbstractButton *>(p))
        return "button";
    if (auto *pCombo = qobject_cast<QComboBox *>(p))
        return pCombo->isEditable() ? "edit combo box" : "combo box";
    if (qobject_cast<QLineEdit *>(p) || qobject_cast<QAbstractSpinBox *>(p))
        return "edit box";
    if (qobject_cast<QTextEdit *>(p) || qobject_cast<QPlainTextEdit *>(p))
        return "text box";
    if (qobject_cast<QListWidget *>(p))
        return "list";
    if (qobject_cast<QLabel *>(p))
        return "label";
    if (qobject_cast<QGroupBox *>(p))
        return "group";
    return p->metaObject()->className();
}

// A button's or group's caption; what any other control shows.
std::string ShownText(QWidget *p)
{
    QString text = ControlCaption(p);
    // A button without a caption stays blank; other controls fall back to their content, and a
    // list shows its number of entries instead.
    if (text.isEmpty() && !qobject_cast<QAbstractButton *>(p)) {
        if (auto *pList = qobject_cast<QListWidget *>(p))
            return std::to_string(pList->count()) + " entries";
        text = ControlText(p).value_or(QString());
    }
    // The cut comes before the quoting, so the closing quote is never lost. A text of 41
    // characters becomes its first 40 and three dots.
    if (text.size() > MAX_TEXT)
        text = text.left(MAX_TEXT) + "...";
    return text.isEmpty() ? std::string() : ScriptQuoted(text);
}

// Text already as wide as the column, or wider, comes back unchanged.
std::string Padded(std::string sz, size_t nWidth)
{
    if (sz.size() < nWidth)
        sz.append(nWidth - sz.size(), ' ');
    return sz;
}

void ListWindow(std::ostream &out, QWidget *pWindow, bool bOnDemand)
{
    // The on-demand mark wins over visibility, so such a window is never listed as shown or not
    // shown.
    out << Str(pWindow->objectName()) << " " << ScriptQuoted(pWindow->windowTitle())
        << (bOnDemand ? " (opened on demand)" : pWindow->isVisible() ? " (shown)" : " (not shown)") << "\n";
    std::vector<QWidget *> controls = NamedControls(pWindow);
    size_t nNameWidth = 0, nKindWidth = 0, nTextWidth = 0;
    for (QWidget *p : controls) {
        nNameWidth = std::max(nNameWidth, p->objectName().toStdString().size());
        nKindWidth = std::max(nKindWidth, Kind(p).size());
        nTextWidth = std::max(nTextWidth, ShownText(p).size());
    }
    for (QWidget *p : controls) {
        // isVisibleTo asks whether the control would show if its window did; isVisible would call
        // everything in an unshown window hidden. "enabled " carries a blank to match the length
        // of "disabled".
        out << "  " << Padded(Str(p->objectName()), nNameWidth) << "  " << Padded(Kind(p), nKindWidth) << "  "
            << Padded(ShownText(p), nTextWidth) << "  " << (p->isEnabled() ? "enabled " : "disabled") << "  "
            << (p->isVisibleTo(pWindow) ? "visible" : "hidden") << "\n";
    }
    // Menus are named by their captions (choose "Menu" "Entry").
    for (QMenuBar *pBar : pWindow->findChildren<QMenuBar *>()) {
        // findChildren also descends into child windows, whose menu bars belong in their own
        // block.
        if (pBar->window() != pWindow)
            continue;
        for (QAction *pMenu : pBar->actions()) {
            // A menu bar action that opens no menu has no entries to list.
            if (!pMenu->menu())
                continue;
            std::vector<std::string> entries;
            for (QAction *pEntry : pMenu->menu()->actions())
                if (!pEntry->isSeparator())
                    entries.push_back(ScriptQuoted(Caption(pEntry->text())));
            out << "  menu " << ScriptQuoted(Caption(pMenu->text())) << ": " << Joined(entries) << "\n";
        }
    }
    out << "\n";
}

} // namespace

void ListControls(std::ostream &out, const std::vector<std::unique_ptr<QWidget>> &onDemand)
{
    std::vector<QWidget *> windows;
    // A menu is a window of its own to Qt; it is listed with its menu bar.
    for (QWidget *pWindow : QApplication::topLevelWidgets())
        if (!pWindow->objectName().isEmpty() && !qobject_cast<QMenu *>(pWindow))
            windows.push_back(pWindow);
    // The main window first, the others by name.
    std::sort(windows.begin(), windows.end(), [&](QWidget *a, QWidget *b) {
        // The test for the main window must come before the name comparison, or it would be sorted
        // among the others.
        const bool bMainA = a->objectName() == MAIN_WINDOW_NAME, bMainB = b->objectName() == MAIN_WINDOW_NAME;
        if (bMainA != bMainB)
            return bMainA;
        return a->objectName() < b->objectName();
    });
    out << "Controls a script can name (NAME, WINDOW.NAME when a name is in several windows, or a caption in "
           "quotes unique in its window):\n\n";
    for (QWidget *pWindow : windows) {
        // The on-demand windows are already among the top-level ones, so they are recognised by
        // pointer, not listed a second time.
        const bool bOnDemand = std::any_of(onDemand.begin(), onDemand.end(),
                                           [&](const std::unique_ptr<QWidget> &p) { return p.get() == pWindow; });
        ListWindow(out, pWindow, bOnDemand);
    }
}

} // namespace demo
