// The all-boards window's board column: ticking a board's box brings up the
// main window with that board, unticking it hides the main window.
#pragma once

namespace demo {

// The operator clicked board slot's box in the all-boards window.
void ShowDetailClicked(int slot, bool bTicked);

} // namespace demo
