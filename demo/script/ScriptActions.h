// The step actions that work a control as a user would: click, type, key,
// select, tick and choose. Each returns why it could not act; empty when it did.
#pragma once

#include "script/ScriptParser.h"

#include <string>

class QWidget;

namespace demo {

std::string DoClick(QWidget *p, const std::string &szName);
std::string DoType(QWidget *p, const std::string &szName, const std::string &szText);
std::string DoKey(QWidget *p, const std::string &szName, const ScriptStep &step);
std::string DoSelect(QWidget *p, const std::string &szName, const std::string &szEntry);
std::string DoTick(QWidget *p, const std::string &szName, bool bOn);
// The menus of the main window first, then those of the other shown windows.
std::string DoChoose(QWidget *pMainWindow, const std::string &szMenu, const std::string &szEntry);

} // namespace demo
