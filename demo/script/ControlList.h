// ravix-demo --list-controls: every window of the program, with each control
// a script can name: its object name, its kind, its caption or text, and
// whether it is enabled and visible.
#pragma once

#include <iosfwd>
#include <memory>
#include <vector>

class QWidget;

namespace demo {

// The program is started; writes the listing of every window to out, those
// of onDemand (made for the listing, and gone with it) marked so.
void ListControls(std::ostream &out, const std::vector<std::unique_ptr<QWidget>> &onDemand);

} // namespace demo
