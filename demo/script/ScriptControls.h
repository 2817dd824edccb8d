// What a script step needs to find a control and speak of it: its lookup by
// object name, the text it shows, whether a user could reach it now, and the
// texts the runner writes (quoted as a script writes them, so that a failure
// can be pasted into a step).
#pragma once

#include <QString>

#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace demo {

std::string Str(const QString &text);
QString QStr(const std::string &text);

// A text as a script writes it: in double quotes, with \" \\ and \n.
std::string ScriptQuoted(const QString &text);
// "a, b, c".
std::string Joined(const std::vector<std::string> &parts);
// The window's object name, or its title when it has none.
std::string WindowLabel(const QWidget *pWindow);
// A menu or entry caption as it reads: no & of its mnemonic, no shortcut after a tab.
QString Caption(const QString &text);

struct Found {
    QWidget *pWidget = nullptr;
    std::string szError;
    std::string szLabel; // how the runner speaks of it: NAME, or "Caption" in quotes
};

// NAME, or WINDOW.NAME when the name alone is not unique; with bCaption the
// caption of a button, group or label (a label's stands for the box it
// labels), & ignored, which must be unique in its window. A name that finds
// nothing fails with the nearest names.
Found FindControl(const std::string &szName, bool bCaption = false);

// The controls of a window a script can name, in creation order: its widgets
// with an object name, without Qt's own parts.
std::vector<QWidget *> NamedControls(QWidget *pWindow);
// What a button, group or label reads, without its &; empty for other controls.
QString ControlCaption(QWidget *p);

// The text a control shows (a list's entries one per line, a check box's
// state); none for a control that shows no text.
std::optional<QString> ControlText(QWidget *p);
std::string NoText(QWidget *p, const std::string &szName);
bool IsHidden(QWidget *p);

// Why a user could not reach the control now; empty when they could.
std::string Unreachable(QWidget *p, const std::string &szName);

} // namespace demo
