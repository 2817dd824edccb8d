// What a board asks of the deliveries above it: the event thread's wait list
// changed when a scan starts or ends or the socket closes, and a wake-up for
// the timer or the poll thread that reads a started scan. The deliveries
// implement it and the library installs them at load; until then (or in a
// program that has the board object without the deliveries) no delivery
// runs: a list change fails and a wake-up finds nobody, as each does while
// its thread or timer is not running.
#pragma once

class CScanDelivery {
public:
    // Asks the event thread to rebuild its wait list and waits for its answer;
    // false when it does not run or could not list every scanning board.
    virtual bool ChangeEventsToWait() = 0;
    // A scan of a "Callback" board has started: the thread timer runs.
    virtual void ArmCallbackTimer() = 0;
    // A "Timer" board's scan has started: the poll thread serves it at once.
    virtual void WakePollThread() = 0;

protected:
    ~CScanDelivery() = default;
};

// Installed once at load, before any board exists; null puts back the
// deliveries that never run.
void InstallScanDelivery(CScanDelivery* pDelivery);
CScanDelivery& ScanDelivery();
