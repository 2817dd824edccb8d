#include "delivery/BoardDeliveries.h"

#include "delivery/CallbackTimer.h"
#include "delivery/EventThread.h"
#include "delivery/NotificationSink.h"
#include "delivery/PollThread.h"
#include "link/BoardTable.h"
#include "link/CRavixSocket.h"

#include <memory>

namespace {

// A scan notification on the application's thread: the board's delivery
// into its records, then its callback.
void OnScanNotification(uint32_t ulBoardIndex)
{
    CRavixSocket* pBoard = BoardAt(ulBoardIndex);
    if (!pBoard || !Deliveries(*pBoard).EventThread().OnCallbackMessage()) return;
    // No driver lock is held here: the callback may call any export.
    if (void (*pfnCallback)() = pBoard->m_pfnCallback) pfnCallback();
}

}  // namespace

void CBoardDeliveries::ArmCallbackTimer() { ::ArmCallbackTimer(); }

void CBoardDeliveries::WakePollThread() { ::WakePollThread(); }

CBoardDeliveries& Deliveries(CRavixSocket& board)
{
    if (!board.m_pDelivery) board.m_pDelivery = std::make_unique<CBoardDeliveries>(board);
    return static_cast<CBoardDeliveries&>(*board.m_pDelivery);
}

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
