#include "link/ScanDelivery.h"

#include <atomic>

namespace {

class CNoDelivery final : public CScanDelivery {
public:
    bool ChangeEventsToWait() override { return false; }
    void ArmCallbackTimer() override {}
    void WakePollThread() override {}
};

CNoDelivery g_NoDelivery;
std::atomic<CScanDelivery*> g_pDelivery{&g_NoDelivery};

}  // namespace

void InstallScanDelivery(CScanDelivery* pDelivery)
{
    g_pDelivery.store(pDelivery ? pDelivery : &g_NoDelivery, std::memory_order_release);
}

CScanDelivery& ScanDelivery() { return *g_pDelivery.load(std::memory_order_acquire); }
