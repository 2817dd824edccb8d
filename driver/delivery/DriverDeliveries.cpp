#include "delivery/DriverDeliveries.h"

#include "delivery/EventThread.h"
#include "delivery/PollThread.h"
#include "delivery/CallbackTimer.h"

namespace {

class CDriverDeliveries final : public CScanDelivery {
public:
    bool ChangeEventsToWait() override { return Thread_ChangeEventsToWait(); }
    void ArmCallbackTimer() override { ::ArmCallbackTimer(); }
    void WakePollThread() override { ::WakePollThread(); }
};

}  // namespace

CScanDelivery& DriverDeliveries()
{
    static CDriverDeliveries g_Deliveries;
    return g_Deliveries;
}
