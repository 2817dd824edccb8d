// A board's deliveries: one strategy per mode, each with its own state
// (their threads are told in their headers), behind what the board asks of
// them. The board's mode decides which one runs; the registry gives every
// board its deliveries at registration.
#pragma once

#include "delivery/CallbackDelivery.h"
#include "delivery/EventThreadDelivery.h"
#include "delivery/PolledDelivery.h"
#include "link/ScanDelivery.h"

class CRavixSocket;

class CBoardDeliveries final : public CScanDelivery {
public:
    explicit CBoardDeliveries(CRavixSocket& board)
        : m_Callback(board), m_EventThread(board), m_Polled(board, m_EventThread)
    {
    }

    CCallbackDelivery& Callback() { return m_Callback; }
    CEventThreadDelivery& EventThread() { return m_EventThread; }
    CPolledDelivery& Polled() { return m_Polled; }

    bool MakeNotFullEvent() override { return m_EventThread.MakeNotFullEvent(); }
    void DropNotFullEvent() override { m_EventThread.DropNotFullEvent(); }
    bool JoinWaitList() override { return m_EventThread.JoinWaitList(); }
    bool LeaveWaitList(bool bAlways) override { return m_EventThread.LeaveWaitList(bAlways); }
    void StartCallbacks() override { m_Callback.StartCallbacks(); }
    void SetStopDeadline(uint32_t dwDeadline) override { m_Callback.SetStopDeadline(dwDeadline); }
    void StopCallbacks() override { m_Callback.StopCallbacks(); }
    void ArmCallbackTimer() override;
    void WakePollThread() override;

private:
    CCallbackDelivery m_Callback;
    CEventThreadDelivery m_EventThread;
    CPolledDelivery m_Polled;
};

// The board's deliveries, given to it here when it has none yet (on the
// application's thread: the registry, or a program that made the board).
CBoardDeliveries& Deliveries(CRavixSocket& board);

// Pub_SetCallBackFunc's part, for a board in event-thread mode or not: the
// notification sink, or the thread timer's home, each set up once on the
// calling thread. The board's own mode decides, so that a board in the
// "Callback" mode still gets its timer when another board has started the
// event thread.
void StartCallbackDelivery(bool bEventThreadBoard);
// Pub_Exit: timer killed, sink destroyed.
void StopDeliveryTimerAndSink();
