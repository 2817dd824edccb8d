// What a board asks of its deliveries, the part that carries its scans to
// the application: the event thread's wait list and the ring's not-full
// event when a scan starts or ends or the socket opens or closes, the
// callbacks of the "Callback" mode, and a wake-up for the timer or the poll
// thread that reads a started scan. The deliveries (delivery/) implement
// it, one strategy per mode, and the registry gives each board its own.
// A board without one (a program that has the board object without the
// deliveries) gets the deliveries that never run: joining the list fails
// and a wake-up finds nobody, as each does while its thread or timer is not
// running.
#pragma once

#include <cstdint>

class CScanDelivery {
public:
    virtual ~CScanDelivery() = default;

    // --- the event-thread modes ---
    // The ring's not-full event, made with the socket; false when it could
    // not be made.
    virtual bool MakeNotFullEvent() = 0;
    virtual void DropNotFullEvent() = 0;
    // A scan starts: the board joins the event thread's wait list and waits
    // for its answer; false when the thread does not run or could not list
    // every scanning board (the board is then off the list again).
    virtual bool JoinWaitList() = 0;
    // The board leaves the list: bAlways at the end of a scan, else only
    // when it is on it (a socket being closed). False when the thread did
    // not answer the change.
    virtual bool LeaveWaitList(bool bAlways) = 0;

    // --- the "Callback" mode ---
    // A scan starts: what the timer reads goes to the callback again.
    virtual void StartCallbacks() = 0;
    // The scan's stop was sent: after dwDeadline the timer looks for the
    // lone stop token.
    virtual void SetStopDeadline(uint32_t dwDeadline) = 0;
    // The scan ended or its stop gave up: no more callbacks.
    virtual void StopCallbacks() = 0;
    // A scan of a "Callback" board has started: the thread timer runs.
    virtual void ArmCallbackTimer() = 0;

    // --- the "Timer" mode ---
    // A "Timer" board's scan has started: the poll thread serves it at once.
    virtual void WakePollThread() = 0;
};

// The deliveries that never run, for a board that has none.
CScanDelivery& NoScanDelivery();
