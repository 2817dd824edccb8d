#include "delivery/BoardDeliveries.h"

#include "delivery/CallbackTimer.h"
#include "delivery/EventThread.h"
#include "delivery/NotificationSink.h"
#include "delivery/PollThread.h"
#include "link/BoardTable.h"
#include "link/CRavixSocket.h"

namespace {

class CDriverDeliveries final : public CScanDelivery {
public:
    bool ChangeEventsToWait() override { return Thread_ChangeEventsToWait(); }
    void ArmCallbackTimer() override { ::ArmCallbackTimer(); }
    void WakePollThread() override { ::WakePollThread(); }
};

// A scan notification on the application's thread: the board's delivery
// into its records, then its callback.
void OnScanNotification(uint32_t ulBoardIndex)
{
    CRavixSocket* pBoard = BoardAt(ulBoardIndex);
    if (!pBoard || !pBoard->OnCallbackMessage()) return;
    // No driver lock is held here: the callback may call any export.
    if (void (*pfnCallback)() = pBoard->m_pfnCallback) pfnCallback();
}

}  // namespace

CScanDelivery& DriverDeliveries()
{
    static CDriverDeliveries g_Deliveries;
    return g_Deliveries;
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
