#include "interface/Registry.h"

#include "base/Trace.h"
#include "delivery/BoardDeliveries.h"
#include "errorlog/BoardErrorLog.h"
#include "link/CRavixSocket.h"
#include "platform/Semaphore.h"

#include <new>

namespace {

constexpr int REGISTRY_LOCK_TIMEOUT_MS = 2000;

plat::CSemaphore& RegistryLock()
{
    static plat::CSemaphore g_RegistryLock(1, 1);
    return g_RegistryLock;
}

}  // namespace

bool RegisterBoard(SSCAN_VOLTS_BUFF* pScanVoltsBuff, SSCAN_OBJ* pScanObj)
{
    TraceWrite("Called Pub_PtrTransfer->");
    if (!RegistryLock().Lock(REGISTRY_LOCK_TIMEOUT_MS)) {
        TraceWrite("Fail-> can't gain semaphore");
        return false;
    }
    const uint32_t ulCount = g_nBoardCount.load(std::memory_order_relaxed);
    if (ulCount >= MAX_BOARDS) {
        RegistryLock().Unlock();
        TraceWrite("Fail-> Trying to use more than max number of Vorlas");
        return false;
    }
    // The records are the application's; without them there is nothing to
    // deliver into, so a null record is refused rather than stored.
    if (!pScanObj || !pScanVoltsBuff) {
        RegistryLock().Unlock();
        TraceWrite("Fail-> null scan record");
        return false;
    }
    CRavixSocket* pBoard = new (std::nothrow) CRavixSocket();
    if (!pBoard) {
        RegistryLock().Unlock();
        TraceWrite("Failed to allocate memory");
        return false;
    }
    // Its parts from the other layers: the configuration's log requests at
    // each connect, and the deliveries of its scans.
    BoardErrorLog(*pBoard);
    Deliveries(*pBoard);
    g_BoardTable[ulCount].store(pBoard, std::memory_order_release);
    pScanObj->lBoardIndex = static_cast<int32_t>(ulCount);
    g_nBoardCount.store(ulCount + 1, std::memory_order_release);
    pBoard->PtrTransfer(pScanVoltsBuff, pScanObj);
    RegistryLock().Unlock();
    TraceWrite("Success");
    return true;
}

void DeleteAllBoards()
{
    const uint32_t ulCount = BoardCount();
    g_nBoardCount.store(0, std::memory_order_release);
    for (uint32_t i = 0; i < ulCount; ++i) {
        delete g_BoardTable[i].exchange(nullptr, std::memory_order_acq_rel);
    }
}
