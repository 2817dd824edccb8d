#include "script/ScriptControls.h"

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

#include <set>

namespace demo {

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

// ---- finding controls -------------------------------------------------------

namespace {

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

} // namespace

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
} // namespace demo
