// The program's start-up up to the shown main window, and its orderly exit.
#pragma once

#include "app/DemoApp.h"

#include <memory>
#include <vector>

class QWidget;

namespace demo {

// Start-up up to the shown main window. False when the program must end at
// once (the reason has been shown in a message box).
bool StartProgram(const DemoSetup &setup = DemoSetup());

// The exit question: true when no board scans or the operator says Yes.
bool OkToExit();

// Ends every scan, closes every connection, saves the settings, tells the
// driver to exit and unloads it; then the event loop ends with nStatus.
void CloseAllAndExit(int nStatus = 0);

// The windows made only when asked for (the network dialog, the trigger
// setup, the error logs, the channel selection, the thermocouple settings),
// made now so that their controls can be listed; they go with the pointers.
std::vector<std::unique_ptr<QWidget>> MakeOnDemandWindows();

// Destroys the windows; after CloseAllAndExit, before the application object goes.
void DestroyWindows();

} // namespace demo
