#include "app/StopSignals.h"

#include "app/DemoApp.h"
#include "app/DriverEvents.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

namespace demo {

namespace {

constexpr int BUSY_RETRY_MS = 20; // a handler that runs is waited out this often

int g_fdWrite = -1;

void OnStopSignal(int)
{
    const int nSavedErrno = errno;
    const char c = 1;
    // A full pipe already holds a stop.
    [[maybe_unused]] const ssize_t n = ::write(g_fdWrite, &c, 1);
    errno = nSavedErrno;
}

class CStopSignals : public QObject {
public:
    CStopSignals(int fdRead, std::function<void()> closeProgram, QObject *pParent)
        : QObject(pParent), m_fdRead(fdRead), m_notifier(fdRead, QSocketNotifier::Read),
          m_closeProgram(std::move(closeProgram))
    {
        m_retry.setSingleShot(true);
        m_retry.setInterval(BUSY_RETRY_MS);
        connect(&m_retry, &QTimer::timeout, this, &CStopSignals::Stop);
        connect(&m_notifier, &QSocketNotifier::activated, this, [this] {
            char buf[64];
            while (::read(m_fdRead, buf, sizeof buf) > 0) {
            }
            Stop();
        });
    }

private:
    void Stop()
    {
        if (m_bStopping)
            return;
        // A handler in the middle of its work (a connect, a dialog) ends first.
        if (HandlerGuard::Busy()) {
            m_retry.start();
            return;
        }
        m_bStopping = true;
        if (App().bDriverLoaded)
            m_closeProgram();
        else
            QCoreApplication::exit(0);
    }

    int m_fdRead;
    QSocketNotifier m_notifier;
    QTimer m_retry;
    std::function<void()> m_closeProgram;
    bool m_bStopping = false;
};

} // namespace

void InstallStopSignals(std::function<void()> closeProgram)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // the signals keep their default: the program ends without saving
    g_fdWrite = fds[1];
    new CStopSignals(fds[0], std::move(closeProgram), QCoreApplication::instance());
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int nSignal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(nSignal, &action, nullptr);
}

} // namespace demo
