// ravix-demo --list-controls: every window of the program, with each control
// a script can name: its object name, its kind, its caption or text, and
// whether it is enabled and visible. The windows opened on demand (dialogs,
// the channel selection, the error logs) are made for the listing and go again.
#pragma once

#include <iosfwd>

namespace demo {

// The program is started (StartProgram); writes the listing to out.
void ListControls(std::ostream &out);

// ravix-demo --list-controls: starts the program without showing a window
// (Qt's offscreen platform, every message box printed to standard error and
// answered with its safe choice), lists, and ends it without saving its
// settings. The exit status: 0, or 1 when the program did not start.
int ListControlsAndExit(int argc, char *argv[]);

} // namespace demo
