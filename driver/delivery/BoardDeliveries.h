// A board's deliveries: one strategy per mode, each with its own state
// (their threads are told in their headers), behind what the board asks of
// them (DeliveryRequests.cpp answers that). The board's mode decides which
// one runs; the registry gives every board its deliveries at registration.
#pragma once

#include "delivery/CallbackDelivery.h"
#include "delivery/EventThreadDelivery.h"
#include "delivery/NotifiedDelivery.h"
#include "delivery/PolledDelivery.h"
#include "link/CRavixSocket.h"
#include "link/ScanDelivery.h"

#include <memory>

class CBoardDeliveries final : public CScanDelivery {
public:
    explicit CBoardDeliveries(CRavixSocket& board)
        : m_Callback(board), m_EventThread(board), m_Polled(board, m_EventThread), m_Notified(board, m_Polled)
    {
    }

    CCallbackDelivery& Callback() { return m_Callback; }
    CEventThreadDelivery& EventThread() { return m_EventThread; }
    CPolledDelivery& Polled() { return m_Polled; }
    CNotifiedDelivery& Notified() { return m_Notified; }

    bool MakeNotFullEvent() override;
    void DropNotFullEvent() override;
    bool JoinWaitList() override;
    bool LeaveWaitList(bool bAlways) override;
    void StartCallbacks() override;
    void SetStopDeadline(uint32_t dwDeadline) override;
    void StopCallbacks() override;
    void ArmCallbackTimer() override;
    void WakePollThread() override;

private:
    CCallbackDelivery m_Callback;       // "Callback"
    CEventThreadDelivery m_EventThread; // "EventThread-Timer", "EvenThread-Callback"
    CPolledDelivery m_Polled;           // "Timer", and the consumer of "EventThread-Timer"
    CNotifiedDelivery m_Notified;       // "EvenThread-Callback"
};

// The board's deliveries, given to it here when it has none yet (on the
// application's thread: the registry, or a program that made the board).
inline CBoardDeliveries& Deliveries(CRavixSocket& board)
{
    if (!board.m_pDelivery) board.m_pDelivery = std::make_unique<CBoardDeliveries>(board);
    return static_cast<CBoardDeliveries&>(*board.m_pDelivery);
}
