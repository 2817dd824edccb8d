#include "app/DriverEvents.h"

#include <ravix/message_loop.h>

#include <QCoreApplication>
#include <QSocketNotifier>

namespace demo {

namespace {

QSocketNotifier *g_pNotifier = nullptr;
int g_nDriverWaits = 0;
int g_nHandlers = 0;

// The driver calls this about every 10 ms while it waits inside a call. Its
// own pump dispatches the driver's messages then, so the notifier rests.
void IdleHook(void *)
{
    ++g_nDriverWaits;
    const bool bNotifierOn = g_pNotifier && g_pNotifier->isEnabled();
    if (bNotifierOn)
        g_pNotifier->setEnabled(false);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (bNotifierOn)
        g_pNotifier->setEnabled(true);
    --g_nDriverWaits;
}

} // namespace

bool InstallDriverEvents()
{
    const int fd = ravix_message_fd();
    if (fd < 0)
        return false;
    if (!g_pNotifier) {
        g_pNotifier = new QSocketNotifier(fd, QSocketNotifier::Read);
        QObject::connect(g_pNotifier, &QSocketNotifier::activated, [] { ravix_pump_messages(); });
    }
    ravix_set_idle_hook(IdleHook, nullptr);
    return true;
}

void RemoveDriverEvents()
{
    ravix_set_idle_hook(nullptr, nullptr);
    delete g_pNotifier;
    g_pNotifier = nullptr;
}

bool InDriverWait() { return g_nDriverWaits > 0; }

HandlerGuard::HandlerGuard() : m_bEntered(g_nHandlers == 0) { ++g_nHandlers; }

HandlerGuard::~HandlerGuard() { --g_nHandlers; }

bool HandlerGuard::Busy() { return g_nHandlers > 0; }

} // namespace demo
