// What a board asks of its deliveries at a connect, a scan start and stop
// and a close, passed on to the part of its mode and to the threads and
// timer that serve them; and the callback deliveries' set-up and end.
#include "delivery/DeliveryRequests.h"

#include "delivery/BoardDeliveries.h"
#include "delivery/CallbackTimer.h"
#include "delivery/EventThread.h"
#include "delivery/NotificationSink.h"
#include "delivery/PollThread.h"
#include "link/BoardTable.h"

namespace {

// A scan notification on the application's thread: the board's delivery
// into its records, then its callback.
void OnScanNotification(uint32_t ulBoardIndex)
{
    CRavixSocket* pBoard = BoardAt(ulBoardIndex);
    if (!pBoard || !Deliveries(*pBoard).Notified().OnCallbackMessage()) return;
    // No driver lock is held here: the callback may call any export.
    if (void (*pfnCallback)() = pBoard->m_pfnCallback) pfnCallback();
}

}  // namespace

bool CBoardDeliveries::MakeNotFullEvent() { return m_EventThread.MakeNotFullEvent(); }

void CBoardDeliveries::DropNotFullEvent() { m_EventThread.DropNotFullEvent(); }

bool CBoardDeliveries::JoinWaitList()
{
    m_Notified.ClearMarks();
    m_EventThread.SetListed(true);
    if (Thread_ChangeEventsToWait()) return true;
    m_EventThread.SetListed(false);
    return false;
}

bool CBoardDeliveries::LeaveWaitList(bool bAlways)
{
    if (!m_EventThread.TakeListed() && !bAlways) return true;
    return Thread_ChangeEventsToWait();
}

void CBoardDeliveries::StartCallbacks() { m_Callback.StartCallbacks(); }

void CBoardDeliveries::SetStopDeadline(uint32_t dwDeadline) { m_Callback.SetStopDeadline(dwDeadline); }

void CBoardDeliveries::StopCallbacks() { m_Callback.StopCallbacks(); }

void CBoardDeliveries::ArmCallbackTimer() { ::ArmCallbackTimer(); }

void CBoardDeliveries::WakePollThread() { ::WakePollThread(); }

void StartCallbackDelivery(bool bEventThreadBoard)
{
    if (bEventThreadBoard && EventThreadModeOn()) {
        StartNotificationSink(OnScanNotification);
        return;
    }
    StartCallbackTimer();
}

void StopDeliveryTimerAndSink()
{
    StopCallbackTimer();
    StopNotificationSink();
}
