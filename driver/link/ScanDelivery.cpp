#include "link/ScanDelivery.h"

namespace {

class CNoDelivery final : public CScanDelivery {
public:
    bool MakeNotFullEvent() override { return true; }  // nobody waits on it
    void DropNotFullEvent() override {}
    bool JoinWaitList() override { return false; }
    bool LeaveWaitList(bool bAlways) override { return !bAlways; }
    void StartCallbacks() override {}
    void SetStopDeadline(uint32_t) override {}
    void StopCallbacks() override {}
    void ArmCallbackTimer() override {}
    void WakePollThread() override {}
};

}  // namespace

CScanDelivery& NoScanDelivery()
{
    static CNoDelivery g_NoDelivery;
    return g_NoDelivery;
}
