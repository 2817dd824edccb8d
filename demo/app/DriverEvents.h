// The driver's message queue on Qt's event loop: a socket notifier pumps it
// (so callbacks arrive on the window thread), and the driver's idle hook
// processes Qt events while the driver waits (connecting, stopping), so the
// windows stay alive.
#pragma once

namespace demo {

// Call once on the window thread after the driver is loaded; false when the
// thread's message queue has no descriptor to watch.
bool InstallDriverEvents();
void RemoveDriverEvents();

// True while the driver waits inside a call and Qt events are processed
// from its idle hook; a script step is not started then.
bool InDriverWait();

// Marks one operator action (a button's handler, a timer's work) so that a
// click or timer that arrives through the idle hook does not run a handler
// inside another one.
class HandlerGuard {
public:
    HandlerGuard();
    ~HandlerGuard();
    HandlerGuard(const HandlerGuard &) = delete;
    HandlerGuard &operator=(const HandlerGuard &) = delete;
    // False when another handler was already running: do nothing then.
    bool Entered() const { return m_bEntered; }
    static bool Busy();

private:
    bool m_bEntered;
};

} // namespace demo
