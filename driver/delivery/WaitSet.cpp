#include "delivery/WaitSet.h"

int FillWaitSet(int hChange, const SWaitSlot* pSlots, int nBoards, pollfd* pOut)
{
    pOut[0] = pollfd{hChange, POLLIN, 0};
    for (int i = 0; i < nBoards; ++i) {
        const SWaitSlot& s = pSlots[i];
        const bool bReadSocket = !s.bGone && !s.bBufferFull && !s.bStopped;
        pOut[SocketSlot(i)] = pollfd{bReadSocket ? s.hSocket : -1, POLLIN, 0};
        pOut[NotFullSlot(i)] = pollfd{s.bGone ? -1 : s.hNotFull, POLLIN, 0};
    }
    return 1 + 2 * nBoards;
}
