#include "link/BoardTable.h"

std::atomic<CRavixSocket*> g_BoardTable[MAX_BOARDS];
std::atomic<uint32_t> g_nBoardCount{0};

uint32_t BoardCount() { return g_nBoardCount.load(std::memory_order_acquire); }

CRavixSocket* BoardAt(uint32_t ulIndex)
{
    if (ulIndex >= BoardCount()) return nullptr;
    return g_BoardTable[ulIndex].load(std::memory_order_acquire);
}

CRavixSocket* BoardOf(const SSCAN_OBJ* pScanObj)
{
    if (!pScanObj || pScanObj->lBoardIndex < 0) return nullptr;
    return BoardAt(static_cast<uint32_t>(pScanObj->lBoardIndex));
}
